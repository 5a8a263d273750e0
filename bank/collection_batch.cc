/*
 * Decides which of a month's invoices go to the bank for direct debit, and checks that the
 * landlord can be named as creditor. collect_month indexes the tenants by accounting code and the
 * earlier requests by invoice and by mandate, then passes over the entries once. An entry is
 * skipped silently, put in left_out with a reason, or turned into an item for its open balance.
 * Nothing is stored here: the results depend on the arguments alone.
 */
#include "bank/collection_batch.h"

#include "bank/sepa_mandate.h"
#include "invoices/company_checks.h"

#include <map>

Cents CollectionBatch::total() const {
  Cents sum = 0;
  for (const CollectionItem& item : items) sum += item.debit.amount;
  return sum;
}

std::optional<std::string> creditor_of(const CompanyRecord& company, Creditor& creditor) {
  // Emptied first and filled after the last check, so a refusal never leaves a partly filled
  // creditor.
  creditor = Creditor{};
  // The key must be one that CompanyRecord knows, as the result is dereferenced untested.
  auto field = [](const char* key) { return company_field_title(*CompanyRecord::field(key)); };
  auto value = [](const Text& text) { return text.value_or(""); };
  const auto blank = [](const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; };
  if (blank(value(company.company_name))) return field("company_name") + " : à remplir";
  const std::string ics = value(company.creditor_identifier);
  if (blank(ics)) return field("creditor_identifier") + " : à remplir pour prélever (donné par votre banque)";
  if (auto problem = check_creditor_identifier(ics, field("creditor_identifier"))) return problem;
  const std::string iban = value(company.account1_iban);
  if (blank(iban)) return field("account1_iban") + " : à remplir pour prélever";
  if (auto problem = check_iban(iban, field("account1_iban"))) return problem;
  // Unlike the other values, the BIC has no blank test of its own here.
  if (auto problem = check_bic(value(company.account1_bic), field("account1_bic"))) return problem;
  creditor.name = value(company.company_name);
  creditor.iban = iban_electronic(iban);
  creditor.bic = iban_electronic(value(company.account1_bic));
  creditor.identifier = iban_electronic(ics);
  return std::nullopt;
}

CollectionBatch collect_month(const std::vector<JournalEntry>& period_entries, const AccountBook& book,
                              const std::vector<TenantDetails>& details, const std::vector<DirectDebit>& asked) {
  // Points into `details`, without copying; when two records share a code, the last one wins.
  std::map<std::string, const TenantDetails*> by_code;
  for (const TenantDetails& one : details) by_code[one.accounting_code] = &one;
  std::map<std::string, const DirectDebit*> pending;
  // Mandates a collection was asked on and not returned: the next is recurring.
  std::map<std::string, bool> collected;
  for (const DirectDebit& debit : asked)
    if (!debit.cleared) {
      pending[debit.invoice_number] = &debit;
      // The line break keeps the two parts apart: without it, "AB" with "C" and "A" with "BC"
      // would give the same key.
      collected[debit.tenant_code + '\n' + debit.mandate_reference] = true;
    }
  CollectionBatch batch;
  for (const JournalEntry& entry : period_entries) {
    // Credit notes and amounts not above zero are passed over without a reason, as are tenants
    // without a mandate below.
    if (!entry.credited_number.empty() || entry.with_tax_cents <= 0) continue;
    const auto found = by_code.find(entry.accounting_code);
    if (entry.accounting_code.empty() || found == by_code.end() || !sepa_mandate::has_mandate(*found->second))
      continue;
    const TenantDetails& mandate = *found->second;
    // The state is made afresh: kept here for as long as its invoice is read.
    const AccountState state = book.account(entry.accounting_code).state();
    const InvoiceBalance* balance = state.invoice(entry.number);
    // An invoice the book does not hold counts as 0 open, so it is never collected.
    const Cents open = balance ? balance->open() : 0;
    auto leave = [&](std::string why) { batch.left_out.push_back({entry.company_name, entry.number, std::move(why)}); };
    // Tested before the balance, so that an invoice already with the bank is reported as such.
    if (const auto asked_one = pending.find(entry.number); asked_one != pending.end()) {
      leave("prélèvement déjà demandé le " + asked_one->second->requested.french());
      continue;
    }
    if (open <= 0) {
      leave("rien à prélever : la facture est réglée");
      continue;
    }
    if (auto problem = sepa_mandate::collection_problem(mandate)) {
      leave("mandat incomplet : " + *problem + " (fiche du locataire, page « Facturation »)");
      continue;
    }
    CollectionItem item;
    item.debit.invoice_number = entry.number;
    item.debit.tenant_code = entry.accounting_code;
    item.debit.amount = open;
    item.debit.scheme = mandate.mandate_scheme;
    const bool before = collected.count(entry.accounting_code + '\n' + mandate.mandate_reference) > 0;
    // Either sign is enough: the mandate is declared recurring, or an earlier uncleared request
    // used the same tenant and reference.
    item.debit.sequence = mandate.mandate_sequence == "RCUR" || before ? "RCUR" : "FRST";
    item.debit.mandate_reference = mandate.mandate_reference;
    item.company = entry.company_name;
    item.period_text = entry.period_text;
    item.mandate_signed = mandate.mandate_signed;
    item.debtor_iban = mandate.debtor_iban;
    item.debtor_bic = mandate.debtor_bic;
    batch.items.push_back(std::move(item));
  }
  return batch;
}
