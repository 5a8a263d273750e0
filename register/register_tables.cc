/*
 * Holds the register's table descriptions, the SQL built on them, and the conversions between rows
 * and the program's structs. A row travels as a vector of optional strings whose positions follow
 * the table's column list. The *_values functions write that order and the matching *_of functions
 * (journal_entry for the journal) read it back by index, so a column added or moved in a
 * description must be moved in both. Readers reset their target, refuse a row of the wrong width,
 * and report unreadable numbers or dates by returning false. Statements come in two forms, "?" for
 * SQLite and "$1" onwards for the server, with the values bound in the same order for both.
 */
#include "register/register_tables.h"

#include <cerrno>
#include <cstdlib>
#include <variant>

namespace register_tables {

namespace {

using Type = RegisterTable::Type;
using Member = std::variant<std::string JournalEntry::*, int JournalEntry::*,
                            std::int64_t JournalEntry::*>;

// Ties one journal column to the JournalEntry field that fills it, so the table's DDL, the writing
// of a row and its reading all come from a single list.
struct JournalColumn {
  RegisterTable::Column column;
  // The alternative held here decides the conversion: a string is stored as it is, an int or a
  // 64-bit integer as decimal text.
  Member member;
};

// The order of this list is the order of the journal's columns in statements and in rows. A new
// column goes here once, and journal(), journal_values and journal_entry follow; it also needs its
// field in JournalEntry.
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
      {{"RentCents", Type::big_integer, true}, &JournalEntry::rent_cents},
      {{"ProvisionsCents", Type::big_integer, true}, &JournalEntry::provisions_cents},
      {{"DueDate", Type::text, true}, &JournalEntry::due_date},
  };
  return columns;
}

// Reads a whole text as a base 10 number. "120" gives 120, "12x" is refused because reading stops
// at the x, and twenty nines are refused because they overflow. An empty text is refused with
// value left as it was; the other refusals may still have changed value.
bool number_of(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise make a good number look bad.
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

// One row for each field name, since Field is the primary key: a new field is a new row and needs
// no change of the table.
const RegisterTable& company() {
  static const RegisterTable table{
      "Company", {{"Field", Type::text}, {"Value", Type::text}}, {"Field"}, {}, {}, {}};
  return table;
}

// The first check ties the sign to the kind of entry: with no credited number the total must be
// zero or more, with one it must be negative. An entry of 120000 cents crediting nothing passes,
// one of -120000 crediting nothing fails. The second keeps a note from crediting itself. On the
// server, year 2024 and sequence 7 must be numbered "2024-0007", and sequence 12345 "2024-12345";
// the CASE is needed because lpad would cut the longer number to four digits.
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
    // The columns come from journal_columns, so the description cannot drift from the fields that
    // are written and read.
    for (const JournalColumn& column : journal_columns()) made.columns.push_back(column.column);
    return made;
  }();
  return table;
}

// The position of each column matters to details_of: seven texts at 0 to 6, Sme at 7, Version at
// 8, then six mandate and debtor texts at 9 to 14. Version starts above zero and guards the
// updates and deletions made by details_replace and details_remove.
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
                                    {"Version", Type::big_integer},
                                    {"MandateReference", Type::text, true},
                                    {"MandateSigned", Type::text, true},
                                    {"MandateScheme", Type::text, true},
                                    {"MandateSequence", Type::text, true},
                                    {"DebtorIban", Type::text, true},
                                    {"DebtorBic", Type::text, true}},
                                   {"AccountingCoding"},
                                   {},
                                   {"Sme IN (0, 1)", "Version > 0"},
                                   {}};
  return table;
}

// The key is invoice and date together, so an invoice can have several reminders but only one for
// a given day. The check on length demands ten characters, as in 2024-03-31, but does not prove
// that they form a date.
const RegisterTable& reminders() {
  static const RegisterTable table{"Reminder",
                                   {{"InvoiceNumber", Type::text}, {"SentDate", Type::text}},
                                   {"InvoiceNumber", "SentDate"},
                                   {},
                                   {"length(SentDate) = 10"},
                                   {}};
  return table;
}

// Recording the same invoice and date again changes nothing and raises no error, so a repeated
// call leaves one row.
std::string reminder_insert(bool server) {
  const RegisterTable& table = reminders();
  return (server ? table.server_insert() : table.sqlite_insert()) + " ON CONFLICT DO NOTHING";
}

