/*
 * Gathers what the accountant's yearly file needs from the register, checks it, and has the file
 * written. read_for_accountant fills an AccountantExportInput and stops at the first problem;
 * write_for_accountant then works from that input alone and never touches the register.
 * export_for_accountant runs one after the other. The AccountantExport passed through both carries
 * the outcome: a failed step leaves `written` false and puts its reason in `message`.
 */
#include "accounting/accountant_export.h"

#include "accounting/fec_export.h"
#include "invoices/company_checks.h"
#include "payments/account_records.h"
#include "shell/save_destination.h"

namespace {

// The usual account of each of the form's fields.
struct Usual {
  Text CompanyRecord::*member;
  std::string FecAccounts::*account;
};
// Drives both functions below, so a new account or journal needs one row here. The labels of
// FecAccounts have no row and keep their defaults.
const Usual kUsual[] = {
    {&CompanyRecord::fec_customer_prefix, &FecAccounts::customer_prefix},
    {&CompanyRecord::fec_rent_account, &FecAccounts::rent},
    {&CompanyRecord::fec_provisions_account, &FecAccounts::provisions},
    {&CompanyRecord::fec_vat_account, &FecAccounts::vat},
    {&CompanyRecord::fec_bank1_account, &FecAccounts::bank1},
    {&CompanyRecord::fec_bank2_account, &FecAccounts::bank2},
    {&CompanyRecord::fec_sales_journal, &FecAccounts::sales_journal},
    {&CompanyRecord::fec_bank1_journal, &FecAccounts::bank1_journal},
    {&CompanyRecord::fec_bank2_journal, &FecAccounts::bank2_journal},
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

CompanyRecord with_usual_accounts(CompanyRecord company) {
  const FecAccounts usual;
  for (const Usual& u : kUsual) {
    Text& value = company.*u.member;
    // A blank value counts as absent: "  " becomes the default of FecAccounts, while " 706000 " is
    // kept as "706000".
    value = value && !trimmed(*value).empty() ? trimmed(*value) : usual.*u.account;
  }
  return company;
}

FecAccounts fec_accounts_of(const CompanyRecord& company) {
  const CompanyRecord filled = with_usual_accounts(company);
  FecAccounts accounts;
  // The dereference needs no test: with_usual_accounts has just given each field of the table a
  // value.
  for (const Usual& u : kUsual) accounts.*u.account = *(filled.*u.member);
  return accounts;
}

int last_closed_year(const CalendarDate& today) { return today.year - 1; }

AccountantExport export_for_accountant(TenantRegister& tenant_register, int year,
                                       const std::string& folder) {
  AccountantExport made;
  AccountantExportInput input;
  if (read_for_accountant(tenant_register, year, folder, input, made)) write_for_accountant(std::move(input), made);
  return made;
}

bool read_for_accountant(TenantRegister& tenant_register, int year, const std::string& folder,
                         AccountantExportInput& input, AccountantExport& made) {
  // Clears what an earlier run left, so `message` and `can_retry` speak of this run alone.
  made = AccountantExport{};
  const auto failed = [&](const RegisterResult& read, const std::string& what) {
    made.message = what + " : " + read.reason + ".";
    made.can_retry = read.can_retry();
    return false;
  };
  CompanyFields fields;
  bool exists = false;
  if (RegisterResult read = tenant_register.read_company(fields, exists); !read.done())
    return failed(read, "La société n'a pas pu être lue");
  const CompanyRecord company = exists ? CompanyRecord::from_fields(fields) : CompanyRecord::new_record();
  // An account the form would refuse is refused here too, by its name.
  for (const CompanyRecord::Field& field : CompanyRecord::fields) {
    // An absent value passes, since fec_accounts_of will supply the usual one.
    const Text& value = company.*field.member;
    if (field.group != CompanyGroup::accounting || !value) continue;
    if (auto problem = check_company_field(field, *value)) {
      made.message = *problem + " (Société > Modification donnée).";
      return false;
    }
  }
  // An absent SIRET goes in as an empty text, has no 14 digits and meets the same refusal.
  const std::optional<std::string> siren = siren_of_siret(company.siret.value_or(""));
  if (!siren) {
    made.message = "Le « SIRET » de la société (Société > Modification donnée) doit avoir 14 "
                   "chiffres : le nom du fichier porte son SIREN.";
    return false;
  }
  const SaveDestination to(folder + "/" + fec_file_name(*siren, year), ".txt",
                           tenant_register.register_file());
  // Set before the refusal is looked at, so the caller can name the file that could not be made.
  made.path = to.path();
  if (to.refusal()) {
    made.message = *to.refusal();
    return false;
  }
  std::vector<TenantRow> rows;
  if (RegisterResult read = tenant_register.read_tenants(rows); !read.done())
    return failed(read, "Les locataires n'ont pas pu être lus");
  input.tenants.clear();
  input.tenants.reserve(rows.size());
  for (const TenantRow& row : rows)
    input.tenants.push_back({row.record.AccountingCoding.value_or(""), row.record.CompanyName.value_or("")});
  input.records = AccountRecords{};
  if (RegisterResult read = read_account_records(tenant_register, input.records); !read.done())
    return failed(read, "Les factures et les paiements n'ont pas pu être lus");
  input.year = year;
  input.folder = folder;
  // Holds a value here: an absent SIRET has already returned above.
  input.siret = *company.siret;
  input.accounts = fec_accounts_of(company);
  return true;
}

void write_for_accountant(AccountantExportInput input, AccountantExport& made, const std::function<bool()>& going) {
  const int year = input.year;
  // Counted before the moves below, after which these vectors can no longer be relied on.
  // Reversals are not counted.
  made.entries = 0;
  for (const AccountDocument& d : input.records.documents) made.entries += d.issue_date.year == year;
  for (const Payment& p : input.records.payments) made.entries += p.date.year == year;
  const AccountBook book(std::move(input.records.documents), std::move(input.records.payments),
                         std::move(input.records.reversals));
  if (going && !going()) return;
  std::string path, error;
  if (!write_fec(input.folder, input.siret, year, book, input.tenants, input.accounts, path, error, going)) {
    // A stop shows as an empty error while going() still says no, so going() must keep answering
    // false once it has done so.
    if (going && error.empty() && !going()) return;  // stopped
    made.message = error.empty() ? "Le fichier n'a pas pu être écrit." : error;
    // An error from write_fec may come without its full stop; one is added only where it is
    // missing.
    if (!made.message.empty() && made.message.back() != '.') made.message += '.';
    return;
  }
  made.path = path;
  made.written = true;
}
