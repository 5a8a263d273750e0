#pragma once

#include "bank/csv_statement.h"
#include "bank/direct_debit.h"
#include "bank/imported_line.h"
#include "customer/customer_data_customer.h"
#include "indexation/index_value.h"
#include "indexation/revision_history.h"
#include "payments/payment.h"
#include "register/journal_entry.h"
#include "register/register_result.h"
#include "register/tenant_details.h"
#include "register/tenant_row.h"

#include <sigc++/signal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The register of tenants, the company and the invoice journal, whatever
// engine keeps them. The main window makes one and hands it to every window;
// "changed" is the one announcement of a change, made here or elsewhere.
class TenantRegister {
 public:
  virtual ~TenantRegister() = default;
  TenantRegister() = default;
  TenantRegister(const TenantRegister&) = delete;
  TenantRegister& operator=(const TenantRegister&) = delete;

  // The register as the window names it: a file name, or a server.
  virtual std::string description() const = 0;
  // The path that the diagnostic lines print.
  virtual Text printed_path() const = 0;
  // The file that keeps the register, when one does: no save writes over it.
  virtual Text register_file() const { return std::nullopt; }
  // Why writes are refused whatever is tried, when they are.
  virtual std::optional<std::string> read_only_reason() const { return std::nullopt; }