namespace {

// SQLite's "?" carries no number and takes the next bound value, so number counts only for the
// server; callers must still ask for marks in the order the values are bound.
std::string mark(bool server, std::size_t number) {
  return server ? "$" + std::to_string(number) : std::string("?");
}

}  // namespace

// Finds at most one row, AccountingCoding being the primary key, with the columns in the order
// details_of expects.
std::string details_select(bool server) {
  return tenant_details().select_all() + " WHERE AccountingCoding=" + mark(server, 1);
}

// When the tenant already has a row, that row stays as it is and no error comes back: only the
// count of changed rows tells the two cases apart.
std::string details_insert(bool server) {
  const RegisterTable& table = tenant_details();
  return (server ? table.server_insert() : table.sqlite_insert()) + " ON CONFLICT DO NOTHING";
}

// Updates the row only if it still has the version the caller read. The values to bind are those
// of details_values, then the code and the expected version: with 15 columns these are $1 to $15,
// $16 and $17. The SET part writes Version too, so $9 is the new version and $17 the old one. If
// another writer changed the version in between, no row matches and nothing is overwritten.
std::string details_replace(bool server) {
  const RegisterTable& table = tenant_details();
  std::string sets;
  std::size_t number = 0;
  for (const auto& column : table.columns) {
    // The test sees the count before it is raised, which leaves out the comma before the first
    // column; the mark below uses the raised count, so numbering starts at 1.
    if (number++) sets += ", ";
    sets += std::string(column.name) + "=" + mark(server, number);
  }
  return std::string("UPDATE ") + table.name + " SET " + sets + " WHERE AccountingCoding=" +
         mark(server, number + 1) + " AND Version=" + mark(server, number + 2);
}

// Deletes only the version the caller has seen: a row changed since then does not match and stays.
std::string details_remove(bool server) {
  return std::string("DELETE FROM ") + tenant_details().name + " WHERE AccountingCoding=" +
         mark(server, 1) + " AND Version=" + mark(server, 2);
}

// Must keep the column order of tenant_details, since details_insert and details_replace bind
// these values by position. The flag goes out as "1" or "0", the two values the Sme check admits.
std::vector<std::optional<std::string>> details_values(const TenantDetails& details) {
  return {details.accounting_code, details.town,          details.country,
          details.siren,           details.vat_number,    details.billing_email,
          details.einvoice_address, std::string(details.sme ? "1" : "0"),
          std::to_string(details.version), details.mandate_reference, details.mandate_signed,
          details.mandate_scheme, details.mandate_sequence, details.debtor_iban, details.debtor_bic};
}

// Fills what it can even when a number does not read, and then returns false; only a row of the
// wrong width leaves details at its defaults. A null value is taken as an empty text, which is
// accepted for the texts but not for Sme and Version.
bool details_of(const std::vector<std::optional<std::string>>& values, TenantDetails& details) {
  details = TenantDetails{};
  if (values.size() != tenant_details().columns.size()) return false;
  std::string* texts[] = {&details.accounting_code, &details.town,       &details.country,
                          &details.siren,           &details.vat_number, &details.billing_email,
                          &details.einvoice_address};
  for (std::size_t i = 0; i < 7; ++i) *texts[i] = values[i].value_or("");
  long long sme = 0, version = 0;
  // The second number is not read once the first has failed; version then keeps the zero it was
  // given above.
  const bool read = number_of(values[7].value_or(""), sme) && number_of(values[8].value_or(""), version);
  details.sme = sme != 0;
  details.version = version;
  std::string* mandate[] = {&details.mandate_reference, &details.mandate_signed, &details.mandate_scheme,
                            &details.mandate_sequence,  &details.debtor_iban,    &details.debtor_bic};
  // The six texts after Sme and Version begin at position 9, so i = 0 reads MandateReference and i
  // = 5 reads DebtorBic.
  for (std::size_t i = 0; i < 6; ++i) *mandate[i] = values[9 + i].value_or("");
  return read;
}

