#include "payments/account_book.h"

#include <algorithm>
#include <set>
#include <unordered_map>

AccountBook::AccountBook(std::vector<AccountDocument> documents, std::vector<Payment> payments,
                         std::vector<PaymentReversal> reversals) {
  struct Records {
    std::vector<AccountDocument> documents;
    std::vector<Payment> payments;
    std::vector<PaymentReversal> reversals;
  };
  std::unordered_map<std::string, Records> by_tenant;
  Records* last = nullptr;
  std::string last_code;
  const auto records_of = [&](const std::string& code) -> Records& {
    // Records mostly come tenant by tenant.
    if (!last || last_code != code) {
      last = &by_tenant[code];
      last_code = code;
    }
    return *last;
  };
  // Reversals are few: each finds its payment's tenant as payments go by.
  std::unordered_map<std::string, std::vector<PaymentReversal>> undone;
  for (PaymentReversal& r : reversals) undone[r.payment_id].push_back(std::move(r));
  for (AccountDocument& d : documents) records_of(d.tenant_code).documents.push_back(std::move(d));
  for (Payment& p : payments) {
    Records& r = records_of(p.tenant_code);
    if (!undone.empty()) {
      const auto found = undone.find(p.id);
      if (found != undone.end()) {
        for (PaymentReversal& reversal : found->second) r.reversals.push_back(std::move(reversal));
        undone.erase(found);
      }
    }
    r.payments.push_back(std::move(p));
  }
  for (auto& entry : by_tenant)
    by_code.emplace(entry.first, TenantAccount(entry.first, std::move(entry.second.documents),
                                               std::move(entry.second.payments), std::move(entry.second.reversals)));
}

void AccountBook::add(std::vector<AccountDocument> documents, std::vector<Payment> payments) {
  const auto account_of = [this](const std::string& code) -> TenantAccount& {
    auto found = by_code.find(code);
    if (found == by_code.end()) found = by_code.emplace(code, TenantAccount(code, {}, {}, {})).first;
    return found->second;
  };
  for (AccountDocument& d : documents) account_of(d.tenant_code).add(std::move(d));
  for (Payment& p : payments) account_of(p.tenant_code).add(std::move(p));
}

void AccountBook::add(const std::string& payment_code, PaymentReversal reversal) {
  const auto found = by_code.find(payment_code);
  if (found != by_code.end()) found->second.add(std::move(reversal));
}

const TenantAccount& AccountBook::account(const std::string& code) const {
  const auto found = by_code.find(code);
  return found == by_code.end() ? empty : found->second;
}

std::string AccountBook::recorded_company(const TenantAccount& account) {
  std::string company = account.code();
  for (const AccountDocument& d : account.documents()) company = d.company_name;
  return company;
}

std::vector<TenantIdentity> AccountBook::every_tenant(const std::vector<TenantIdentity>& tenants) const {
  std::vector<TenantIdentity> all = tenants;
  std::set<std::string> known;
  for (const TenantIdentity& t : tenants) known.insert(t.code);
  for (const auto& entry : by_code) {
    if (known.count(entry.first)) continue;
    all.push_back(TenantIdentity{entry.first, recorded_company(entry.second)});
  }
  return all;
}

SituationRow AccountBook::situation_row(const TenantAccount& account, const CalendarDate& date) {
  const AccountState s = account.state(date);
  SituationRow row;
  row.code = account.code();
  row.invoiced = s.invoiced;
  row.credited = s.credited;
  row.paid = s.paid;
  row.balance = s.balance();
  for (const InvoiceBalance& i : s.invoices)
    if (i.open() > 0) {
      row.oldest_unpaid_due = i.due_date;
      break;
    }
  if (row.oldest_unpaid_due && *row.oldest_unpaid_due < date)
    row.days_late = static_cast<int>(date.day_number() - row.oldest_unpaid_due->day_number());
  return row;
}

void AccountBook::add_to_totals(const SituationRow& row, SituationRow& total) {
  total.invoiced += row.invoiced;
  total.credited += row.credited;
  total.paid += row.paid;
  total.balance += row.balance;
  if (row.oldest_unpaid_due && (!total.oldest_unpaid_due || *row.oldest_unpaid_due < *total.oldest_unpaid_due))
    total.oldest_unpaid_due = row.oldest_unpaid_due;
  total.days_late = std::max(total.days_late, row.days_late);
}

Situation AccountBook::situation(const std::vector<TenantIdentity>& tenants, const CalendarDate& date,
                                 bool late_only) const {
  Situation result;
  result.totals.company = "Total";
  for (const TenantIdentity& t : every_tenant(tenants)) {
    SituationRow row = situation_row(account(t.code), date);
    row.company = t.company;
    row.code = t.code;
    if (late_only && row.days_late == 0) continue;
    add_to_totals(row, result.totals);
    result.rows.push_back(std::move(row));
  }
  return result;
}

void AccountBook::add_to_chart(const TenantAccount& a, int year, std::array<MonthFigures, 12>& months) {
  for (const AccountDocument& d : a.documents())
    if (d.issue_date.year == year)
      months[d.issue_date.month - 1].invoiced += d.is_credit_note() ? -d.with_tax() : d.with_tax();
  for (const Payment& p : a.payments()) {
    if (p.date.year == year) months[p.date.month - 1].received += p.amount;
    for (const PaymentReversal& r : a.reversals())
      if (r.payment_id == p.id && r.date.year == year) months[r.date.month - 1].received -= p.amount;
  }
  for (int m = 1; m <= 12; ++m) {
    const AccountState s = a.state(CalendarDate{year, m, CalendarDate::days_in_month(year, m)});
    for (const InvoiceBalance& i : s.invoices) months[m - 1].owed += std::max<Cents>(i.open(), 0);
  }
}

std::array<MonthFigures, 12> AccountBook::year_chart(int year) const {
  std::array<MonthFigures, 12> months{};
  for (const auto& entry : by_code) add_to_chart(entry.second, year, months);
  return months;
}

const char* AccountBook::next_reminder_step(int already_sent) {
  if (already_sent <= 0) return "1re relance";
  if (already_sent == 1) return "2e relance";
  return "Mise en demeure";
}

std::vector<ReminderLine> AccountBook::reminders(const std::vector<TenantIdentity>& tenants,
                                                 const std::vector<SentReminder>& sent,
                                                 const CalendarDate& date) const {
  std::vector<ReminderLine> lines;
  for (const TenantIdentity& t : every_tenant(tenants)) {
    const AccountState s = account(t.code).state(date);
    for (const InvoiceBalance& i : s.invoices) {
      if (i.open() <= 0 || !(i.due_date < date)) continue;
      ReminderLine line;
      line.company = t.company;
      line.code = t.code;
      line.invoice_number = i.number;
      line.due_date = i.due_date;
      line.amount = i.amount;
      line.open = i.open();
      line.days_late = static_cast<int>(date.day_number() - i.due_date.day_number());
      for (const SentReminder& r : sent) {
        if (r.invoice_number != i.number || date < r.date) continue;
        ++line.reminders_sent;
        if (!line.last_sent || *line.last_sent < r.date) line.last_sent = r.date;
      }
      line.next_step = next_reminder_step(line.reminders_sent);
      lines.push_back(std::move(line));
    }
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ReminderLine& a, const ReminderLine& b) { return a.days_late > b.days_late; });
  return lines;
}
