#include "bank/statement_desk.h"

#include "invoices/company_record.h"
#include "payments/account_records.h"

CsvColumns StatementDesk::columns_for(int account) {
  std::optional<CsvColumns> kept;
  if (!tenant_register.read_statement_columns(account, kept).done() || !kept) return CsvColumns{};
  return *kept;
}

bool StatementDesk::load(const std::string& path, int account, const CsvColumns& columns, std::string& error) {
  proposed.clear();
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
  proposed = propose_matches(read.lines, account, *book, tenant_of_iban(imported), imported_keys(imported));
  if (read.csv) {
    std::optional<CsvColumns> kept;
    RegisterResult r = tenant_register.read_statement_columns(account, kept);
    if (r.done() && kept != columns) r = tenant_register.write_statement_columns(account, columns);
    if (!r.done()) kept_notice = "les colonnes de ce relevé n'ont pu être retenues pour le compte : " + r.reason;
  }
  return true;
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