// Gives the condition, order and limit that follow a WHERE, to find the invoice already issued to
// a tenant for a period. The tenant matches by key, or by accounting code when the entry has one;
// without the test for an empty code, an empty code given would match every entry that lacks one.
// An entry with no first day matches whatever day is asked for, and an empty day asked for matches
// every entry. A credit note frees the invoice only when it has a first day itself.
std::string issued_for_account(bool server) {
  const char* marks[] = {"?", "?", "?", "?", "?", "?", "?"};
  const char* numbered[] = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"};
  // Seven values are bound, in this order: year, month, tenant key, accounting code, first day,
  // first day again, tenant key again. The repeats are needed because each "?" takes a value of
  // its own. The last one sorts an entry with the exact key ahead of one found by its code alone.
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

namespace {

// Every column of the journal, the content read only where `needed` holds.
std::string journal_select_content_when(const char* needed) {
  std::string list;
  for (const JournalColumn& column : journal_columns()) {
    const std::string name = column.column.name;
    // The content is replaced in its own position, not left out, so the row keeps its full width
    // and journal_entry can read it. Where the condition fails, the entry comes back with an empty
    // content.
    list += (list.empty() ? "" : ", ") +
            (name == "Content" ? "CASE WHEN " + std::string(needed) + " THEN Content ELSE '' END" : name);
  }
  return "SELECT " + list + " FROM " + std::string(journal().name);
}

}  // namespace

// An entry that has a due date is read without its content, which spares carrying the text; one
// without a due date brings it along.
std::string account_journal_select() { return journal_select_content_when("DueDate = ''"); }

// The same saving, decided by the first day: only entries that have none bring their content.
std::string days_journal_select() { return journal_select_content_when("FirstDay = ''"); }

namespace {

// Stores the value and returns its mark in one step, so that a mark's number is the value's place
// in the list: the third value pushed gives "$3". Values already in the list keep their places and
// numbering goes on after them.
std::string placeholder(bool server, std::vector<std::optional<std::string>>& values, std::string value) {
  values.push_back(std::move(value));
  return server ? "$" + std::to_string(values.size()) : std::string("?");
}

}  // namespace

// Builds the end of a journal SELECT that returns entries not read yet, where read_to gives the
// last sequence read for each year. With 2023 read to 5 and 2025 read to 2, it takes years before
// 2023, years after 2025, 2023 above 5, all of 2024, and 2025 above 2. The values are then 2023,
// 2025, 2023, 5, 2024, 2025, 2 and the limit. The marks and the values belong together, so the
// caller must bind the list as it stands.
std::string journal_after(const std::map<int, int>& read_to, std::size_t limit, bool server,
                          std::vector<std::optional<std::string>>& values) {
  std::string terms;
  const auto term = [&](const std::string& one) { terms += (terms.empty() ? "" : " OR ") + one; };
  // With nothing read yet there is no condition, and reading starts at the first entry of the
  // register.
  if (!read_to.empty()) {
    // A map keeps its keys sorted, so its two ends are the earliest and the latest year read.
    const int first = read_to.begin()->first, last = read_to.rbegin()->first;
    term("Year < " + placeholder(server, values, std::to_string(first)));
    term("Year > " + placeholder(server, values, std::to_string(last)));
    // The years between those read are few; a year none was read of is
    // read whole, unless the span is too wide to name each.
    const bool each_year = last - first <= 64;
    for (int year = first; year <= last; ++year) {
      const auto seen = read_to.find(year);
      if (seen != read_to.end()) {
        // One placeholder after the other: the values are bound in this order.
        const std::string year_mark = placeholder(server, values, std::to_string(year));
        const std::string sequence_mark = placeholder(server, values, std::to_string(seen->second));
        term("(Year = " + year_mark + " AND Sequence > " + sequence_mark + ")");
      }
      else if (each_year)
        term("Year = " + placeholder(server, values, std::to_string(year)));
    }
    // For a wide span the unread years are caught by exclusion: with 1900 and 2025 read, 125 years
    // apart, one NOT IN over the known years replaces a term for each year between. The known
    // years still have their own terms from the loop above.
    if (!each_year) {
      std::string known;
      for (const auto& seen : read_to)
        known += (known.empty() ? "" : ", ") + placeholder(server, values, std::to_string(seen.first));
      term("Year NOT IN (" + known + ")");
    }
  }
  std::string sql = terms.empty() ? std::string() : " WHERE " + terms;
  // The fixed order lets the caller advance its marks from the entries received and ask again: a
  // batch cut by the limit leaves no gap before its last entry. The limit is bound last, as its
  // mark comes last in the text.
  return sql + " ORDER BY Year, Sequence LIMIT " + placeholder(server, values, std::to_string(limit));
}

// Continues after the highest key already read. Id is the primary key, so ordering by it neither
// repeats nor skips a row between one batch and the next.
std::string payments_after(long long last_key, std::size_t limit, bool server,
                           std::vector<std::optional<std::string>>& values) {
  std::string sql = " WHERE Id > " + placeholder(server, values, std::to_string(last_key));
  return sql + " ORDER BY Id LIMIT " + placeholder(server, values, std::to_string(limit));
}

// Gives an old entry a new tenant key. It touches only an entry with no accounting code, and only
// while its key is one of the two the caller names, so an entry that has since been given some
// other key stays as it is. Bind the new key, the invoice number, then the two accepted keys.
std::string journal_attach(bool server) {
  return server ? "UPDATE Invoice SET TenantKey=$1 WHERE Number=$2 AND AccountingCode='' AND "
                  "(TenantKey=$3 OR TenantKey=$4)"
                : "UPDATE Invoice SET TenantKey=? WHERE Number=? AND AccountingCode='' AND "
                  "(TenantKey=? OR TenantKey=?)";
}

// Writes the fields in the order of journal_columns, which is also the order of the journal's
// INSERT.
std::vector<std::optional<std::string>> journal_values(const JournalEntry& entry) {
  std::vector<std::optional<std::string>> values;
  for (const JournalColumn& column : journal_columns())
    std::visit(
        [&](auto member) {
          // The test is made at compile time for each kind of member, as std::to_string takes no
          // string and the branch not chosen must not be compiled.
          if constexpr (std::is_same_v<decltype(member), std::string JournalEntry::*>)
            values.emplace_back(entry.*member);
          else
            values.emplace_back(std::to_string(entry.*member));
        },
        column.member);
  return values;
}

// Reverses journal_values. A number that does not read makes the result false, but the remaining
// columns are still filled, so a caller that gets false holds an entry it can show but must not
// take as complete.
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
            // Starting from zero gives the field a defined value when the text is empty, since
            // number_of then leaves value alone.
            long long value = 0;
            if (!number_of(text, value)) read = false;
            entry.*member = static_cast<Field>(value);
          }
        },
        columns[i].member);
  }
  return read;
}

