#include "payments/kept_account_book.h"

#include "register/overview_rows.h"
#include "register/register_wait.h"

#include <algorithm>
#include <cstdlib>

KeptAccountBook::~KeptAccountBook() { unschedule(); }

KeptAccountBook::Listed KeptAccountBook::listed_of(const TenantRow& row) {
  return Listed{row.identity.key, row.record.CompanyName,
                TenantIdentity{row.record.AccountingCoding.value_or(""), row.record.CompanyName.value_or("")}};
}

void KeptAccountBook::set_register(TenantRegister& next) {
  forget();
  shared = &next;
  register_changed =
      next.signal_changed.connect(sigc::mem_fun(*this, &KeptAccountBook::on_register_changed));
}

void KeptAccountBook::forget() {
  unschedule();
  register_changed.disconnect();
  shared = nullptr;
  begun = read_once = held = false;
  tenants_stale = journal_stale = payments_stale = true;
  result = RegisterResult{};
  accounts = AccountBook({}, {}, {});
  listed.clear();
  changed_keys.clear();
  journal_read_to.clear();
  last_payment = 0;
  payment_code.clear();
  reversed.clear();
  asked.clear();
  rows_worked.clear();
  rows_date.reset();
  rows_stale.clear();
  chart_worked.clear();
  chart_year.reset();
  chart_stale.clear();
  chart_sum = {};
}

void KeptAccountBook::begin() {
  if (!shared) return;
  begun = true;
  // Once begun, again after a read that failed.
  if (anything_to_read()) schedule();
}

void KeptAccountBook::on_register_changed(const RegisterChange& change) {
  if (change.everything) tenants_stale = true;
  changed_keys.insert(change.keys.begin(), change.keys.end());
  if (change.everything || change.journal) journal_stale = true;
  if (change.everything || change.accounts) payments_stale = true;
  if (begun && anything_to_read()) schedule();
}

void KeptAccountBook::hold(bool now) {
  held = now;
  if (held)
    unschedule();
  else if (begun && anything_to_read())
    schedule();
}