  // Every tenant, in French alphabetical order of company name.
  virtual RegisterResult read_tenants(std::vector<TenantRow>& rows) = 0;
  // Every tenant as read_tenants gives it, but only the fields the overview
  // grid and the tenant lists show: CompanyName, RentPeriodicity, RentReview,
  // AnnualRentPreTax, RentedPropertyAddress, AccountingCoding.
  // The identity may hold the key alone: never open a form or guard a
  // write with these rows; read the tenant afresh.
  virtual RegisterResult read_overview(std::vector<TenantRow>& rows) { return read_tenants(rows); }
  // A read of the overview's rows for another thread: made here, run there
  // through a read-only connection of its own, touching nothing of this
  // register. It hands each row, as read_overview gives it and in its
  // order, to `each`, which answers false to stop (its result then means
  // nothing). Empty when the engine has none: the overview is
  // read here, with read_overview.
  using OverviewSink = std::function<bool(TenantRow& row)>;
  using OverviewReader = std::function<RegisterResult(const OverviewSink& each)>;
  virtual OverviewReader overview_reader() const { return {}; }
  // One tenant as it stands now; `row` is empty when it is gone.
  virtual RegisterResult read_tenant(std::int64_t key, std::optional<TenantRow>& row) = 0;
  virtual RegisterResult add_tenant(const CustomerDataCustomer& record) = 0;
  // Writes on `row` only the fields of `edited` that differ from `shown`,
  // if the row is unchanged since it was read; `row` then names it as it
  // now stands.
  virtual RegisterResult update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                                       const CustomerDataCustomer& edited) = 0;
  // Deletes `row` if unchanged since it was read; `shown_name` is the
  // company name shown, for the printed statement.
  virtual RegisterResult delete_tenant(const RowIdentity& row, const Text& shown_name) = 0;

  // The billing details kept under the "Code Comptable" `code`; empty when
  // there are none.
  virtual RegisterResult read_details(const std::string& code,
                                      std::optional<TenantDetails>& details);
  // Every tenant's billing details, whatever their code.
  virtual RegisterResult read_every_details(std::vector<TenantDetails>& all);
  // update_tenant, and in the same transaction the tenant's billing
  // details: `shown_details` as read under the code of `shown`, written as
  // `edited_details` under the code of `edited` (carried along when the
  // code changed). A conflict when either was saved elsewhere meanwhile;
  // refused, naming the field, when the details have no code of their own.
  // `edited_details` then holds them as stored.
  virtual RegisterResult update_tenant_and_details(RowIdentity& row,
                                                   const CustomerDataCustomer& shown,
                                                   const CustomerDataCustomer& edited,
                                                   const std::optional<TenantDetails>& shown_details,
                                                   TenantDetails& edited_details);

  // The company: `exists` false when none was ever saved.
  virtual RegisterResult read_company(CompanyFields& fields, bool& exists) = 0;
  // Writes the fields that differ between `shown` and `edited`, in one
  // transaction, if each of them still holds what was shown.
  virtual RegisterResult write_company(const CompanyFields& shown,
                                       const CompanyFields& edited) = 0;

  // The invoices issued in `year`, by number.
  virtual RegisterResult read_journal(int year, std::vector<JournalEntry>& entries) = 0;
  // The invoices issued for the periods that start in `period_month` of
  // `period_year`, whatever their year of issue, by number. Engines that
  // can look them up directly should: a month's list reads this.
  virtual RegisterResult read_journal_period(int period_year, int period_month,
                                             std::vector<JournalEntry>& entries);
  // Every entry of the journal, whatever its year, by year and sequence.
  virtual RegisterResult read_whole_journal(std::vector<JournalEntry>& entries) = 0;
  // The same, but an entry that keeps its amounts and due date beside its
  // content comes without its content: the accounts need no more.
  virtual RegisterResult read_account_journal(std::vector<JournalEntry>& entries) {
    return read_whole_journal(entries);
  }
  // Every payment received and every reversal, by date.
  virtual RegisterResult read_payments(std::vector<Payment>& payments,
                                       std::vector<PaymentReversal>& reversals);
  // What a book of the accounts kept up to date has not read yet: the
  // journal's entries past `read_to` (for each year of issue, the last
  // sequence read), by year and sequence, as read_account_journal gives
  // them; at most `limit`.
  virtual RegisterResult read_account_journal_after(const std::map<int, int>& read_to, std::size_t limit,
                                                    std::vector<JournalEntry>& entries);
  // The payments keyed past `last_key`, by key, at most `limit`, and every
  // reversal, in one read: no reversal without its payment.
  virtual RegisterResult read_payments_after(long long last_key, std::size_t limit,
                                             std::vector<Payment>& payments,
                                             std::vector<PaymentReversal>& reversals);
  // Records `payment` in one transaction; `payment.id` then holds its key.
  virtual RegisterResult record_payment(Payment& payment);
  // Records the reversal of a recorded payment; a payment is reversed once.
  virtual RegisterResult record_reversal(const PaymentReversal& reversal);
  // Every statement line imported, by key.
  virtual RegisterResult read_imported_lines(std::vector<ImportedLine>& lines);
  // Records the lines and their payments in one transaction, or nothing:
  // refused when a line was imported already. Each payment then holds its
  // key.
  virtual RegisterResult record_statement(std::vector<StatementImport>& imports);
  // The CSV layout kept for the company's `account` (1 or 2); empty when
  // none was ever chosen.
  virtual RegisterResult read_statement_columns(int account, std::optional<CsvColumns>& columns);
  // Keeps `columns` for `account`, in place of those kept.
  virtual RegisterResult write_statement_columns(int account, const CsvColumns& columns);
  // Every collection asked of the bank, by invoice and file.
  virtual RegisterResult read_direct_debits(std::vector<DirectDebit>& debits);
  // Records the collections of one file in one transaction, or nothing:
  // refused when an invoice already has a collection asked.
  virtual RegisterResult record_direct_debits(const std::vector<DirectDebit>& debits);
  // A collection the bank returned, in one transaction: the invoice's
  // collection cleared and, when given, the reversal of its payment.
  virtual RegisterResult record_debit_return(const std::string& invoice_number, const CalendarDate& date,
                                             const std::string& reason,
                                             const std::optional<PaymentReversal>& reversal);
  // Every reminder sent, by invoice and date.
  virtual RegisterResult read_reminders(std::vector<SentReminder>& sent);
  virtual RegisterResult record_reminder(const SentReminder& reminder);
  // Every one of `reminders` in one transaction, or none; told once.
  virtual RegisterResult record_reminders(const std::vector<SentReminder>& reminders);
  // Every index value kept, by series and quarter.
  virtual RegisterResult read_index_values(std::vector<IndexValue>& values);
  // Adds `values` in one transaction. One kept already with the same value
  // is left as it is; one kept with another refuses them all.
  virtual RegisterResult add_index_values(const std::vector<IndexValue>& values);
  // Every entry of the rent revisions' history, by tenant, year and entry.
  virtual RegisterResult read_revisions(std::vector<RevisionEntry>& entries);
  // update_tenant and, in the same transaction, `entry` added to the
  // history: refused, writing nothing, when the tenant's revision of that
  // year is in force already (or, for an undo, when none is).
  virtual RegisterResult apply_revision(RowIdentity& row, const CustomerDataCustomer& shown,
                                        const CustomerDataCustomer& edited, const RevisionEntry& entry);
  // In one transaction: for each request, the entry already issued for its
  // tenant and period, or a new one numbered next in `issue_year`.
  // `issued` follows `requests` one for one.
  virtual RegisterResult issue_invoices(int issue_year, const std::vector<JournalRequest>& requests,
                                        std::vector<JournalEntry>& issued) = 0;

  // In one transaction: `request` (a credit note on the invoice it names)
  // numbered next in `issue_year`, in the invoices' series; refused when
  // the invoice is unknown, the amount beyond what it still holds, or the
  // date before the last one issued.
  virtual RegisterResult issue_credit_note(int issue_year, const JournalRequest& request,
                                           JournalEntry& issued);

  // In one transaction: each of `entries`, issued before its tenant had a
  // code, put under `code` (its number, amounts and content unchanged);
  // changing none when one is no longer kept as it was read.
  virtual RegisterResult attach_invoices(const std::vector<JournalEntry>& entries,
                                         const std::string& code);

  // Starts noticing, on the main loop, what other programs change.
  virtual void watch() = 0;

  // Why the register cannot be reached now (a server gone), or nothing.
  virtual std::optional<std::string> unavailable_reason() const { return std::nullopt; }
  // Tries at once to reach a register that was lost.
  virtual void reconnect() {}

  sigc::signal<void(const RegisterChange&)> signal_changed;
  // The register was lost or is reached again; a reconnection is followed
  // by "changed" for everything.
  sigc::signal<void()> signal_availability;
};