// Two entries are the same when all the journal's columns agree as text, the content included. An
// entry read by account_journal_select or days_journal_select may therefore differ from its full
// copy only because its content was left out.
bool same_entry(const JournalEntry& a, const JournalEntry& b) {
  return journal_values(a) == journal_values(b);
}

// Holds one value for each series and quarter. The check names the series it admits: a new one
// must be added here as well as to kIndexSeries, or its rows are refused. Published has no check,
// as it may be empty.
const RegisterTable& index_values() {
  static const RegisterTable table{"IndexValue",
                                   {{"Series", Type::text},
                                    {"Quarter", Type::text},
                                    {"Hundredths", Type::integer},
                                    {"Published", Type::text}},
                                   {"Series", "Quarter"},
                                   {},
                                   {"Hundredths > 0", "Series IN ('ILC', 'ILAT', 'ICC', 'IRL')"},
                                   {}};
  return table;
}

// Amounts are above zero, so a payment taken back is not a negative row here but a row of its own
// in reversals().
const RegisterTable& payments() {
  static const RegisterTable table{"Payment",
                                   {{"Id", Type::big_integer},
                                    {"TenantCode", Type::text},
                                    {"PaymentDate", Type::text},
                                    {"AmountCents", Type::big_integer},
                                    {"Mode", Type::text},
                                    {"Account", Type::integer},
                                    {"Reference", Type::text},
                                    {"ChosenInvoice", Type::text}},
                                   {"Id"},
                                   {},
                                   {"Id > 0", "AmountCents > 0", "Account IN (1, 2)", "TenantCode <> ''"},
                                   {}};
  return table;
}

