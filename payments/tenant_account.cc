#include "payments/tenant_account.h"

#include <algorithm>
#include <cstdlib>

namespace {

const CalendarDate kEverything{9999, 12, 31};

// Field by field: cheaper than counting days, and the same order.
bool before(const CalendarDate& a, const CalendarDate& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

}  // namespace

const InvoiceBalance* AccountState::invoice(const std::string& number) const {
  for (const InvoiceBalance& i : invoices)
    if (i.number == number) return &i;
  return nullptr;
}

TenantAccount::TenantAccount(std::string code, std::vector<AccountDocument> documents,
                             std::vector<Payment> payments, std::vector<PaymentReversal> reversals)
    : tenant_code(std::move(code)),
      document_list(std::move(documents)),
      payment_list(std::move(payments)),
      reversal_list(std::move(reversals)) {
  // Same-day payments keep the order they were recorded in.
  const auto by_date = [](const Payment& a, const Payment& b) { return before(a.date, b.date); };
  if (!std::is_sorted(payment_list.begin(), payment_list.end(), by_date))
    std::stable_sort(payment_list.begin(), payment_list.end(), by_date);
}

AccountState TenantAccount::state(const CalendarDate& date) const { return work(date, nullptr); }
AccountState TenantAccount::state() const { return work(kEverything, nullptr); }

bool TenantAccount::is_reversed(const std::string& payment_id) const {
  for (const PaymentReversal& r : reversal_list)
    if (r.payment_id == payment_id) return true;
  return false;
}

void TenantAccount::add(AccountDocument document) {
  // The number begins with its year of issue: "2027-0001".
  const auto year_of = [](const AccountDocument& d) { return std::atoi(d.number.c_str()); };
  const int year = year_of(document);
  auto at = document_list.end();
  while (at != document_list.begin() && year_of(*(at - 1)) > year) --at;
  document_list.insert(at, std::move(document));
}

void TenantAccount::add(Payment payment) {
  const auto at = std::upper_bound(payment_list.begin(), payment_list.end(), payment,
                                   [](const Payment& a, const Payment& b) { return before(a.date, b.date); });
  payment_list.insert(at, std::move(payment));
}

void TenantAccount::add(PaymentReversal reversal) { reversal_list.push_back(std::move(reversal)); }

AccountState TenantAccount::work(const CalendarDate& date, const Payment* extra) const {
  AccountState s;
  s.invoices.reserve(document_list.size());
  s.settlements.reserve(payment_list.size() + 1);
  for (std::size_t j = 0; j < document_list.size(); ++j) {
    const AccountDocument& d = document_list[j];
    if (d.is_credit_note() || before(date, d.issue_date)) continue;
    InvoiceBalance b;
    b.document = j;
    b.number = d.number;
    b.issue_date = d.issue_date;
    b.due_date = d.due_date;
    b.period_year = d.period_year;
    b.period_month = d.period_month;
    b.amount = d.with_tax();
    s.invoiced += b.amount;
    s.invoices.push_back(b);
  }
  std::stable_sort(s.invoices.begin(), s.invoices.end(), [](const InvoiceBalance& a, const InvoiceBalance& b) {
    if (a.due_date != b.due_date) return before(a.due_date, b.due_date);
    return a.number < b.number;
  });
  const auto find = [&](const std::string& number) -> InvoiceBalance* {
    for (InvoiceBalance& i : s.invoices)
      if (i.number == number) return &i;
    return nullptr;
  };
  // A credit note lowers what its invoice holds before any payment is set
  // against it: what was paid beyond becomes credit.
  for (const AccountDocument& d : document_list) {
    if (!d.is_credit_note() || before(date, d.issue_date)) continue;
    s.credited += d.with_tax();
    if (InvoiceBalance* i = find(d.credited_number)) i->credited += d.with_tax();
  }

  const auto allocate = [&](const Payment& p, std::size_t position) {
    s.paid += p.amount;
    Cents left = p.amount;
    const auto give = [&](InvoiceBalance& i) {
      const Cents part = std::min(left, i.open());
      if (part <= 0) return;
      i.paid += part;
      left -= part;
      s.settlements.push_back(
          Settlement{p.id, i.number, part, position, static_cast<std::size_t>(&i - s.invoices.data())});
    };
    if (!p.chosen_invoice.empty())
      if (InvoiceBalance* chosen = find(p.chosen_invoice)) give(*chosen);
    for (InvoiceBalance& i : s.invoices) {
      if (left == 0) break;
      give(i);
    }
    s.credit += left;
  };
  // A payment not yet recorded takes its place after those of its day, as
  // it will once recorded.
  const std::size_t none = static_cast<std::size_t>(-1);
  for (std::size_t k = 0; k < payment_list.size(); ++k) {
    const Payment& p = payment_list[k];
    if (before(date, p.date)) break;
    if (extra && before(extra->date, p.date)) {
      allocate(*extra, none);
      extra = nullptr;
    }
    bool reversed = false;
    for (const PaymentReversal& r : reversal_list)
      if (!before(date, r.date) && r.payment_id == p.id) reversed = true;
    if (!reversed) allocate(p, k);
  }
  if (extra) allocate(*extra, none);
  return s;
}

AllocationPreview TenantAccount::preview(const Payment& payment) const {
  Payment marked = payment;
  // An id no recorded payment has, to pick this one's parts out.
  marked.id = "\x01preview";
  const AccountState s = work(kEverything, &marked);
  AllocationPreview preview;
  for (const Settlement& part : s.settlements)
    if (part.payment_id == marked.id) {
      preview.settlements.push_back(part);
      preview.settlements.back().payment_id = payment.id;
    }
  Cents used = 0;
  for (const Settlement& part : preview.settlements) used += part.amount;
  preview.credit = payment.amount - used;
  if (s.invoices.empty()) {
    preview.summary = "Ce locataire n'a aucune facture : le paiement de " + format_amount(payment.amount) +
                      " reste au crédit de son compte, pour ses prochaines factures.";
    return preview;
  }
  for (const Settlement& part : preview.settlements) {
    if (!preview.summary.empty()) preview.summary += " ; ";
    preview.summary += format_amount(part.amount) + " sur la facture " + part.invoice_number;
  }
  if (preview.credit > 0) {
    if (!preview.summary.empty()) preview.summary += " ; ";
    preview.summary += format_amount(preview.credit) + " au crédit du compte, pour les prochaines factures";
  }
  preview.summary += '.';
  return preview;
}

std::optional<Cents> TenantAccount::holds(const std::string& invoice_number) const {
  std::optional<Cents> held;
  for (const AccountDocument& d : document_list)
    if (!d.is_credit_note() && d.number == invoice_number) held = d.with_tax();
  if (!held) return std::nullopt;
  for (const AccountDocument& d : document_list)
    if (d.is_credit_note() && d.credited_number == invoice_number) *held -= d.with_tax();
  return held;
}

TenantAccount::CreditNoteCheck TenantAccount::check_credit_note(const std::string& invoice_number,
                                                                const std::string& amount,
                                                                const std::string& reason) const {
  CreditNoteCheck check;
  const auto refuse = [&](const std::string& field, const std::string& why) {
    check.refusal = FieldRefusal{field, "« " + field + " » : " + why};
    return check;
  };
  const std::optional<Cents> held = holds(invoice_number);
  if (!held) return refuse("Facture", "ce locataire n'a pas de facture « " + invoice_number + " »");
  std::string why;
  const auto cents = read_positive_amount(amount, why);
  if (!cents) return refuse("Montant", why);
  if (*cents > *held)
    return refuse("Montant", "l'avoir de " + format_amount(*cents) + " dépasse ce que la facture " +
                                 invoice_number + " porte encore (" + format_amount(*held) + ")");
  if (reason.find_first_not_of(" \t\r\n") == std::string::npos)
    return refuse("Motif", "dire pourquoi la facture est corrigée");
  check.amount = cents;
  return check;
}

bool TenantAccount::may_invoice_again(int period_year, int period_month) const {
  for (const AccountDocument& d : document_list)
    if (!d.is_credit_note() && d.period_year == period_year && d.period_month == period_month &&
        holds(d.number).value_or(0) > 0)
      return false;
  return true;
}