void KeptAccountBook::schedule() {
  if (source || !shared || held) return;
  // Below the toolkit's drawing and the windows' own idle work.
  source = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<KeptAccountBook*>(data);
        self->source = 0;
        if (RegisterWait::under_way()) {
          // The register is not entered while a call of it waits: once it
          // is over, if the book is still there.
          std::weak_ptr<bool> still = self->alive;
          RegisterWait::when_over([self, still] {
            if (!still.expired()) self->schedule();
          });
          return G_SOURCE_REMOVE;
        }
        if (self->step()) self->schedule();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void KeptAccountBook::unschedule() {
  if (source) g_source_remove(source);
  source = 0;
}

RegisterResult KeptAccountBook::update_now() {
  if (!shared) return RegisterResult::with(RegisterOutcome::failed, "aucun registre n'est ouvert");
  begun = true;
  unschedule();
  while (step()) {
  }
  return result;
}

RegisterResult KeptAccountBook::catch_up() {
  if (shared) journal_stale = payments_stale = true;
  return update_now();
}

void KeptAccountBook::touch(const std::string& code) {
  rows_stale.insert(code);
  chart_stale.insert(code);
}

bool KeptAccountBook::step() {
  if (!shared) return false;
  const auto failed = [this](RegisterResult why) {
    result = std::move(why);
    signal_updated.emit();
    return false;
  };
  if (journal_stale) {
    std::vector<JournalEntry> entries;
    if (RegisterResult read = shared->read_account_journal_after(journal_read_to, step_rows, entries); !read.done())
      return failed(read);
    std::vector<AccountDocument> documents;
    documents.reserve(entries.size());
    for (const JournalEntry& entry : entries) {
      AccountDocument document;
      std::string error;
      // An account is never worked from part of its invoices: nothing of
      // this part is taken, and it is read again at the next change.
      if (!account_document_from_journal(entry, document, error))
        return failed(RegisterResult::with(RegisterOutcome::failed,
                                           "la facture n° " + entry.number + " ne peut être lue : " + error));
      documents.push_back(std::move(document));
    }
    for (const JournalEntry& entry : entries) {
      int& last = journal_read_to[entry.year];
      last = std::max(last, entry.sequence);
    }
    for (const AccountDocument& d : documents) touch(d.tenant_code);
    accounts.add(std::move(documents), {});
    journal_stale = entries.size() >= step_rows;
    return true;
  }
  if (payments_stale) {
    std::vector<Payment> payments;
    std::vector<PaymentReversal> reversals;
    if (RegisterResult read = shared->read_payments_after(last_payment, step_rows, payments, reversals); !read.done())
      return failed(read);
    for (const Payment& p : payments) {
      last_payment = std::max(last_payment, std::strtoll(p.id.c_str(), nullptr, 10));
      payment_code[p.id] = p.tenant_code;
      touch(p.tenant_code);
    }
    const bool more = payments.size() >= step_rows;
    accounts.add({}, std::move(payments));
    // Every reversal comes each time: those whose payment is not read yet
    // are taken once it is.
    for (PaymentReversal& r : reversals) {
      if (reversed.count(r.payment_id)) continue;
      const auto paid = payment_code.find(r.payment_id);
      if (paid == payment_code.end()) continue;
      reversed.insert(r.payment_id);
      touch(paid->second);
      accounts.add(paid->second, std::move(r));
    }
    if (!more) {
      // Collections asked are few at a time: read whole with the payments.
      std::vector<DirectDebit> debits;
      if (RegisterResult read = shared->read_direct_debits(debits); !read.done()) return failed(read);
      std::map<std::string, std::vector<std::string>> now;
      for (const DirectDebit& debit : debits)
        if (!debit.cleared) now[debit.tenant_code].push_back(debit.invoice_number);
      for (const auto& [code, numbers] : asked) touch(code);
      for (const auto& [code, numbers] : now) touch(code);
      asked = std::move(now);
    }
    payments_stale = more;
    return true;
  }
  if (tenants_stale) {
    std::vector<TenantRow> rows;
    if (RegisterResult read = shared->read_overview(rows); !read.done()) return failed(read);
    listed.clear();
    listed.reserve(rows.size());
    for (const TenantRow& row : rows) listed.push_back(listed_of(row));
    tenants_stale = false;
    changed_keys.clear();
    return true;
  }
  if (!changed_keys.empty()) {
    // A tenant changed is taken out and put back at its place, as read now.
    for (const std::int64_t key : changed_keys) {
      std::optional<TenantRow> row;
      if (RegisterResult read = shared->read_tenant(key, row); !read.done()) return failed(read);
      listed.erase(std::remove_if(listed.begin(), listed.end(), [key](const Listed& l) { return l.key == key; }),
                   listed.end());
      if (!row) continue;
      Listed now = listed_of(*row);
      const auto at = std::upper_bound(listed.begin(), listed.end(), now, [](const Listed& a, const Listed& b) {
        return tenant_order_less(a.name, a.key, b.name, b.key);
      });
      listed.insert(at, std::move(now));
    }
    changed_keys.clear();
    return true;
  }
  read_once = true;
  result = RegisterResult{};
  work_ahead();
  signal_updated.emit();
  return false;
}

void KeptAccountBook::work_ahead() {
  const CalendarDate day = today();
  // A read that brought nothing new leaves nothing to work.
  if (rows_date == day && rows_stale.empty() && chart_year == day.year && chart_stale.empty()) return;
  situation(day, false);
  year_chart(day.year);
}

Situation KeptAccountBook::situation(const CalendarDate& date, bool late_only) {
  if (!rows_date || *rows_date != date) {
    rows_worked.clear();
    rows_stale.clear();
    for (const auto& entry : accounts.accounts()) rows_stale.insert(entry.first);
    rows_date = date;
  }
  for (const std::string& code : rows_stale) {
    SituationRow& row = rows_worked[code];
    row = AccountBook::situation_row(accounts.account(code), date);
    if (const auto found = asked.find(code); found != asked.end()) {
      std::string numbers;
      for (const std::string& number : found->second) numbers += (numbers.empty() ? "" : ", ") + number;
      row.collections_asked = "prélèvement demandé (" + numbers + ")";
    }
  }
  rows_stale.clear();
  const SituationRow nothing = AccountBook::situation_row(TenantAccount(), date);
  Situation made;
  made.totals.company = "Total";
  made.rows.reserve(listed.size());
  const auto add = [&](const std::string& code, const std::string& company) {
    const auto worked = rows_worked.find(code);
    const SituationRow& row = worked == rows_worked.end() ? nothing : worked->second;
    if (late_only && row.days_late == 0) return;
    made.rows.push_back(row);
    made.rows.back().code = code;
    made.rows.back().company = company;
    AccountBook::add_to_totals(row, made.totals);
  };
  std::unordered_set<std::string> named;
  named.reserve(listed.size());
  for (const Listed& t : listed) {
    add(t.identity.code, t.identity.company);
    named.insert(t.identity.code);
  }
  // Then any code found only in the records, in the book's order.
  for (const auto& entry : accounts.accounts())
    if (!named.count(entry.first)) add(entry.first, AccountBook::recorded_company(entry.second));
  return made;
}

const std::array<MonthFigures, 12>& KeptAccountBook::year_chart(int year) {
  if (!chart_year || *chart_year != year) {
    chart_worked.clear();
    chart_stale.clear();
    for (const auto& entry : accounts.accounts()) chart_stale.insert(entry.first);
    chart_sum = {};
    chart_year = year;
  }
  // A running sum: each account changed is taken out as it was and put
  // back as it is.
  for (const std::string& code : chart_stale) {
    std::array<MonthFigures, 12>& part = chart_worked[code];
    for (int m = 0; m < 12; ++m) {
      chart_sum[m].invoiced -= part[m].invoiced;
      chart_sum[m].received -= part[m].received;
      chart_sum[m].owed -= part[m].owed;
    }
    part = {};
    AccountBook::add_to_chart(accounts.account(code), year, part);
    for (int m = 0; m < 12; ++m) {
      chart_sum[m].invoiced += part[m].invoiced;
      chart_sum[m].received += part[m].received;
      chart_sum[m].owed += part[m].owed;
    }
  }
  chart_stale.clear();
  return chart_sum;
}
