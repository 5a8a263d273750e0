#include "bank/statement_desk.h"

#include "invoices/company_record.h"
#include "payments/account_records.h"

bool StatementDesk::load(const std::string& path, int account, const CsvColumns& columns, std::string& error) {
  proposed.clear();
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
  const Text& iban = account == 2 ? record.account2_iban : record.account1_iban;
  if (auto other = other_account(read, iban.value_or(""))) {
    error = *other;
    return false;
  }
  std::optional<AccountBook> book;
  if (RegisterResult r = read_account_book(tenant_register, book); !r.done()) {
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
  for (LineProposal& p : proposed)
    if (p.status == MatchStatus::debit_return) take_back_collection(p, *book, asked);
  return true;
}

void StatementDesk::take_back_collection(LineProposal& p, const AccountBook& book,
                                         const std::vector<DirectDebit>& asked) {
  bool pending = false;
  for (const DirectDebit& debit : asked) pending = pending || (debit.invoice_number == p.invoice_number && !debit.cleared);
  if (!pending) {
    p.status = MatchStatus::debit;
    p.reason = "débit : aucun prélèvement n'est demandé pour la facture n° " + p.invoice_number;
    p.tenant_code.clear();
    p.invoice_number.clear();
    return;
  }
  // The collection's payment: the latest one of its amount made to the
  // invoice and not yet reversed.
  const TenantAccount& account = book.account(p.tenant_code);
  for (const Payment& payment : account.payments())
    if (payment.chosen_invoice == p.invoice_number && payment.amount == p.line.amount &&
        !account.is_reversed(payment.id))
      p.reversed_payment = payment.id;
  p.reason += p.reversed_payment.empty() ? " : la demande est levée"
                                         : " : son paiement sera annulé et la facture de nouveau due";
}

void StatementDesk::assign(std::size_t line, const std::string& code) {
  if (line >= proposed.size()) return;
  LineProposal& p = proposed[line];
  if (!p.line.credit || p.status == MatchStatus::already_imported) return;
  if (p.tenant_code != code) p.invoice_number.clear();
  p.tenant_code = code;
}

RegisterResult StatementDesk::confirm(const std::vector<bool>& confirmed, int& recorded) {
  recorded = 0;
  std::vector<StatementImport> imports = imports_of(proposed, confirmed, chosen_account);
  if (imports.empty())
    return RegisterResult::with(RegisterOutcome::refused, "aucune ligne nouvelle à enregistrer dans ce relevé");
  const RegisterResult result = tenant_register.record_statement(imports);
  if (!result.done()) return result;
  for (const StatementImport& one : imports) recorded += one.payment ? 1 : 0;
  for (LineProposal& p : proposed) p.status = MatchStatus::already_imported;
  return result;
}