// A tenant may have several entries in a year, told apart by Entry, which counts from 1. An undo
// is an entry of its own kind and need not replace the one before it.
const RegisterTable& rent_revisions() {
  static const RegisterTable table{"RentRevision",
                                   {{"TenantKey", Type::text},
                                    {"Year", Type::integer},
                                    {"Entry", Type::integer},
                                    {"Kind", Type::text},
                                    {"Recorded", Type::text},
                                    {"Effective", Type::text},
                                    {"OldRentCents", Type::big_integer},
                                    {"NewRentCents", Type::big_integer},
                                    {"Series", Type::text},
                                    {"CurrentQuarter", Type::text},
                                    {"NewQuarter", Type::text},
                                    {"CurrentIndex", Type::integer},
                                    {"NewIndex", Type::integer},
                                    {"Capped", Type::integer},
                                    {"Note", Type::text}},
                                   {"TenantKey", "Year", "Entry"},
                                   {},
                                   {"Entry > 0", "Kind IN ('revision', 'undo')", "Capped IN (0, 1)"},
                                   {}};
  return table;
}

// PaymentId alone is the key, so a payment can be reversed only once, and the reason must not be
// empty.
const RegisterTable& reversals() {
  static const RegisterTable table{"PaymentReversal",
                                   {{"PaymentId", Type::big_integer},
                                    {"ReversalDate", Type::text},
                                    {"Reason", Type::text}},
                                   {"PaymentId"},
                                   {},
                                   {"Reason <> ''"},
                                   {}};
  return table;
}

namespace {

// Compares with the same names that are written to the table, so writing and reading agree; an
// unknown name gives no value.
std::optional<IndexSeries> series_of(const std::string& name) {
  for (IndexSeries series : kIndexSeries)
    if (name == index_series_name(series)) return series;
  return std::nullopt;
}

// No quarter is written as an empty text because the columns admit no null; quarter_of turns it
// back into no quarter.
std::string quarter_text(const std::optional<IndexQuarter>& quarter) {
  return quarter ? quarter->label() : std::string();
}

// An empty text is a valid answer, no quarter, and returns true; false means that there was a text
// and it did not parse.
bool quarter_of(const std::string& text, std::optional<IndexQuarter>& quarter) {
  quarter.reset();
  if (text.empty()) return true;
  quarter = IndexQuarter::parse(text);
  return quarter.has_value();
}

}  // namespace

std::vector<std::optional<std::string>> index_value_values(const IndexValue& value) {
  return {std::string(index_series_name(value.series)), value.quarter.label(),
          std::to_string(value.hundredths), value.published ? value.published->iso() : std::string()};
}

// Stops at the first part that does not read, unlike most readers here, so after a false result
// the value may be only partly filled. An empty publication date is accepted, but one that is
// present must be a date.
bool index_value_of(const std::vector<std::optional<std::string>>& values, IndexValue& value) {
  value = IndexValue{};
  if (values.size() != index_values().columns.size()) return false;
  const auto series = series_of(values[0].value_or(""));
  const auto quarter = IndexQuarter::parse(values[1].value_or(""));
  long long hundredths = 0;
  if (!series || !quarter || !number_of(values[2].value_or(""), hundredths)) return false;
  value.series = *series;
  value.quarter = *quarter;
  value.hundredths = static_cast<int>(hundredths);
  const std::string published = values[3].value_or("");
  if (!published.empty()) {
    value.published = CalendarDate::from_iso(published);
    if (!value.published) return false;
  }
  return true;
}

// The entry number comes from the caller, as it is a place in the table and not part of the
// entry's own data.
std::vector<std::optional<std::string>> revision_values(const RevisionEntry& e, int entry_number) {
  return {e.tenant,
          std::to_string(e.year),
          std::to_string(entry_number),
          std::string(e.kind == RevisionKind::undo ? "undo" : "revision"),
          e.recorded.iso(),
          e.effective.iso(),
          std::to_string(e.old_rent),
          std::to_string(e.new_rent),
          std::string(index_series_name(e.series)),
          quarter_text(e.current_quarter),
          quarter_text(e.new_quarter),
          std::to_string(e.current_index),
          std::to_string(e.new_index),
          std::string(e.capped ? "1" : "0"),
          e.note};
}

