/*
 * Leads the import of a bank statement from the chosen file to the register. load reads the file,
 * the company, the account book, the lines already imported and the debits asked, and derives the
 * proposals from them. assign and choose_invoice then adjust a proposal by its position, and
 * confirm records the lines retained and marks them as imported. These steps share the proposals
 * and the book that load sets, so load comes first, and a new load discards earlier choices.
 */
#include "bank/statement_desk.h"

#include "invoices/company_record.h"
#include "payments/account_records.h"

#include <glib.h>

#include <algorithm>
#include <set>

// A register that cannot be read and an account with no columns kept both give the default
// columns, without an error.
CsvColumns StatementDesk::columns_for(int account) {
  std::optional<CsvColumns> kept;
  if (!tenant_register.read_statement_columns(account, kept).done() || !kept) return CsvColumns{};
  return *kept;
}

bool StatementDesk::load(const std::string& path, int account, const CsvColumns& columns, std::string& error) {
  // Emptied before anything can fail, so that a refused load leaves no proposals from the previous
  // statement. book is cleared ahead of fresh_book, into which it may point.
  proposed.clear();
  payers.clear();
  payers_read = false;
  book = nullptr;
  fresh_book.reset();
  kept_notice.clear();
  chosen_account = account;
  const StatementRead read = read_statement_file(path, columns);
  if (!read.done()) {
    error = read.error;
    return false;
  }
  CompanyFields company;
  bool exists = false;
  if (RegisterResult r = tenant_register.read_company(company, exists); !r.done()) {
    error = r.reason;
    return false;
  }
  const CompanyRecord record = CompanyRecord::from_fields(company);
  // Any account but 2 is taken as the first.
  const Text& iban = account == 2 ? record.account2_iban : record.account1_iban;
  if (auto other = other_account(read, iban.value_or(""))) {
    error = *other;
    return false;
  }
  if (RegisterResult r = read_accounts(); !r.done()) {
    error = r.reason;
    return false;
  }
  std::vector<ImportedLine> imported;
  if (RegisterResult r = tenant_register.read_imported_lines(imported); !r.done()) {
    error = r.reason;
    return false;
  }
  std::vector<DirectDebit> asked;
  if (RegisterResult r = tenant_register.read_direct_debits(asked); !r.done()) {
    error = r.reason;
    return false;
  }
  proposed = propose_matches(read.lines, account, *book, tenant_of_iban(imported), imported_keys(imported));
  // Columns are kept once the statement has been read and matched, and written when they differ
  // from those kept. A failure here is told through kept_notice and does not fail the load, as the
  // proposals are ready.
  if (read.csv) {
    std::optional<CsvColumns> kept;
    RegisterResult r = tenant_register.read_statement_columns(account, kept);
    if (r.done() && kept != columns) r = tenant_register.write_statement_columns(account, columns);
    if (!r.done()) kept_notice = "les colonnes de ce relevé n'ont pu être retenues pour le compte : " + r.reason;
  }
  // Comes after the matching, which gives the status tested here and the tenant and invoice to
  // look up.
  for (LineProposal& p : proposed)
    if (p.status == MatchStatus::debit_return) take_back_collection(p, *book, asked);
  return true;
}

// Read at the first need, then kept until the next load. While there is no book, the list stays
// empty and the register is not asked.
const std::vector<TenantIdentity>& StatementDesk::tenants() {
  if (payers_read || !book) return payers;
  std::vector<TenantRow> rows;
  if (RegisterResult r = tenant_register.read_overview(rows); !r.done()) {
    // Asked again at the next choice.
    g_print("Locataires non lus : %s\n", r.reason.c_str());
    return payers;
  }
  payers_read = true;
  for (const TenantRow& row : rows) {
    // A tenant without an accounting code is left out, since assign finds tenants by code.
    const std::string code = row.record.AccountingCoding.value_or("");
    if (code.find_first_not_of(" \t") != std::string::npos)
      payers.push_back({code, row.record.CompanyName.value_or("")});
  }
  return payers;
}

// Points book either at kept_book, caught up first, or at a book read afresh and held in
// fresh_book. On failure book stays null, as load left it, and open_invoices then gives nothing.
RegisterResult StatementDesk::read_accounts() {
  if (!kept_book) {
    const RegisterResult read = read_account_book(tenant_register, fresh_book);
    if (read.done()) book = &*fresh_book;
    return read;
  }
  // Another desk's change may not be announced yet: the book reads past
  // what it holds whatever it was told.
  const RegisterResult read = kept_book->catch_up();
  if (read.done()) book = &kept_book->book();
  return read;
}

