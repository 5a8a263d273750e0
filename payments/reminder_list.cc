#include "payments/reminder_list.h"

#include "payments/account_records.h"

RegisterResult read_reminder_lines(TenantRegister& tenant_register, const CalendarDate& date,
                                   std::vector<ReminderLine>& lines) {
  lines.clear();
  std::vector<TenantRow> rows;
  if (RegisterResult read = tenant_register.read_tenants(rows); !read.done()) return read;
  std::vector<TenantIdentity> tenants;
  tenants.reserve(rows.size());
  for (const TenantRow& row : rows)
    tenants.push_back({row.record.AccountingCoding.value_or(""), row.record.CompanyName.value_or("")});
  std::optional<AccountBook> book;
  if (RegisterResult read = read_account_book(tenant_register, book); !read.done()) return read;
  std::vector<SentReminder> sent;
  if (RegisterResult read = tenant_register.read_reminders(sent); !read.done()) return read;
  lines = book->reminders(tenants, sent, date);
  return RegisterResult{};
}

RegisterResult record_reminders_sent(TenantRegister& tenant_register,
                                     const std::vector<ReminderLetter>& letters, const CalendarDate& date) {
  // In one transaction: a commit per invoice held the window for seconds.
  std::vector<SentReminder> sent;
  for (const ReminderLetter& letter : letters)
    for (const ReminderLetterLine& line : letter.invoices) sent.push_back(SentReminder{line.number, date});
  return tenant_register.record_reminders(sent);
}