bool revision_of(const std::vector<std::optional<std::string>>& values, RevisionEntry& e) {
  e = RevisionEntry{};
  if (values.size() != rent_revisions().columns.size()) return false;
  const auto text = [&](std::size_t i) { return values[i].value_or(""); };
  // The entry number is read into a local only to check that it is a number: RevisionEntry is not
  // given it.
  long long year = 0, entry = 0, old_rent = 0, new_rent = 0, current = 0, next = 0, capped = 0;
  bool read = number_of(text(1), year) && number_of(text(2), entry) && number_of(text(6), old_rent) &&
              number_of(text(7), new_rent) && number_of(text(11), current) && number_of(text(12), next) &&
              number_of(text(13), capped);
  e.tenant = text(0);
  e.year = static_cast<int>(year);
  // Anything but "undo" is read as a revision; the table's check on Kind admits only these two
  // words.
  e.kind = text(3) == "undo" ? RevisionKind::undo : RevisionKind::revision;
  const auto recorded = CalendarDate::from_iso(text(4));
  const auto effective = CalendarDate::from_iso(text(5));
  const auto series = series_of(text(8));
  read = read && recorded && effective && series;
  if (recorded) e.recorded = *recorded;
  if (effective) e.effective = *effective;
  if (series) e.series = *series;
  // The call stands before the && so that the quarter is filled even when an earlier column has
  // failed; the other way round it would be skipped.
  read = quarter_of(text(9), e.current_quarter) && read;
  read = quarter_of(text(10), e.new_quarter) && read;
  e.old_rent = old_rent;
  e.new_rent = new_rent;
  e.current_index = static_cast<int>(current);
  e.new_index = static_cast<int>(next);
  e.capped = capped != 0;
  e.note = text(14);
  return read;
}

namespace {

// payment_of recognises a mode only if it is listed here, so a new mode must be added for its rows
// to be read back.
const PaymentMode kModes[] = {PaymentMode::transfer, PaymentMode::direct_debit, PaymentMode::cheque,
                              PaymentMode::cash};

}  // namespace

// The mode is stored as its label, so changing a label's wording would make the rows already
// written unreadable to payment_of.
std::vector<std::optional<std::string>> payment_values(const Payment& payment) {
  return {payment.id,
          payment.tenant_code,
          payment.date.iso(),
          std::to_string(payment.amount),
          std::string(payment_mode_label(payment.mode)),
          std::to_string(payment.account),
          payment.reference,
          payment.chosen_invoice};
}

// The id must read as a number but is kept as the text it came in. An unknown mode or a bad date
// leaves that field at its default and makes the result false.
bool payment_of(const std::vector<std::optional<std::string>>& values, Payment& payment) {
  payment = Payment{};
  if (values.size() != payments().columns.size()) return false;
  long long id = 0, amount = 0, account = 0;
  bool read = number_of(values[0].value_or(""), id) && number_of(values[3].value_or(""), amount) &&
              number_of(values[5].value_or(""), account);
  payment.id = values[0].value_or("");
  payment.tenant_code = values[1].value_or("");
  const std::optional<CalendarDate> date = CalendarDate::from_iso(values[2].value_or(""));
  if (date) payment.date = *date;
  payment.amount = amount;
  bool mode_known = false;
  for (PaymentMode mode : kModes)
    if (values[4].value_or("") == payment_mode_label(mode)) {
      payment.mode = mode;
      mode_known = true;
    }
  payment.account = static_cast<int>(account);
  payment.reference = values[6].value_or("");
  payment.chosen_invoice = values[7].value_or("");
  return read && date && mode_known;
}

std::vector<std::optional<std::string>> reversal_values(const PaymentReversal& reversal) {
  return {reversal.payment_id, reversal.date.iso(), reversal.reason};
}

// As with a payment, the id is checked as a number and kept as text; a bad date makes the result
// false while the reason is still filled.
bool reversal_of(const std::vector<std::optional<std::string>>& values, PaymentReversal& reversal) {
  reversal = PaymentReversal{};
  if (values.size() != reversals().columns.size()) return false;
  long long id = 0;
  const bool read = number_of(values[0].value_or(""), id);
  reversal.payment_id = values[0].value_or("");
  const std::optional<CalendarDate> date = CalendarDate::from_iso(values[1].value_or(""));
  if (date) reversal.date = *date;
  reversal.reason = values[2].value_or("");
  return read && date;
}

