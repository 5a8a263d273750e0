#include "register/register_tables.h"

#include <cerrno>
#include <cstdlib>
#include <variant>

namespace register_tables {

namespace {

using Type = RegisterTable::Type;
using Member = std::variant<std::string JournalEntry::*, int JournalEntry::*,
                            std::int64_t JournalEntry::*>;

struct JournalColumn {
  RegisterTable::Column column;
  Member member;
};

const std::vector<JournalColumn>& journal_columns() {
  static const std::vector<JournalColumn> columns = {
      {{"Number", Type::text}, &JournalEntry::number},
      {{"Year", Type::integer}, &JournalEntry::year},
      {{"Sequence", Type::integer}, &JournalEntry::sequence},
      {{"IssueDate", Type::text}, &JournalEntry::issue_date},
      // The tenant's "Code Comptable"; in a journal written before, its
      // code, name and address.
      {{"TenantKey", Type::text}, &JournalEntry::tenant_key},
      {{"PeriodYear", Type::integer}, &JournalEntry::period_year},
      {{"PeriodMonth", Type::integer}, &JournalEntry::period_month},
      {{"AccountingCode", Type::text}, &JournalEntry::accounting_code},
      {{"CompanyName", Type::text}, &JournalEntry::company_name},
      {{"PeriodText", Type::text}, &JournalEntry::period_text},
      {{"PreTaxCents", Type::big_integer}, &JournalEntry::pre_tax_cents},
      {{"VatCents", Type::big_integer}, &JournalEntry::vat_cents},
      {{"WithTaxCents", Type::big_integer}, &JournalEntry::with_tax_cents},
      {{"Content", Type::text}, &JournalEntry::content},
      {{"CreditedNumber", Type::text, true}, &JournalEntry::credited_number},
      {{"Reason", Type::text, true}, &JournalEntry::reason},
      {{"FirstDay", Type::text, true}, &JournalEntry::first_day},
      {{"LastDay", Type::text, true}, &JournalEntry::last_day},
  };
  return columns;
}

bool number_of(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

const RegisterTable& company() {
  static const RegisterTable table{
      "Company", {{"Field", Type::text}, {"Value", Type::text}}, {"Field"}, {}, {}, {}};
  return table;
}

const RegisterTable& journal() {
  static const RegisterTable table = [] {
    // A period may hold an invoice, its credit notes and, once one cancels
    // it in full, a new invoice: the days they cover are kept apart by
    // the numbering, under the register's write lock.
    RegisterTable made{"Invoice", {}, {"Number"},
                       {{"Year", "Sequence"}},
                       {"(CreditedNumber = '') = (WithTaxCents >= 0)",
                        "CreditedNumber <> Number"},
                       // The number follows from year and sequence, and both
                       // are unique: no number can be issued twice.
                       {"Sequence > 0",
                        "Number = Year || '-' || CASE WHEN Sequence < 10000 "
                        "THEN lpad(Sequence::text, 4, '0') ELSE Sequence::text END"}};
    for (const JournalColumn& column : journal_columns()) made.columns.push_back(column.column);
    return made;
  }();
  return table;
}

const RegisterTable& tenant_details() {
  static const RegisterTable table{"TenantDetails",
                                   {{"AccountingCoding", Type::text},
                                    {"Town", Type::text},
                                    {"Country", Type::text},
                                    {"Siren", Type::text},
                                    {"VatNumber", Type::text},
                                    {"BillingEmail", Type::text},
                                    {"EInvoiceAddress", Type::text},
                                    {"Sme", Type::integer},
                                    {"Version", Type::big_integer}},
                                   {"AccountingCoding"},
                                   {},
                                   {"Sme IN (0, 1)", "Version > 0"},
                                   {}};
  return table;
}

namespace {

std::string mark(bool server, std::size_t number) {
  return server ? "$" + std::to_string(number) : std::string("?");
}

}  // namespace

std::string details_select(bool server) {
  return tenant_details().select_all() + " WHERE AccountingCoding=" + mark(server, 1);
}

std::string details_insert(bool server) {
  const RegisterTable& table = tenant_details();
  return (server ? table.server_insert() : table.sqlite_insert()) + " ON CONFLICT DO NOTHING";
}

std::string details_replace(bool server) {
  const RegisterTable& table = tenant_details();
  std::string sets;
  std::size_t number = 0;
  for (const auto& column : table.columns) {
    if (number++) sets += ", ";
    sets += std::string(column.name) + "=" + mark(server, number);
  }
  return std::string("UPDATE ") + table.name + " SET " + sets + " WHERE AccountingCoding=" +
         mark(server, number + 1) + " AND Version=" + mark(server, number + 2);
}

std::string details_remove(bool server) {
  return std::string("DELETE FROM ") + tenant_details().name + " WHERE AccountingCoding=" +
         mark(server, 1) + " AND Version=" + mark(server, 2);
}

std::vector<std::optional<std::string>> details_values(const TenantDetails& details) {
  return {details.accounting_code, details.town,          details.country,
          details.siren,           details.vat_number,    details.billing_email,
          details.einvoice_address, std::string(details.sme ? "1" : "0"),
          std::to_string(details.version)};
}

bool details_of(const std::vector<std::optional<std::string>>& values, TenantDetails& details) {
  details = TenantDetails{};
  if (values.size() != tenant_details().columns.size()) return false;
  std::string* texts[] = {&details.accounting_code, &details.town,       &details.country,
                          &details.siren,           &details.vat_number, &details.billing_email,
                          &details.einvoice_address};
  for (std::size_t i = 0; i < 7; ++i) *texts[i] = values[i].value_or("");
  long long sme = 0, version = 0;
  const bool read = number_of(values[7].value_or(""), sme) && number_of(values[8].value_or(""), version);
  details.sme = sme != 0;
  details.version = version;
  return read;
}

std::string issued_for_account(bool server) {
  const char* marks[] = {"?", "?", "?", "?", "?", "?", "?"};
  const char* numbered[] = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"};
  const char** m = server ? numbered : marks;
  // A credit note is no invoice, and an invoice that a full credit note
  // cancels leaves its period to be invoiced again; a period may hold
  // invoices of different days, each found by its first.
  return std::string("PeriodYear=") + m[0] + " AND PeriodMonth=" + m[1] + " AND (TenantKey=" + m[2] +
         " OR (AccountingCode<>'' AND AccountingCode=" + m[3] + ")) AND (FirstDay='' OR " + m[4] +
         "='' OR FirstDay=" + m[5] + ") AND CreditedNumber='' AND NOT EXISTS "
         "(SELECT 1 FROM Invoice AS note WHERE note.CreditedNumber=Invoice.Number AND note.FirstDay<>'')"
         " ORDER BY (TenantKey=" + m[6] + ") DESC, Year, Sequence LIMIT 1";
}

std::vector<std::optional<std::string>> journal_values(const JournalEntry& entry) {
  std::vector<std::optional<std::string>> values;
  for (const JournalColumn& column : journal_columns())
    std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), std::string JournalEntry::*>)
            values.emplace_back(entry.*member);
          else
            values.emplace_back(std::to_string(entry.*member));
        },
        column.member);
  return values;
}

bool journal_entry(const std::vector<std::optional<std::string>>& values, JournalEntry& entry) {
  entry = JournalEntry{};
  const auto& columns = journal_columns();
  if (values.size() != columns.size()) return false;
  bool read = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string text = values[i].value_or("");
    std::visit(
        [&](auto member) {
          using Field = std::remove_reference_t<decltype(entry.*member)>;
          if constexpr (std::is_same_v<Field, std::string>) {
            entry.*member = text;
          } else {
            long long value = 0;
            if (!number_of(text, value)) read = false;
            entry.*member = static_cast<Field>(value);
          }
        },
        columns[i].member);
  }
  return read;
}

bool same_entry(const JournalEntry& a, const JournalEntry& b) {
  return journal_values(a) == journal_values(b);
}

}  // namespace register_tables
