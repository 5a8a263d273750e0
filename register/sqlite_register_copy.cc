// Copying an SQLite register whole, as it is stored.
#include "register/file_schema.h"
#include "register/register_tables.h"
#include "register/sqlite_register.h"
#include "register/stored_form.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace {

// The code stays SQLITE_OK until a step fails. Helpers that return a plain value fill one of these
// through a reference, so their caller must look at failed() to tell an answer from a failure to
// answer.
struct Failure {
  int code = SQLITE_OK;
  std::string message;
  bool failed() const { return code != SQLITE_OK; }
};

// The message is copied at once, because the connection overwrites its text at later calls. Call
// this right after the failing step, before anything else runs on `db`.
Failure failure_of(sqlite3* db, int code) { return Failure{code, sqlite3_errmsg(db)}; }

// The row id's name in this file's Customer table, or nothing when every
// one of its names is a column.
std::string row_order(sqlite3* db) {
  // Names are compared in lower case, as SQLite ignores case here: a column named RowID hides the
  // row id behind "rowid", and the order then becomes " ORDER BY _rowid_".
  std::vector<std::string> columns;
  sqlite3_stmt* raw = nullptr;
  sqlite3_prepare_v2(db, "SELECT lower(name) FROM pragma_table_info('Customer')", -1, &raw, nullptr);
  Statement info(raw);
  while (info && sqlite3_step(info.get()) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
  // The three aliases mean the same row id, so the first one that no column hides will do.
  for (const char* alias : {"rowid", "_rowid_", "oid"})
    if (std::find(columns.begin(), columns.end(), alias) == columns.end())
      return std::string(" ORDER BY ") + alias;
  // With all three names taken by columns the row id cannot be named, and the tenants come in
  // whatever order SQLite reads them.
  return "";
}

// False means either that the table is absent or that the question failed. `failure` is set in the
// second case and left alone otherwise, so one Failure can pass through several calls and be
// checked after the last. The name is compared with its case, as written in sqlite_master.
bool has_table(sqlite3* db, const char* name, Failure& failure) {
  StatementResult result;
  Statement statement = prepare_bound(
      db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", {std::string(name)}, result);
  if (!statement) {
    failure = Failure{result.code, result.error.value_or("")};
    return false;
  }
  const int code = sqlite3_step(statement.get());
  lock_wait::settled(code);
  // SQLITE_DONE is the plain answer "no such table"; a busy or damaged file gives another code and
  // must not pass for an absent table.
  if (code != SQLITE_ROW && code != SQLITE_DONE) failure = failure_of(db, code);
  return code == SQLITE_ROW;
}

// Everything the file holds, inside the transaction the caller holds.
Failure read_all(sqlite3* db, StoredRegister& whole) {
  // Nothing of an earlier read stays in `whole`. After a failure it may hold the tables read so
  // far, so its content counts only when the returned Failure is empty.
  whole = StoredRegister{};
  Failure failure;
  std::string names;
  // The columns are named rather than taken with *, so place i in each row is columns[i] whatever
  // their order in the file. write_stored builds its insert from the same list and relies on this.
  for (const auto& column : CustomerDataCustomer::columns)
    names += std::string(names.empty() ? "" : ", ") + column.name;
  StatementResult result;
  Statement tenants =
      prepare_bound(db, ("SELECT " + names + " FROM Customer" + row_order(db)).c_str(), {}, result);
  if (!tenants) return Failure{result.code, result.error.value_or("")};
  int code;
  while ((code = sqlite3_step(tenants.get())) == SQLITE_ROW) {
    std::vector<Text> values;
    for (int i = 0; i < sqlite3_column_count(tenants.get()); ++i) {
      // SQLite types each value, not each column, so the same column can hold a number in one row
      // and text in the next. The type is asked before sqlite3_column_text, which may convert the
      // value.
      switch (sqlite3_column_type(tenants.get(), i)) {
        // NULL stays an absent value, distinct from an empty text, and bind_value writes it back
        // as NULL.
        case SQLITE_NULL:
          values.emplace_back();
          break;
        // Real numbers have a conversion of their own, since SQLite's text form may keep just 15
        // significant digits: 0.30000000000000004 would come out as 0.3 and the copy would hold
        // another number.
        case SQLITE_FLOAT:
          values.emplace_back(exact_number_text(sqlite3_column_double(tenants.get(), i)));
          break;
        // One binary value stops the whole read, as a row of texts cannot carry it.
        // SQLITE_MISMATCH lets read_stored recognise this message and show it unchanged. The
        // tenant's number is its rank in reading order: with four rows already kept, the message
        // names n° 5.
        case SQLITE_BLOB:
          return Failure{SQLITE_MISMATCH,
                         "le locataire n° " + std::to_string(whole.tenants.size() + 1) +
                             " contient une valeur binaire dans " +
                             CustomerDataCustomer::columns[i].name + " : elle ne peut pas être copiée"};
        default:
          values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tenants.get(), i)));
      }
    }
    whole.tenants.push_back(std::move(values));
  }
  lock_wait::settled(code);
  // The loop ends on any code but SQLITE_ROW. Without this test a read cut short by a lock or an
  // error would look like a shorter table.
  if (code != SQLITE_DONE) return failure_of(db, code);

  // This table and those after it may be missing from a file that has not used them yet; their
  // part of `whole` then stays empty, which is no error.
  if (has_table(db, "Company", failure)) {
    Statement company = prepare_bound(db, "SELECT Field, Value FROM Company", {}, result);
    if (!company) return Failure{result.code, result.error.value_or("")};
    while ((code = sqlite3_step(company.get())) == SQLITE_ROW)
      whole.company[reinterpret_cast<const char*>(sqlite3_column_text(company.get(), 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(company.get(), 1));
    if (code != SQLITE_DONE) return failure_of(db, code);
  }
  // has_table also answers false when it fails, so this check comes before an unread table is
  // taken for an empty company.
  if (failure.failed()) return failure;
  // A Company table without rows counts the same as no table at all.
  whole.company_exists = !whole.company.empty();

  if (has_table(db, "Invoice", failure)) {
    // The fixed order makes two reads of the same rows give the same sequence, which the
    // comparison of source and copy in write_stored can use.
    Statement journal = prepare_bound(
        db, (register_tables::journal().select_all() + " ORDER BY Year, Sequence").c_str(), {},
        result);
    if (!journal) return Failure{result.code, result.error.value_or("")};
    sqlite3_stmt* st = journal.get();
    while ((code = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Text> values;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* value = sqlite3_column_text(st, i);
        // Unlike in the tenants' rows, NULL becomes an empty text here, so the two are no longer
        // told apart.
        values.emplace_back(value ? std::string(reinterpret_cast<const char*>(value)) : std::string());
      }
      JournalEntry entry;
      // The values are handed over by position, in the column order that select_all() produced.
      register_tables::journal_entry(values, entry);
      whole.journal.push_back(std::move(entry));
    }
    if (code != SQLITE_DONE) return failure_of(db, code);
  }
  if (has_table(db, register_tables::tenant_details().name, failure)) {
    Statement details = prepare_bound(
        db, (register_tables::tenant_details().select_all() + " ORDER BY AccountingCoding").c_str(),
        {}, result);
    if (!details) return Failure{result.code, result.error.value_or("")};
    sqlite3_stmt* st = details.get();
    while ((code = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Text> values;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* value = sqlite3_column_text(st, i);
        values.emplace_back(value ? std::string(reinterpret_cast<const char*>(value)) : std::string());
      }
      TenantDetails one;
      register_tables::details_of(values, one);
      whole.details.push_back(std::move(one));
    }
    if (code != SQLITE_DONE) return failure_of(db, code);
  }
  if (has_table(db, register_tables::reminders().name, failure)) {
    Statement sent = prepare_bound(
        db, (register_tables::reminders().select_all() + " ORDER BY InvoiceNumber, SentDate").c_str(), {},
        result);
    if (!sent) return Failure{result.code, result.error.value_or("")};
    sqlite3_stmt* st = sent.get();
    while ((code = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* number = sqlite3_column_text(st, 0);
      const unsigned char* day = sqlite3_column_text(st, 1);
      const auto date = CalendarDate::from_iso(day ? reinterpret_cast<const char*>(day) : "");
      // A day that is no day stays behind, and the read back says so.
      if (date) whole.reminders.push_back({number ? reinterpret_cast<const char*>(number) : "", *date});
    }
    if (code != SQLITE_DONE) return failure_of(db, code);
  }
  // The tables described with their key: copied row by row, as texts.
  for (const auto& [table, rows] : {std::pair<const RegisterTable*, std::vector<std::vector<Text>>*>{
                                        &register_tables::index_values(), &whole.index_values},
                                    {&register_tables::rent_revisions(), &whole.revisions},
                                    {&register_tables::imported_lines(), &whole.imported_lines},
                                    {&register_tables::direct_debits(), &whole.direct_debits}}) {
    // A failure to look also skips the table, but it stays in `failure` and is returned at the end
    // of the function at the latest.
    if (!has_table(db, table->name, failure)) continue;
    std::string order;
    // The order follows the table's own key: a key of columns A and B gives " ORDER BY A, B".
    for (const char* key : table->primary_key) order += std::string(order.empty() ? " ORDER BY " : ", ") + key;
    Statement read = prepare_bound(db, (table->select_all() + order).c_str(), {}, result);
    if (!read) return Failure{result.code, result.error.value_or("")};
    while ((code = sqlite3_step(read.get())) == SQLITE_ROW) {
      std::vector<Text> values;
      for (int i = 0; i < sqlite3_column_count(read.get()); ++i) {
        const unsigned char* value = sqlite3_column_text(read.get(), i);
        values.emplace_back(value ? std::string(reinterpret_cast<const char*>(value)) : std::string());
      }
      rows->push_back(std::move(values));
    }
    if (code != SQLITE_DONE) return failure_of(db, code);
  }
  // Payments and reversals, as stored, in the order of their keys.
  auto each_row = [&](const RegisterTable& table, const char* order, auto&& take) -> Failure {
    // For a table that is merely absent this returns an empty Failure, and the caller goes on. A
    // failure kept from the loop above is returned here too.
    if (!has_table(db, table.name, failure)) return failure;
    Statement rows = prepare_bound(db, (table.select_all() + order).c_str(), {}, result);
    if (!rows) return Failure{result.code, result.error.value_or("")};
    int stepped;
    while ((stepped = sqlite3_step(rows.get())) == SQLITE_ROW) {
      std::vector<Text> values;
      for (int i = 0; i < sqlite3_column_count(rows.get()); ++i) {
        const unsigned char* value = sqlite3_column_text(rows.get(), i);
        values.emplace_back(value ? std::string(reinterpret_cast<const char*>(value)) : std::string());
      }
      take(values);
    }
    if (stepped != SQLITE_DONE) return failure_of(db, stepped);
    return Failure{};
  };
  // The declaration in the condition keeps the Failure for the return below; the reversals are not
  // read once the payments have failed.
  if (Failure read = each_row(register_tables::payments(), " ORDER BY Id",
                              [&](const std::vector<Text>& values) {
                                Payment one;
                                register_tables::payment_of(values, one);
                                whole.payments.push_back(std::move(one));
                              });
      read.failed())
    return read;
  if (Failure read = each_row(register_tables::reversals(), " ORDER BY PaymentId",
                              [&](const std::vector<Text>& values) {
                                PaymentReversal one;
                                register_tables::reversal_of(values, one);
                                whole.reversals.push_back(std::move(one));
                              });
      read.failed())
    return read;
  // Not simply an empty Failure: it carries what a has_table call above may have left.
  return failure;
}

// An absent table counts as 0 rows. A failure returns 0 as well, so a zero means "empty" only
// after `failure` has been checked.
long long count_of(sqlite3* db, const char* table, Failure& failure) {
  if (!has_table(db, table, failure)) return 0;
  sqlite3_stmt* raw = nullptr;
  // A table name cannot be bound as a parameter, so it is joined into the SQL and must be a name
  // fixed in the program.
  const std::string sql = std::string("SELECT count(*) FROM ") + table;
  int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  Statement statement(raw);
  if (code == SQLITE_OK) code = sqlite3_step(statement.get());
  // count(*) gives one row even for an empty table, so any other code is a failure, including one
  // kept from the prepare.
  if (code != SQLITE_ROW) {
    failure = failure_of(db, code);
    return 0;
  }
  return sqlite3_column_int64(statement.get(), 0);
}

// A text that a REAL column took as a number: the same number read back.
bool same_number(const std::string& written, const std::string& read) {
  // Accepts a text only if all of it is one number, with spaces allowed around it: " 12.50 " gives
  // 12.5, while "12 bis" is refused because letters follow the number.
  auto number = [](const std::string& text, double& value) {
    const char* start = text.c_str();
    while (*start == ' ') ++start;
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
  };
  double a = 0, b = 0;
  // Both texts must be numbers, so "abc" and "abd" are not equal by way of two zeros. The
  // comparison is exact, without tolerance: "12.50" and "12.5" agree, "12.50" and "12.51" do not.
  return number(written, a) && number(read, b) && a == b;
}

// Binds `value` as text, or NULL when it is absent.
int bind_value(sqlite3_stmt* statement, int index, const Text& value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call. This is needed because some
  // callers pass a temporary, such as a reminder's date.iso(), which is gone before the statement
  // runs. `index` counts from 1.
  return value ? sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_null(statement, index);
}

}  // namespace

// Reads the file as it stands, without checking or migrating its schema: tables that an older file
// lacks come back empty. The register's own connection is not used.
RegisterResult SqliteRegister::read_stored(StoredRegister& whole) {
  const Text path = file_path;
  auto failed = [&](int code, const std::string& message) {
    RegisterResult result = store_failure();
    // Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY. A lock is told as unavailable, anything else as failed.
    result.outcome = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED
                         ? RegisterOutcome::unavailable
                         : RegisterOutcome::failed;
    // The mismatch message from read_all is already a full sentence for the user; other codes go
    // through plain_reason.
    result.reason = code == SQLITE_MISMATCH ? message : plain_reason(code, message, path);
    return result;
  };
  // A register without a path is told as a file that cannot be opened, before SQLite is asked.
  if (!path || !names_a_file(*path)) return failed(SQLITE_CANTOPEN, "");
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // The handle is owned before `opened` is tested, because sqlite3_open_v2 usually gives one even
  // on failure; it must still be closed, and it holds the error text.
  Connection db(raw);
  if (opened != SQLITE_OK) return failed(opened, raw ? sqlite3_errmsg(raw) : "");
  lock_wait::install(raw);
  // One read transaction: one snapshot of the three tables.
  if (StatementResult begun = run_bound(raw, "BEGIN", {}); begun.code != SQLITE_OK)
    return failed(begun.code, begun.error.value_or(""));
  // The transaction is ended before the result is looked at, so both outcomes pass through COMMIT.
  // The failure's text was copied earlier and cannot be overwritten by it.
  const Failure read = read_all(raw, whole);
  run_bound(raw, "COMMIT", {});
  if (read.failed()) return failed(read.code, read.message);
  return RegisterResult{};
}

// Fills an empty register in one transaction: check that it is empty, bring the schema up to date,
// insert table by table, read all of it back, compare, then commit. Each refusal or failure before
// the commit returns without committing.
RegisterResult SqliteRegister::write_stored(const StoredRegister& whole, CopyCounts& counts) {
  counts = CopyCounts{};
  sqlite3* db = nullptr;
  // Use::fill leaves the schema steps to this method, so that a file which turns out not to be
  // empty is refused before its schema is touched.
  if (RegisterResult connected = connect(db, Use::fill); !connected.done()) return connected;
  const Text path = file_path;
  auto failed = [&](const Failure& failure) {
    RegisterOutcome outcome = RegisterOutcome::failed;
    // The low byte is the primary code: SQLITE_CONSTRAINT_PRIMARYKEY is 1555, and 1555 & 0xff
    // gives 19, SQLITE_CONSTRAINT. Locks become unavailable; a read-only file, a missing
    // permission or a broken constraint become refused; the rest stays failed.
    const int primary = failure.code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) outcome = RegisterOutcome::unavailable;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CONSTRAINT)
      outcome = RegisterOutcome::refused;
    return RegisterResult::with(outcome, plain_reason(failure.code, failure.message, path));
  };
  // The transaction starts before the checks, so the tables counted as empty are still empty when
  // the first row goes in.
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK)
    return failed(Failure{transaction.begun().code, transaction.begun().error.value_or("")});
  Failure failure;
  // Customer is the mark of a register and is not made here. A failed look has its own answer, so
  // that a locked file is not described as a foreign one.
  if (!has_table(db, "Customer", failure))
    return failure.failed() ? failed(failure)
                            : RegisterResult::with(RegisterOutcome::refused,
                                                   "le fichier n'est pas un registre de locataires");
  const long long tenants = count_of(db, "Customer", failure);
  const long long fields = count_of(db, "Company", failure);
  const long long invoices = count_of(db, "Invoice", failure);
  // One check serves the three counts: a zero that came from a failure must not be read as an
  // empty table.
  if (failure.failed()) return failed(failure);
  if (tenants || fields || invoices)
    return RegisterResult::with(
        RegisterOutcome::refused,
        not_empty_reason(tenants, fields, invoices));
  // The copy is made in the program's own schema, in the same transaction.
  int version = 0, read_code = SQLITE_OK;
  std::string error;
  if (!FileSchema::read_version(db, version, read_code, error))
    return failed(Failure{read_code, error});
  // The version is tested before run_steps, so no migration step runs on a schema this program
  // does not know.
  if (!FileSchema::known(version))
    return RegisterResult::with(RegisterOutcome::refused, FileSchema::unknown_reason(version));
  if (StatementResult made = FileSchema::run_steps(db, version); made.code != SQLITE_OK)
    return failed(Failure{made.code, made.error.value_or("")});

  // Both lists grow together, one mark for each column: for columns A, B and C they become "A, B,
  // C" and "?, ?, ?".
  std::string names, marks;
  for (const auto& column : CustomerDataCustomer::columns) {
    names += std::string(names.empty() ? "" : ", ") + column.name;
    marks += marks.empty() ? "?" : ", ?";
  }
  // On failure the returned Statement is empty and the reason is in the shared `failure`, which
  // the caller then hands to failed().
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    if (code != SQLITE_OK) failure = failure_of(db, code);
    return Statement(raw);
  };
  // Runs one insert and makes the statement ready for the next row. The failure is taken before
  // sqlite3_reset, while the error text still belongs to the step. Clearing the bindings keeps a
  // row with fewer values from inheriting those of the row before.
  auto step = [&](sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    lock_wait::settled(code);
    if (code != SQLITE_DONE) failure = failure_of(db, code);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code == SQLITE_DONE;
  };
  Statement insert_tenant = prepare("INSERT INTO Customer (" + names + ") VALUES (" + marks + ")");
  if (!insert_tenant) return failed(failure);
  // Values are bound by position, value 0 to mark 1, so each row must follow the column order that
  // read_all used.
  for (const auto& values : whole.tenants) {
    for (std::size_t i = 0; i < values.size(); ++i)
      bind_value(insert_tenant.get(), static_cast<int>(i + 1), values[i]);
    if (!step(insert_tenant.get())) return failed(failure);
  }
  Statement insert_field = prepare("INSERT INTO Company (Field, Value) VALUES (?, ?)");
  if (!insert_field) return failed(failure);
  for (const auto& [field, value] : whole.company) {
    bind_value(insert_field.get(), 1, field);
    bind_value(insert_field.get(), 2, value);
    if (!step(insert_field.get())) return failed(failure);
  }
  Statement insert_entry = prepare(register_tables::journal().sqlite_insert());
  if (!insert_entry) return failed(failure);
  for (const JournalEntry& entry : whole.journal) {
    // journal_values must give the values in the column order of sqlite_insert(), as the binding
    // goes by place and not by name.
    const std::vector<Text> values = register_tables::journal_values(entry);
    for (std::size_t i = 0; i < values.size(); ++i)
      bind_value(insert_entry.get(), static_cast<int>(i + 1), values[i]);
    if (!step(insert_entry.get())) return failed(failure);
  }
  Statement insert_details = prepare(register_tables::tenant_details().sqlite_insert());
  if (!insert_details) return failed(failure);
  for (const TenantDetails& details : whole.details) {
    const std::vector<Text> values = register_tables::details_values(details);
    for (std::size_t i = 0; i < values.size(); ++i)
      bind_value(insert_details.get(), static_cast<int>(i + 1), values[i]);
    if (!step(insert_details.get())) return failed(failure);
  }
  Statement insert_reminder = prepare(register_tables::reminders().sqlite_insert());
  if (!insert_reminder) return failed(failure);
  for (const SentReminder& reminder : whole.reminders) {
    bind_value(insert_reminder.get(), 1, reminder.invoice_number);
    bind_value(insert_reminder.get(), 2, reminder.date.iso());
    if (!step(insert_reminder.get())) return failed(failure);
  }
  for (const auto& [table, rows] : {std::pair<const RegisterTable*, const std::vector<std::vector<Text>>*>{
                                        &register_tables::index_values(), &whole.index_values},
                                    {&register_tables::rent_revisions(), &whole.revisions},
                                    {&register_tables::imported_lines(), &whole.imported_lines},
                                    {&register_tables::direct_debits(), &whole.direct_debits}}) {
    // These rows were read as texts and go back as texts, without passing through a type of their
    // own.
    Statement insert_row = prepare(table->sqlite_insert());
    if (!insert_row) return failed(failure);
    for (const auto& values : *rows) {
      for (std::size_t i = 0; i < values.size(); ++i) bind_value(insert_row.get(), static_cast<int>(i + 1), values[i]);
      if (!step(insert_row.get())) return failed(failure);
    }
  }
  for (const RegisterTable* table : {&register_tables::payments(), &register_tables::reversals()}) {
    Statement insert = prepare(table->sqlite_insert());
    if (!insert) return failed(failure);
    // Payments and reversals share this loop, and the flag picks both the source list and the
    // conversion. Payments go in first; the reversals refer to them by PaymentId.
    const bool payments = table == &register_tables::payments();
    const std::size_t rows = payments ? whole.payments.size() : whole.reversals.size();
    for (std::size_t row = 0; row < rows; ++row) {
      const std::vector<Text> values = payments ? register_tables::payment_values(whole.payments[row])
                                                : register_tables::reversal_values(whole.reversals[row]);
      for (std::size_t i = 0; i < values.size(); ++i)
        bind_value(insert.get(), static_cast<int>(i + 1), values[i]);
      if (!step(insert.get())) return failed(failure);
    }
  }
  // The prepared inserts are let go before the read back and the commit, so none of them is still
  // held on the connection when the transaction ends.
  insert_tenant.reset();
  insert_field.reset();
  insert_entry.reset();
  insert_details.reset();
  insert_reminder.reset();

  // Read back before the commit: a copy that differs never lands.
  StoredRegister back;
  // The same connection sees its own uncommitted rows, so this reads what the file would hold
  // after the commit, including any change its columns made to a value.
  if (Failure read = read_all(db, back); read.failed()) return failed(read);
  // same_number lets a text such as "12.50" pass when the column gives back 12.5; without it such
  // a copy would be rejected as different.
  if (auto difference = stored_difference(whole, back, same_number, &counts.numbers)) {
    // Nothing is copied in this case, so the count made during the comparison is put back to zero.
    counts.numbers = 0;
    return RegisterResult::with(RegisterOutcome::failed, *difference);
  }
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK)
    return failed(Failure{committed.code, committed.error.value_or("")});
  // The counts come from the rows read back, not from those asked for, and are taken once the
  // commit has succeeded.
  counts.tenants = back.tenants.size();
  counts.company_fields = back.company.size();
  counts.invoices = back.journal.size();
  counts.details = back.details.size();
  counts.reminders = back.reminders.size();
  counts.payments = back.payments.size();
  counts.reversals = back.reversals.size();
  RegisterChange change;
  // A fill can touch every part of the register, so all the flags are set at once instead of
  // working out which tables received rows.
  change.everything = change.company = change.journal = change.accounts = change.indexation = true;
  announce(change, before_write());
  return RegisterResult{};
}