inline RegisterResult TenantRegister::read_details(const std::string&,
                                                  std::optional<TenantDetails>& details) {
  details.reset();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::read_every_details(std::vector<TenantDetails>& all) {
  all.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::update_tenant_and_details(
    RowIdentity& row, const CustomerDataCustomer& shown, const CustomerDataCustomer& edited,
    const std::optional<TenantDetails>& shown_details, TenantDetails& edited_details) {
  if (shown_details || !edited_details.blank())
    return RegisterResult::with(RegisterOutcome::refused,
                                "ce registre ne garde pas les données de facturation");
  return update_tenant(row, shown, edited);
}

inline RegisterResult TenantRegister::read_payments(std::vector<Payment>& payments,
                                                    std::vector<PaymentReversal>& reversals) {
  payments.clear();
  reversals.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::read_account_journal_after(const std::map<int, int>& read_to,
                                                                std::size_t limit,
                                                                std::vector<JournalEntry>& entries) {
  std::vector<JournalEntry> all;
  entries.clear();
  if (RegisterResult read = read_account_journal(all); !read.done()) return read;
  for (JournalEntry& entry : all) {
    if (entries.size() >= limit) break;
    const auto seen = read_to.find(entry.year);
    if (seen == read_to.end() || entry.sequence > seen->second) entries.push_back(std::move(entry));
  }
  return RegisterResult{};
}

inline RegisterResult TenantRegister::read_payments_after(long long last_key, std::size_t limit,
                                                          std::vector<Payment>& payments,
                                                          std::vector<PaymentReversal>& reversals) {
  std::vector<Payment> all;
  payments.clear();
  if (RegisterResult read = read_payments(all, reversals); !read.done()) return read;
  const auto key = [](const Payment& p) { return std::strtoll(p.id.c_str(), nullptr, 10); };
  std::sort(all.begin(), all.end(), [&](const Payment& a, const Payment& b) { return key(a) < key(b); });
  for (Payment& payment : all)
    if (payments.size() < limit && key(payment) > last_key) payments.push_back(std::move(payment));
  return RegisterResult{};
}

inline RegisterResult TenantRegister::record_payment(Payment&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les paiements");
}

inline RegisterResult TenantRegister::record_reversal(const PaymentReversal&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les paiements");
}

inline RegisterResult TenantRegister::read_imported_lines(std::vector<ImportedLine>& lines) {
  lines.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::record_statement(std::vector<StatementImport>&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les relevés bancaires");
}

inline RegisterResult TenantRegister::read_statement_columns(int, std::optional<CsvColumns>& columns) {
  columns.reset();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::write_statement_columns(int, const CsvColumns&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les colonnes des relevés");
}

inline RegisterResult TenantRegister::issue_credit_note(int, const JournalRequest&, JournalEntry&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les avoirs");
}

inline RegisterResult TenantRegister::attach_invoices(const std::vector<JournalEntry>&,
                                                      const std::string&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les factures");
}

inline RegisterResult TenantRegister::read_direct_debits(std::vector<DirectDebit>& debits) {
  debits.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::record_direct_debits(const std::vector<DirectDebit>&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les prélèvements");
}

inline RegisterResult TenantRegister::record_debit_return(const std::string&, const CalendarDate&,
                                                          const std::string&,
                                                          const std::optional<PaymentReversal>&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les prélèvements");
}

inline RegisterResult TenantRegister::read_reminders(std::vector<SentReminder>& sent) {
  sent.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::record_reminder(const SentReminder&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les relances");
}

inline RegisterResult TenantRegister::record_reminders(const std::vector<SentReminder>&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les relances");
}

inline RegisterResult TenantRegister::read_index_values(std::vector<IndexValue>& values) {
  values.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::add_index_values(const std::vector<IndexValue>&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les indices");
}

inline RegisterResult TenantRegister::read_revisions(std::vector<RevisionEntry>& entries) {
  entries.clear();
  return RegisterResult{};
}

inline RegisterResult TenantRegister::apply_revision(RowIdentity&, const CustomerDataCustomer&,
                                                     const CustomerDataCustomer&, const RevisionEntry&) {
  return RegisterResult::with(RegisterOutcome::refused, "ce registre ne garde pas les révisions de loyer");
}

inline RegisterResult TenantRegister::read_journal_period(int period_year, int period_month,
                                                         std::vector<JournalEntry>& entries) {
  // Rent is invoiced in advance or late, seldom further than a year away.
  entries.clear();
  for (int year = period_year - 1; year <= period_year + 1; ++year) {
    std::vector<JournalEntry> issued;
    RegisterResult read = read_journal(year, issued);
    if (!read.done()) {
      entries.clear();
      return read;
    }
    for (JournalEntry& entry : issued)
      if (entry.period_year == period_year && entry.period_month == period_month)
        entries.push_back(std::move(entry));
  }
  return RegisterResult{};
}