std::vector<InvoiceBalance> StatementDesk::open_invoices(const std::string& code) const {
  std::vector<InvoiceBalance> open;
  if (!book || code.empty()) return open;
  for (const InvoiceBalance& invoice : book->account(code).state().invoices)
    if (invoice.open() > 0) open.push_back(invoice);
  return open;
}

void StatementDesk::take_back_collection(LineProposal& p, const AccountBook& book,
                                         const std::vector<DirectDebit>& asked) {
  bool pending = false;
  // One request not yet cleared is enough, even if others for the same invoice were cleared.
  for (const DirectDebit& debit : asked) pending = pending || (debit.invoice_number == p.invoice_number && !debit.cleared);
  if (!pending) {
    p.status = MatchStatus::debit;
    // Written before invoice_number is cleared below, since the text quotes it.
    p.reason = "débit : aucun prélèvement n'est demandé pour la facture n° " + p.invoice_number;
    p.tenant_code.clear();
    p.invoice_number.clear();
    return;
  }
  // The collection's payment: the latest one of its amount made to the
  // invoice and not yet reversed.
  const TenantAccount& account = book.account(p.tenant_code);
  // The loop does not stop at a match, so the last one stands; this relies on payments being
  // listed oldest first. If two payments of 500.00 euros match and the second is already reversed,
  // the first is taken.
  for (const Payment& payment : account.payments())
    if (payment.chosen_invoice == p.invoice_number && payment.amount == p.line.amount &&
        !account.is_reversed(payment.id))
      p.reversed_payment = payment.id;
  p.reason += p.reversed_payment.empty() ? " : la demande est levée"
                                         : " : son paiement sera annulé et la facture de nouveau due";
}

// An empty code takes the tenant off the line, even when the tenants could not be read. Debits and
// lines already imported are refused.
bool StatementDesk::assign(std::size_t line, const std::string& code) {
  if (line >= proposed.size()) return false;
  LineProposal& p = proposed[line];
  if (!p.line.credit || p.status == MatchStatus::already_imported) return false;
  const std::vector<TenantIdentity>& known = tenants();
  const auto payer = std::find_if(known.begin(), known.end(), [&](const TenantIdentity& t) { return t.code == code; });
  if (!code.empty() && payer == known.end()) return false;
  // Choosing the same tenant again returns before the invoice is cleared, so the choice of invoice
  // survives.
  if (p.tenant_code == code) return true;
  p.tenant_code = code;
  // An invoice chosen earlier was the previous tenant's.
  p.invoice_number.clear();
  p.status = code.empty() ? MatchStatus::unmatched : MatchStatus::to_confirm;
  p.reason = code.empty() ? "aucun locataire choisi" : "locataire choisi : " + payer->company;
  return true;
}

// An empty number withdraws the choice; any other must be among the open invoices of the line's
// tenant, so a tenant has to be assigned first.
bool StatementDesk::choose_invoice(std::size_t line, const std::string& number) {
  if (line >= proposed.size()) return false;
  LineProposal& p = proposed[line];
  if (!p.line.credit || p.status == MatchStatus::already_imported || p.tenant_code.empty()) return false;
  if (!number.empty()) {
    const std::vector<InvoiceBalance> open = open_invoices(p.tenant_code);
    if (std::none_of(open.begin(), open.end(), [&](const InvoiceBalance& i) { return i.number == number; }))
      return false;
  }
  p.invoice_number = number;
  return true;
}

// recorded counts payments alone: an import without one is registered but adds nothing. When the
// register refuses, recorded stays 0 and the proposals are untouched, so confirm can be called
// again.
RegisterResult StatementDesk::confirm(const std::vector<bool>& confirmed, int& recorded) {
  recorded = 0;
  std::vector<StatementImport> imports = imports_of(proposed, confirmed, chosen_account);
  if (imports.empty())
    return RegisterResult::with(RegisterOutcome::refused, "aucune ligne nouvelle à enregistrer dans ce relevé");
  const RegisterResult result = tenant_register.record_statement(imports);
  if (!result.done()) return result;
  // An import does not carry its position among the proposals, so the key links the two.
  std::set<std::string> keys;
  for (const StatementImport& one : imports) {
    recorded += one.payment ? 1 : 0;
    keys.insert(one.line.key);
  }
  // The credits left are not imported: they may still be confirmed, now
  // or at a later import.
  for (LineProposal& p : proposed)
    if (keys.count(p.key)) p.status = MatchStatus::already_imported;
  return result;
}
