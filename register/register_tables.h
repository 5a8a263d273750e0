#pragma once

#include "bank/csv_statement.h"
#include "bank/direct_debit.h"
#include "bank/imported_line.h"
#include "indexation/index_value.h"
#include "indexation/revision_history.h"
#include "payments/payment.h"
#include "register/journal_entry.h"
#include "register/register_table.h"
#include "register/tenant_details.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The tables beside the tenants, and the schema's version, in one place:
// a new column is one line here and one migration step.
namespace register_tables {

// The company, one row per field.
const RegisterTable& company();
// The invoice journal. Numbers are unique, and so is one tenant's invoice
// for one period.
const RegisterTable& journal();

// The tenants' billing details, one row per "Code Comptable"; Version
// moves on every write, as a tenant row's does.
const RegisterTable& tenant_details();

// The condition finding the invoice issued for one account and period,
// bound to (period year, period month, tenant key, accounting code, first
// day, first day, tenant key): the entry of that key, or else, in a journal written before the
// code was the key, the first one of that code; never a credit note nor an
// invoice that a full credit note cancels. "?" or "$1".. placeholders.
std::string issued_for_account(bool server);

// Every column of the journal, in its order, but the content of an entry
// that keeps its amounts and due date beside it, read as empty.
std::string account_journal_select();
// The same, the content read only for an entry that does not keep its days
// beside it: what the ledger of days needs.
std::string days_journal_select();
// The condition and order of the entries past `read_to` (for each year of
// issue, the last sequence read), at most `limit`, the values to bind
// added to `values`; each term can use the index of year and sequence.
std::string journal_after(const std::map<int, int>& read_to, std::size_t limit, bool server,
                          std::vector<std::optional<std::string>>& values);
// The same for the payments keyed past `last_key`.
std::string payments_after(long long last_key, std::size_t limit, bool server,
                           std::vector<std::optional<std::string>>& values);
// Puts one entry issued without a code under a code, bound to (code,
// number, key it was read with, code): it matches the entry while it is
// still under either, so that a write run again changes nothing more.
std::string journal_attach(bool server);
inline constexpr const char* kAttachConflict =
    "une de ces factures a été modifiée ailleurs entre-temps";

// An entry's values in the journal's column order, as texts, and back.
std::vector<std::optional<std::string>> journal_values(const JournalEntry& entry);
// False when a number column does not hold a number.
bool journal_entry(const std::vector<std::optional<std::string>>& values, JournalEntry& entry);
// Whether two entries hold the same in every column.
bool same_entry(const JournalEntry& a, const JournalEntry& b);

// The statements on the details, with "?" or "$1".. placeholders: the
// row of a code; an insert that adds nothing when the code has a row; the
// replacement of every column of the row of a code and version (the
// values, then the code and the version); the removal of one.
std::string details_select(bool server);
std::string details_insert(bool server);
std::string details_replace(bool server);
std::string details_remove(bool server);

// The reminders sent: one row per invoice and day, the day as AAAA-MM-JJ.
const RegisterTable& reminders();
// Records one; a second of the same invoice on the same day adds nothing.
std::string reminder_insert(bool server);

// Details' values in the table's column order, as texts, and back.
std::vector<std::optional<std::string>> details_values(const TenantDetails& details);
// False when a number column does not hold a number.
bool details_of(const std::vector<std::optional<std::string>>& values, TenantDetails& details);

// The index values kept, one row per series and quarter; the publication
// day is empty when not known.
const RegisterTable& index_values();
// The rent revisions of every lease, by tenant, year and entry: an entry is
// only ever added.
const RegisterTable& rent_revisions();

// Their rows' values in the tables' column order, as texts, and back;
// false when a column cannot be read.
std::vector<std::optional<std::string>> index_value_values(const IndexValue& value);
bool index_value_of(const std::vector<std::optional<std::string>>& values, IndexValue& value);
// `entry_number` is the entry's place among its tenant's entries of its year.
std::vector<std::optional<std::string>> revision_values(const RevisionEntry& entry, int entry_number);
bool revision_of(const std::vector<std::optional<std::string>>& values, RevisionEntry& entry);
// Payments received, keyed by a number the register gives: never deleted
// nor changed, only reversed.
const RegisterTable& payments();
// The reversal of a payment, one at most for each.
const RegisterTable& reversals();

// A payment's and a reversal's values in their table's column order, as
// texts, and back; false when a value cannot be read.
std::vector<std::optional<std::string>> payment_values(const Payment& payment);
bool payment_of(const std::vector<std::optional<std::string>>& values, Payment& payment);
std::vector<std::optional<std::string>> reversal_values(const PaymentReversal& reversal);
bool reversal_of(const std::vector<std::optional<std::string>>& values, PaymentReversal& reversal);

// The statement lines imported, keyed as statement_line_keys makes them.
const RegisterTable& imported_lines();
std::vector<std::optional<std::string>> imported_line_values(const ImportedLine& line);
bool imported_line_of(const std::vector<std::optional<std::string>>& values, ImportedLine& line);

// How each company account's CSV statements are laid out, one row per
// account, chosen once in the import window; a column is counted from 0,
// -1 for none.
const RegisterTable& statement_columns();
// Records an account's mapping in place of the one kept.
std::string statement_columns_upsert(bool server);
std::vector<std::optional<std::string>> statement_columns_values(int account, const CsvColumns& columns);
bool statement_columns_of(const std::vector<std::optional<std::string>>& values, int& account, CsvColumns& columns);
// The collections asked of the bank, one row per invoice and file; an
// invoice has one uncleared row at most.
const RegisterTable& direct_debits();
std::vector<std::optional<std::string>> direct_debit_values(const DirectDebit& debit);
bool direct_debit_of(const std::vector<std::optional<std::string>>& values, DirectDebit& debit);

}  // namespace register_tables