// LineKey identifies a statement line, so the same key cannot be stored twice. The amount is above
// zero for both directions, and Credit tells them apart. TenantCode and PaymentId have no check,
// so a line may be kept with both empty.
const RegisterTable& imported_lines() {
  static const RegisterTable table{"StatementLine",
                                   {{"LineKey", Type::text},
                                    {"Account", Type::integer},
                                    {"BookingDate", Type::text},
                                    {"AmountCents", Type::big_integer},
                                    {"Credit", Type::integer},
                                    {"Label", Type::text},
                                    {"DebtorIban", Type::text},
                                    {"TenantCode", Type::text},
                                    {"PaymentId", Type::text}},
                                   {"LineKey"},
                                   {},
                                   {"LineKey <> ''", "Account IN (1, 2)", "AmountCents > 0", "Credit IN (0, 1)"},
                                   {}};
  return table;
}

std::vector<std::optional<std::string>> imported_line_values(const ImportedLine& line) {
  return {line.key,
          std::to_string(line.account),
          line.booking_date.iso(),
          std::to_string(line.amount),
          std::string(line.credit ? "1" : "0"),
          line.label,
          line.debtor_iban,
          line.tenant_code,
          line.payment_id};
}

// Fills every field it can before giving its verdict. Besides the numbers and the date it demands
// a key, as the table's own check does.
bool imported_line_of(const std::vector<std::optional<std::string>>& values, ImportedLine& line) {
  line = ImportedLine{};
  if (values.size() != imported_lines().columns.size()) return false;
  long long account = 0, amount = 0, credit = 0;
  const bool numbers = number_of(values[1].value_or(""), account) && number_of(values[3].value_or(""), amount) &&
                       number_of(values[4].value_or(""), credit);
  const std::optional<CalendarDate> date = CalendarDate::from_iso(values[2].value_or(""));
  line.key = values[0].value_or("");
  line.account = static_cast<int>(account);
  if (date) line.booking_date = *date;
  line.amount = amount;
  line.credit = credit != 0;
  line.label = values[5].value_or("");
  line.debtor_iban = values[6].value_or("");
  line.tenant_code = values[7].value_or("");
  line.payment_id = values[8].value_or("");
  return numbers && date && !line.key.empty();
}

// Keeps one layout for each account. The date and label columns must be zero or more, while the
// amount, debit, credit and reference columns also admit -1.
const RegisterTable& statement_columns() {
  static const RegisterTable table{"StatementColumns",
                                   {{"Account", Type::integer},
                                    {"Separator", Type::text},
                                    {"HeaderLines", Type::integer},
                                    {"DateColumn", Type::integer},
                                    {"LabelColumn", Type::integer},
                                    {"AmountColumn", Type::integer},
                                    {"DebitColumn", Type::integer},
                                    {"CreditColumn", Type::integer},
                                    {"ReferenceColumn", Type::integer},
                                    {"DateFormat", Type::text}},
                                   {"Account"},
                                   {},
                                   {"Account IN (1, 2)", "length(Separator) = 1", "HeaderLines >= 0",
                                    "DateColumn >= 0", "LabelColumn >= 0", "AmountColumn >= -1",
                                    "DebitColumn >= -1", "CreditColumn >= -1", "ReferenceColumn >= -1"},
                                   {}};
  return table;
}

// Stores the layout whether or not the account has one already. The update takes its values from
// excluded, the row that was to be inserted, so the ten values of the insert are enough and no
// further marks are needed.
std::string statement_columns_upsert(bool server) {
  const RegisterTable& table = statement_columns();
  std::string set;
  // Begins at 1 to leave out Account, the key the conflict was found on. The text starts
  // "Separator = excluded.Separator, HeaderLines = excluded.HeaderLines".
  for (std::size_t i = 1; i < table.columns.size(); ++i)
    set += std::string(set.empty() ? "" : ", ") + table.columns[i].name + " = excluded." + table.columns[i].name;
  return (server ? table.server_insert() : table.sqlite_insert()) + " ON CONFLICT (Account) DO UPDATE SET " + set;
}

std::vector<std::optional<std::string>> statement_columns_values(int account, const CsvColumns& columns) {
  return {std::to_string(account),         std::string(1, columns.separator), std::to_string(columns.header_lines),
          std::to_string(columns.date),    std::to_string(columns.label),     std::to_string(columns.amount),
          std::to_string(columns.debit),   std::to_string(columns.credit),    std::to_string(columns.reference),
          columns.date_format};
}

