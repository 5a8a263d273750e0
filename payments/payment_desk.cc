#include "payments/payment_desk.h"

#include "customer/tenant_search.h"
#include "payments/account_records.h"

#include <functional>

void PaymentDesk::set_register(TenantRegister& tenant_register) { shared = &tenant_register; }

std::string PaymentDesk::collections_asked(const std::string& code) const {
  const auto found = asked.find(code);
  if (found == asked.end()) return std::string();
  std::string numbers;
  for (const std::string& number : found->second) numbers += (numbers.empty() ? "" : ", ") + number;
  return "prélèvement demandé (" + numbers + ")";
}

RegisterResult PaymentDesk::reload() {
  if (!shared) return RegisterResult::with(RegisterOutcome::failed, "aucun registre n'est ouvert");
  std::vector<TenantRow> rows;
  if (RegisterResult read = shared->read_tenants(rows); !read.done()) return read;
  std::vector<JournalEntry> journal;
  if (RegisterResult read = shared->read_account_journal(journal); !read.done()) return read;
  if (parsed_from != shared) parsed.clear();
  parsed_from = shared;
  std::vector<AccountDocument> documents;
  documents.reserve(journal.size());
  for (const JournalEntry& entry : journal) {
    if (!entry.due_date.empty()) {
      // Its amounts are beside its content: read at once, nothing to keep.
      AccountDocument document;
      std::string error;
      if (!account_document_from_journal(entry, document, error))
        return RegisterResult::with(RegisterOutcome::failed,
                                    "la facture n° " + entry.number + " ne peut être lue : " + error);
      documents.push_back(std::move(document));
      continue;
    }
    const std::size_t hash = std::hash<std::string>{}(entry.content);
    Parsed& known = parsed[entry.number];
    if (known.document.number != entry.number || known.content_hash != hash ||
        known.content_size != entry.content.size()) {
      std::string error;
      if (!account_document_from_journal(entry, known.document, error)) {
        parsed.erase(entry.number);
        return RegisterResult::with(RegisterOutcome::failed,
                                    "la facture n° " + entry.number + " ne peut être lue : " + error);
      }
      known.content_hash = hash;
      known.content_size = entry.content.size();
    }
    documents.push_back(known.document);
  }
  std::vector<Payment> payments;
  std::vector<PaymentReversal> reversals;
  if (RegisterResult read = shared->read_payments(payments, reversals); !read.done()) return read;
  std::vector<DirectDebit> debits;
  if (RegisterResult read = shared->read_direct_debits(debits); !read.done()) return read;
  asked.clear();
  for (const DirectDebit& debit : debits)
    if (!debit.cleared) asked[debit.tenant_code].push_back(debit.invoice_number);
  std::optional<AccountBook> book;
  book.emplace(std::move(documents), std::move(payments), std::move(reversals));
  tenant_list.clear();
  for (const TenantRow& row : rows)
    tenant_list.push_back(Tenant{{row.record.AccountingCoding.value_or(""), row.record.CompanyName.value_or("")},
                                 tenant_search_text(row.record)});
  accounts = std::move(book);
  return RegisterResult{};
}

std::vector<TenantIdentity> PaymentDesk::identities() const {
  std::vector<TenantIdentity> list;
  list.reserve(tenant_list.size());
  for (const Tenant& tenant : tenant_list) list.push_back(tenant.identity);
  return list;
}

std::vector<InvoiceBalance> PaymentDesk::open_invoices(const std::string& code) const {
  std::vector<InvoiceBalance> open;
  for (const InvoiceBalance& invoice : accounts->account(code).state().invoices)
    if (invoice.open() > 0) open.push_back(invoice);
  return open;
}

std::vector<PaymentDesk::RecordedPayment> PaymentDesk::payments_of(const std::string& code) const {
  std::vector<RecordedPayment> list;
  const TenantAccount& account = accounts->account(code);
  for (const Payment& payment : account.payments())
    list.push_back(RecordedPayment{payment, account.is_reversed(payment.id)});
  return list;
}

PaymentDesk::Preview PaymentDesk::preview(const PaymentInput& input) const {
  Preview shown;
  const PaymentCheck check = check_payment(input);
  if (!check.payment) {
    shown.refusal = check.refusal;
    return shown;
  }
  shown.allocation = accounts->account(check.payment->tenant_code).preview(*check.payment);
  return shown;
}

PaymentDesk::Outcome PaymentDesk::record(const PaymentInput& input) {
  Outcome outcome;
  const PaymentCheck check = check_payment(input);
  if (!check.payment) {
    outcome.refusal = check.refusal;
    return outcome;
  }
  if (!shared) {
    outcome.result = RegisterResult::with(RegisterOutcome::failed, "aucun registre n'est ouvert");
    return outcome;
  }
  Payment payment = *check.payment;
  outcome.result = shared->record_payment(payment);
  if (outcome.result.done()) outcome.recorded = payment;
  return outcome;
}

PaymentDesk::Outcome PaymentDesk::reverse(const std::string& code, const std::string& payment_id,
                                          const std::string& date, const std::string& reason) {
  Outcome outcome;
  for (const RecordedPayment& one : payments_of(code)) {
    if (one.payment.id != payment_id) continue;
    const ReversalCheck check = check_reversal(one.payment, one.reversed, date, reason);
    if (!check.reversal) {
      outcome.refusal = check.refusal;
      return outcome;
    }
    if (!shared) {
      outcome.result = RegisterResult::with(RegisterOutcome::failed, "aucun registre n'est ouvert");
      return outcome;
    }
    outcome.result = shared->record_reversal(*check.reversal);
    if (outcome.result.done()) outcome.recorded = one.payment;
    return outcome;
  }
  outcome.refusal = FieldRefusal{"Paiement", "« Paiement » : choisir le paiement à annuler"};
  return outcome;
}