// Account is set only once all the numbers and the separator have been read, so a false result
// leaves the caller's value untouched and the columns at their defaults.
bool statement_columns_of(const std::vector<std::optional<std::string>>& values, int& account, CsvColumns& columns) {
  columns = CsvColumns{};
  if (values.size() != statement_columns().columns.size()) return false;
  // Indexed by the column's position in the row, so place 1, the separator, stays unused.
  long long numbers[9] = {};
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
    if (!number_of(values[i].value_or(""), numbers[i])) return false;
  const std::string separator = values[1].value_or("");
  // The separator must be exactly one character, which also makes the access to its first
  // character below valid.
  if (separator.size() != 1) return false;
  account = static_cast<int>(numbers[0]);
  columns.separator = separator[0];
  columns.header_lines = static_cast<int>(numbers[2]);
  columns.date = static_cast<int>(numbers[3]);
  columns.label = static_cast<int>(numbers[4]);
  columns.amount = static_cast<int>(numbers[5]);
  columns.debit = static_cast<int>(numbers[6]);
  columns.credit = static_cast<int>(numbers[7]);
  columns.reference = static_cast<int>(numbers[8]);
  columns.date_format = values[9].value_or("");
  return true;
}

// The key is the invoice and the message, so an invoice may be collected again in another message
// but appears once in each. ClearedDate and ClearReason have no check and may be empty while
// Cleared is 0.
const RegisterTable& direct_debits() {
  static const RegisterTable table{"DirectDebit",
                                   {{"InvoiceNumber", Type::text},
                                    {"MessageId", Type::text},
                                    {"TenantCode", Type::text},
                                    {"AmountCents", Type::big_integer},
                                    {"CollectionDate", Type::text},
                                    {"Scheme", Type::text},
                                    {"Sequence", Type::text},
                                    {"MandateReference", Type::text},
                                    {"RequestDate", Type::text},
                                    {"Cleared", Type::integer},
                                    {"ClearedDate", Type::text},
                                    {"ClearReason", Type::text}},
                                   {"InvoiceNumber", "MessageId"},
                                   {},
                                   {"AmountCents > 0", "Cleared IN (0, 1)", "Scheme IN ('CORE', 'B2B')",
                                    "Sequence IN ('FRST', 'RCUR')", "MandateReference <> ''"},
                                   {}};
  return table;
}

// Both calendar dates go out in ISO form, which direct_debit_of parses again; cleared_date is
// already a text and passes unchanged.
std::vector<std::optional<std::string>> direct_debit_values(const DirectDebit& d) {
  return {d.invoice_number,
          d.message_id,
          d.tenant_code,
          std::to_string(d.amount),
          d.collection_date.iso(),
          d.scheme,
          d.sequence,
          d.mandate_reference,
          d.requested.iso(),
          std::string(d.cleared ? "1" : "0"),
          d.cleared_date,
          d.clear_reason};
}

// Needs two numbers, two dates and an invoice number to return true. The cleared date is copied
// without being parsed, so an empty one does not make the row unreadable.
bool direct_debit_of(const std::vector<std::optional<std::string>>& values, DirectDebit& d) {
  d = DirectDebit{};
  if (values.size() != direct_debits().columns.size()) return false;
  const auto text = [&](std::size_t i) { return values[i].value_or(""); };
  long long amount = 0, cleared = 0;
  const bool numbers = number_of(text(3), amount) && number_of(text(9), cleared);
  const auto collection = CalendarDate::from_iso(text(4));
  const auto requested = CalendarDate::from_iso(text(8));
  d.invoice_number = text(0);
  d.message_id = text(1);
  d.tenant_code = text(2);
  d.amount = amount;
  if (collection) d.collection_date = *collection;
  d.scheme = text(5);
  d.sequence = text(6);
  d.mandate_reference = text(7);
  if (requested) d.requested = *requested;
  d.cleared = cleared != 0;
  d.cleared_date = text(10);
  d.clear_reason = text(11);
  return numbers && collection && requested && !d.invoice_number.empty();
}

}  // namespace register_tables
