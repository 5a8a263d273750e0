#include "register/sqlite_register.h"
#include "register/direct_debit_write.h"
#include "register/statement_write.h"
#include "register/register_wait.h"

#include "billing/display_text.h"
#include "register/company_write.h"
#include "register/file_schema.h"
#include "register/indexation_write.h"
#include "register/invoice_numbering.h"
#include "register/register_tables.h"
#include "register/register_traces.h"
#include "register/register_wording.h"
#include "register/tenant_details_write.h"
#include "register/tenant_write.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace {

RegisterOutcome outcome_of(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return RegisterOutcome::done;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return RegisterOutcome::unavailable;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CONSTRAINT:
      return RegisterOutcome::refused;
    default:
      return RegisterOutcome::failed;
  }
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

bool table_exists(sqlite3* db, const char* name, int& code) {
  StatementResult result;
  Statement statement = prepare_bound(
      db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", {std::string(name)},
      result);
  if (!statement) {
    code = result.code;
    return false;
  }
  code = sqlite3_step(statement.get());
  lock_wait::settled(code);
  const bool found = code == SQLITE_ROW;
  if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  return found;
}

JournalEntry read_entry(sqlite3_stmt* statement) {
  std::vector<Text> values;
  for (int i = 0; i < sqlite3_column_count(statement); ++i)
    values.emplace_back(column_text(statement, i));
  JournalEntry entry;
  register_tables::journal_entry(values, entry);
  return entry;
}

// A failed statement as the user reads it.
RegisterResult failure_of(sqlite3* db, int code, const Text& path) {
  return RegisterResult::with(outcome_of(code), plain_reason(code, std::string(sqlite3_errmsg(db)), path));
}

TenantDetails read_details_row(sqlite3_stmt* statement) {
  std::vector<Text> values;
  for (int i = 0; i < sqlite3_column_count(statement); ++i)
    values.emplace_back(column_text(statement, i));
  TenantDetails details;
  register_tables::details_of(values, details);
  return details;
}

// The details' steps on a connection inside its write transaction.
struct SqliteDetailsSteps : DetailsSteps {
  SqliteDetailsSteps() : DetailsSteps(false) {}
  sqlite3* db = nullptr;
  std::string row_key;
  StatementResult failure;
  bool step(Statement& statement, int& code) {
    code = sqlite3_step(statement.get());
    lock_wait::settled(code);
    if (code == SQLITE_ROW || code == SQLITE_DONE) return true;
    failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
    return false;
  }
  bool tenants_with_code(const std::string& code, std::int64_t key,
                         std::vector<std::string>& names) override {
    const std::string sql = "SELECT CompanyName FROM Customer WHERE AccountingCoding=? AND " +
                            row_key + "<>CAST(? AS INTEGER)";
    Statement found = prepare_bound(db, sql.c_str(), {code, std::to_string(key)}, failure);
    if (!found) return false;
    int code_stepped = SQLITE_OK;
    while (step(found, code_stepped) && code_stepped == SQLITE_ROW)
      names.push_back(column_text(found.get(), 0));
    return code_stepped == SQLITE_DONE;
  }
  bool read(const std::string& code, std::optional<TenantDetails>& found) override {
    found.reset();
    Statement row = prepare_bound(db, register_tables::details_select(false).c_str(), {code}, failure);
    int stepped = SQLITE_OK;
    if (!row || !step(row, stepped)) return false;
    if (stepped == SQLITE_ROW) found = read_details_row(row.get());
    return true;
  }
  bool changed(const std::string& sql, const std::vector<Text>& values, bool& held) override {
    failure = run_bound(db, sql.c_str(), values);
    held = sqlite3_changes(db) > 0;
    return failure.code == SQLITE_OK;
  }
};

std::vector<Text> row_texts(sqlite3_stmt* statement) {
  std::vector<Text> values;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) values.emplace_back(column_text(statement, i));
  return values;
}

// The index values' and revisions' steps on a connection inside its write
// transaction.
struct SqliteIndexationSteps : IndexationSteps {
  sqlite3* db = nullptr;
  StatementResult failure;
  bool read_value(IndexSeries series, const IndexQuarter& quarter, std::optional<IndexValue>& kept) override {
    kept.reset();
    const std::string sql = register_tables::index_values().select_all() + " WHERE Series=? AND Quarter=?";
    Statement row = prepare_bound(db, sql.c_str(), {std::string(index_series_name(series)), quarter.label()}, failure);
    if (!row) return false;
    const int code = sqlite3_step(row.get());
    lock_wait::settled(code);
    if (code == SQLITE_ROW) {
      IndexValue value;
      if (register_tables::index_value_of(row_texts(row.get()), value)) kept = value;
      return true;
    }
    if (code == SQLITE_DONE) return true;
    failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
    return false;
  }
  bool insert_value(const IndexValue& value) override {
    failure = run_bound(db, register_tables::index_values().sqlite_insert().c_str(),
                        register_tables::index_value_values(value));
    return failure.code == SQLITE_OK;
  }
  bool set_published(const IndexValue& value) override {
    failure = run_bound(db, "UPDATE IndexValue SET Published=? WHERE Series=? AND Quarter=?",
                        {value.published->iso(), std::string(index_series_name(value.series)), value.quarter.label()});
    return failure.code == SQLITE_OK;
  }
  bool revisions_of(const std::string& tenant, int year, std::vector<RevisionEntry>& entries) override {
    entries.clear();
    const std::string sql =
        register_tables::rent_revisions().select_all() + " WHERE TenantKey=? AND Year=? ORDER BY Entry";
    Statement rows = prepare_bound(db, sql.c_str(), {tenant, std::to_string(year)}, failure);
    if (!rows) return false;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
      RevisionEntry entry;
      register_tables::revision_of(row_texts(rows.get()), entry);
      entries.push_back(entry);
    }
    lock_wait::settled(code);
    if (code == SQLITE_DONE) return true;
    failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
    return false;
  }
  bool insert_revision(const RevisionEntry& entry, int entry_number) override {
    failure = run_bound(db, register_tables::rent_revisions().sqlite_insert().c_str(),
                        register_tables::revision_values(entry, entry_number));
    return failure.code == SQLITE_OK;
  }
};

}  // namespace

SqliteRegister::SqliteRegister(const Text& path) {
  // No path is the start-up's case of a tenant.conf without FILE_TENANT:
  // the text's guard says so, then every opening.
  const char* pathDB = text_or_null(path);
  g_return_if_fail(pathDB != NULL);
  file_path = std::string(pathDB);
}

SqliteRegister::~SqliteRegister() {
  if (poll_source) g_source_remove(poll_source);
  if (soon_source) g_source_remove(soon_source);
  if (settle_source) g_source_remove(settle_source);
  stop_following();
}

std::string SqliteRegister::description() const {
  return displayable(file_path);
}

std::optional<std::string> SqliteRegister::read_only_reason() const {
  if (customers.read_only()) return customers.read_only();
  return schema_refusal;
}

RegisterResult SqliteRegister::check_schema(bool tables) {
  const FileSeen now = file_now();
  if (!now.present) return RegisterResult{};  // opening it says what is missing
  if (now == schema_seen && schema_version >= 0 && (schema_version != 0 || !tables))
    return RegisterResult{};
  const Text path = file_path;
  if (!path || !names_a_file(*path)) return RegisterResult{};
  // Opening a FIFO or a device would hold the window: opening it says what
  // they are.
  GStatBuf info;
  if (g_stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return RegisterResult{};
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path->c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  if (code != SQLITE_OK) {
    // Read-only media: the version is still read, and nothing migrated.
    sqlite3_close_v2(raw);
    raw = nullptr;
    code = sqlite3_open_v2(path->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  }
  Connection db(raw);
  if (code != SQLITE_OK) return RegisterResult{};
  lock_wait::install(raw);
  int version = 0;
  std::string error;
  if (!FileSchema::read_version(raw, version, code, error)) return RegisterResult{};
  schema_seen = now;
  schema_version = version;
  schema_refusal.reset();
  if (!FileSchema::known(version)) {
    schema_refusal = FileSchema::unknown_reason(version);
    return RegisterResult{};
  }
  if (version == FileSchema::kVersion || (version == 0 && !tables)) return RegisterResult{};
  std::string copy;
  const RegisterResult migrated = FileSchema::migrate(raw, *path, version, copy);
  if (!migrated.done()) {
    // Looked at again next time: a lock is released, a disk freed.
    schema_version = -1;
    return migrated;
  }
  if (!copy.empty()) copy_made = copy;
  schema_seen = file_now();
  schema_version = FileSchema::kVersion;
  return RegisterResult{};
}

void SqliteRegister::look_at_schema() {
  // The old form stays readable: a failed migration is said, and tried
  // again at the next read.
  const RegisterResult checked = check_schema(false);
  if (!checked.done()) g_print("Erreur %s\n", checked.reason.c_str());
}

RegisterResult SqliteRegister::schema_for_write(bool tables) {
  if (RegisterResult checked = check_schema(tables); !checked.done()) return checked;
  if (schema_refusal) return RegisterResult::with(RegisterOutcome::refused, *schema_refusal);
  return RegisterResult{};
}

int SqliteRegister::file_exists() const {
  if (!file_path) return 0;
  return g_file_test(file_path->c_str(), G_FILE_TEST_EXISTS) ? 1 : 0;
}

int SqliteRegister::create() {
  StatementResult failure;
  if (!open_register_file(file_path, true, register_traces::kCreateOpenFailed, database, failure)) {
    database.reset();
    failed_with(failure);
    return -1;
  }
  database_seen = file_now();
  failure = run_bound(database.get(), SqliteTenantTable::create_statement().c_str(), {});
  failed_with(failure);
  if (failure.code != SQLITE_OK) {
    register_traces::create_failed(failure.error.value_or(""));
    return -1;
  }
  return 0;
}

std::string SqliteRegister::failure_reason() const {
  return plain_reason(error_code, error_message, file_path);
}

void SqliteRegister::failed_with(const StatementResult& failure) {
  error_code = failure.code;
  error_message = failure.error;
}

RegisterResult SqliteRegister::store_failure() const {
  RegisterOutcome outcome = outcome_of(error_code);
  if (outcome == RegisterOutcome::done) outcome = RegisterOutcome::failed;
  return RegisterResult::with(outcome, failure_reason());
}

bool SqliteRegister::open_database(const char* open_format) {
  // Another file under the register's name (moved, replaced, restored from
  // a backup) is another register: the connection follows the name.
  const FileSeen now = file_now();
  if (database && now == database_seen) return true;
  database.reset();
  StatementResult failure;
  if (!open_register_file(file_path, false, open_format, database, failure)) {
    database.reset();
    failed_with(failure);
    return false;
  }
  database_seen = now;
  return true;
}

RegisterResult SqliteRegister::read_rows(bool overview, std::vector<TenantRow>& rows) {
  look_at_schema();
  if (!open_database(register_traces::kOpenFailed)) return store_failure();
  ReadTimeLimit limit;
  StatementResult failure;
  if (!customers.read_all(database.get(), overview, rows, failure)) {
    failed_with(failure);
    register_traces::statement_failed(failure.error.value_or(""));
    return store_failure();
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_tenants(std::vector<TenantRow>& rows) {
  return read_rows(false, rows);
}

RegisterResult SqliteRegister::read_overview(std::vector<TenantRow>& rows) {
  return read_rows(true, rows);
}

TenantRegister::OverviewReader SqliteRegister::overview_reader() const {
  if (!file_path) return {};
  return [path = *file_path](const OverviewSink& each) {
    Connection db;
    StatementResult failure;
    auto failed = [&path](const StatementResult& why) {
      return RegisterResult::with(outcome_of(why.code) == RegisterOutcome::done
                                      ? RegisterOutcome::failed
                                      : outcome_of(why.code),
                                  plain_reason(why.code, why.error, path));
    };
    if (!open_register_reader(path, db, failure)) return failed(failure);
    ReadTimeLimit limit;
    // One read transaction: the rows of one moment.
    if (StatementResult begun = run_bound(db.get(), "BEGIN", {}); begun.code != SQLITE_OK)
      return failed(begun);
    SqliteTenantTable table;
    const bool read = table.read_each(db.get(), true, each, failure);
    run_bound(db.get(), "COMMIT", {});
    if (!read && failure.code != SQLITE_OK) return failed(failure);
    return RegisterResult{};
  };
}

RegisterResult SqliteRegister::read_tenant(std::int64_t key, std::optional<TenantRow>& row) {
  if (!open_database(register_traces::kOpenFailed)) return store_failure();
  ReadTimeLimit limit;
  StatementResult failure;
  std::optional<TenantRow> found;
  if (!customers.read_one(database.get(), key, found, failure)) {
    failed_with(failure);
    return store_failure();
  }
  row = std::move(found);
  return RegisterResult{};
}

class SqliteRegister::TenantWrites : public TenantSteps {
 public:
  explicit TenantWrites(SqliteRegister& owner) : self(owner) {}

  // Runs in the transaction of an edit after it, or of a deletion before
  // it: false when it failed (`failure` says why), `held` false for a
  // conflict.
  std::function<bool(sqlite3*, bool& held)> also;

  bool ready(const char* open_format) override {
    if (!self.open_database(open_format)) {
      failure = Failure{self.store_failure(), without_plain_mark(self.error_message), true};
      return false;
    }
    StatementResult examined;
    if (!self.customers.examine(db(), examined)) return failed(examined);
    return true;
  }
  std::optional<std::string> read_only() override { return self.read_only_reason(); }
  std::string key_name() override { return self.customers.key_name(); }
  std::string placeholder(std::size_t) override { return "?"; }

  bool insert(const std::vector<Text>& values, std::int64_t& key) override {
    const StatementResult inserted =
        run_bound(db(), SqliteTenantTable::insert_statement().c_str(), values);
    if (inserted.code != SQLITE_OK) return failed(inserted);
    key = sqlite3_last_insert_rowid(db());
    return true;
  }

  bool update(const RowIdentity& row, const std::string& assignments,
              const std::vector<Text>& values, bool& held, std::string& version) override {
    return unchanged_then(row, held, [&] {
      if (!assignments.empty() &&
          !on_row("UPDATE Customer SET " + assignments + " WHERE " + key_name() + "=?;", values,
                  row.key))
        return false;
      if (also) {
        if (!also(db(), held)) return false;
        if (!held) return true;
      }
      // What the row holds now, the next edit's starting point.
      std::optional<std::string> now;
      StatementResult read;
      if (!self.customers.version_of(db(), row.key, now, read)) return failed(read);
      version = now.value_or("");
      return true;
    });
  }

  bool remove(const RowIdentity& row, bool& held) override {
    return unchanged_then(row, held, [&] {
      if (also) {
        if (!also(db(), held)) return false;
        if (!held) return true;
      }
      return on_row("DELETE FROM Customer WHERE " + key_name() + "=?;", {}, row.key);
    });
  }

  bool failed(const StatementResult& result) {
    self.failed_with(result);
    failure = Failure{self.store_failure(), without_plain_mark(result.error), false};
    return false;
  }

 private:
  sqlite3* db() const { return self.database.get(); }

  // Runs `sql`, whose last parameter is the row id, on row `key`.
  bool on_row(const std::string& sql, std::vector<Text> values, std::int64_t key) {
    values.emplace_back();
    StatementResult result;
    Statement statement = prepare_bound(db(), sql.c_str(), values, result);
    if (!statement) return failed(result);
    sqlite3_bind_int64(statement.get(), sqlite3_bind_parameter_count(statement.get()), key);
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    lock_wait::settled(code);
    if (code != SQLITE_DONE) return failed(StatementResult{code, std::string(sqlite3_errmsg(db()))});
    return true;
  }

  // In one IMMEDIATE transaction: `write` if `row` still holds its
  // version, and the commit.
  bool unchanged_then(const RowIdentity& row, bool& held, const std::function<bool()>& write) {
    held = false;
    WriteTransaction transaction(db());
    if (transaction.begun().code != SQLITE_OK) return failed(transaction.begun());
    StatementResult examined;
    if (!self.customers.examine(db(), examined)) return failed(examined);
    if (auto refusal = self.customers.read_only())
      return failed(StatementResult{SQLITE_READONLY, plain_message(*refusal)});
    std::optional<std::string> now;
    StatementResult read;
    if (!self.customers.version_of(db(), row.key, now, read)) return failed(read);
    if (!now || *now != row.version) return true;
    held = true;
    if (!write()) return false;
    if (!held) return true;
    const StatementResult committed = transaction.commit();
    if (committed.code != SQLITE_OK) {
      held = false;
      return failed(committed);
    }
    return true;
  }

  SqliteRegister& self;
};

RegisterResult SqliteRegister::add_tenant(const CustomerDataCustomer& record) {
  if (RegisterResult schema = schema_for_write(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  TenantWrites steps(*this);
  std::int64_t key = 0;
  const RegisterResult added = add_tenant_row(steps, record, key);
  if (!added.done()) return added;
  RegisterChange change;
  change.keys.push_back(key);
  announce(change, before);
  return added;
}

RegisterResult SqliteRegister::update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                                             const CustomerDataCustomer& edited) {
  // A version this program does not know is refused by the rule, as
  // every read-only register is.
  if (RegisterResult schema = check_schema(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  TenantWrites steps(*this);
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  if (written.done() || written.outcome == RegisterOutcome::conflict) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  return written;
}

RegisterResult SqliteRegister::delete_tenant(const RowIdentity& row, const Text& shown_name) {
  if (RegisterResult schema = check_schema(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  TenantWrites steps(*this);
  // The tenant's billing details go with it, unless another tenant still
  // has its code.
  steps.also = [&](sqlite3* db, bool&) {
    int code = SQLITE_OK;
    if (!table_exists(db, register_tables::tenant_details().name, code))
      return code == SQLITE_OK || steps.failed(StatementResult{code, std::string(sqlite3_errmsg(db))});
    const std::string key = customers.key_name();
    const std::string sql =
        "DELETE FROM TenantDetails WHERE AccountingCoding IN (SELECT AccountingCoding FROM Customer "
        "WHERE " + key + "=CAST(?1 AS INTEGER)) AND NOT EXISTS (SELECT 1 FROM Customer c WHERE "
        "c.AccountingCoding=TenantDetails.AccountingCoding AND c." + key + "<>CAST(?1 AS INTEGER))";
    const StatementResult removed = run_bound(db, sql.c_str(), {std::to_string(row.key)});
    return removed.code == SQLITE_OK || steps.failed(removed);
  };
  const RegisterResult deleted = delete_tenant_row(steps, row, shown_name);
  if (deleted.done() || deleted.outcome == RegisterOutcome::conflict) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  return deleted;
}

RegisterResult SqliteRegister::update_tenant_and_details(
    RowIdentity& row, const CustomerDataCustomer& shown, const CustomerDataCustomer& edited,
    const std::optional<TenantDetails>& shown_details, TenantDetails& edited_details) {
  if (auto alone = edit_without_details(*this, row, shown, edited, shown_details, edited_details))
    return *alone;
  if (RegisterResult schema = schema_for_write(true); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  DetailsWrite details;
  SqliteDetailsSteps details_steps;
  TenantWrites steps(*this);
  steps.also = [&](sqlite3* db, bool& held) {
    details_steps.db = db;
    details_steps.row_key = customers.key_name();
    details = write_tenant_details(details_steps, row.key, shown.AccountingCoding.value_or(""),
                                   shown_details, edited_details);
    if (const auto goes_on = tenant_write_goes_on(details, held, steps.failure)) return *goes_on;
    return steps.failed(details_steps.failure);
  };
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  if (written.done() || written.outcome == RegisterOutcome::conflict) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  if (written.done()) {
    if (details.stored)
      edited_details = *details.stored;
    else
      edited_details = TenantDetails{};
    edited_details.accounting_code = edited.AccountingCoding.value_or("");
  }
  return written;
}

RegisterResult SqliteRegister::read_details(const std::string& code,
                                            std::optional<TenantDetails>& details) {
  details.reset();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int found = SQLITE_OK;
  if (!table_exists(db, register_tables::tenant_details().name, found))
    return found == SQLITE_OK ? RegisterResult{} : failure_of(db, found, path);
  SqliteDetailsSteps steps;
  steps.db = db;
  if (!steps.read(code, details)) return failure_of(db, steps.failure.code, path);
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_every_details(std::vector<TenantDetails>& all) {
  all.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int code = SQLITE_OK;
  if (!table_exists(db, register_tables::tenant_details().name, code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  StatementResult result;
  Statement statement =
      prepare_bound(db, register_tables::tenant_details().select_all().c_str(), {}, result);
  if (!statement) return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
    all.push_back(read_details_row(statement.get()));
  lock_wait::settled(code);
  if (code != SQLITE_DONE) {
    all.clear();
    return failure_of(db, code, path);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::connect(sqlite3*& db, Use use) {
  db = nullptr;
  if (use == Use::write) {
    if (RegisterResult schema = schema_for_write(true); !schema.done()) return schema;
  } else if (use == Use::read) {
    check_schema(false);
  }
  if (!open_database(register_traces::kOpenFailed)) return store_failure();
  db = database.get();
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_company(CompanyFields& fields, bool& exists) {
  fields.clear();
  exists = false;
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int code = SQLITE_OK;
  if (!table_exists(db, "Company", code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  StatementResult result;
  Statement statement = prepare_bound(db, "SELECT Field, Value FROM Company", {}, result);
  if (!statement) return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
    fields[column_text(statement.get(), 0)] = column_text(statement.get(), 1);
  lock_wait::settled(code);
  if (code != SQLITE_DONE) return failure_of(db, code, path);
  exists = !fields.empty();
  return RegisterResult{};
}

RegisterResult SqliteRegister::write_company(const CompanyFields& shown,
                                             const CompanyFields& edited) {
  const BeforeWrite before_saving = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = file_path;
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK)
    return RegisterResult::with(outcome_of(transaction.begun().code),
                                plain_reason(transaction.begun().code, transaction.begun().error, path));
  // Another desk or window may have saved a field since it was shown: the
  // IMMEDIATE transaction keeps it from doing so between look and write.
  struct Steps : CompanySteps {
    sqlite3* db = nullptr;
    StatementResult failure;
    bool write_if_unchanged(const CompanyChange& change, bool& held) override {
      Statement current = prepare_bound(db, "SELECT Value FROM Company WHERE Field=?",
                                        {change.field}, failure);
      if (!current) return false;
      int code = sqlite3_step(current.get());
      lock_wait::settled(code);
      if (code != SQLITE_ROW && code != SQLITE_DONE) {
        failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
        return false;
      }
      const Text now = code == SQLITE_ROW ? Text(column_text(current.get(), 0)) : Text();
      current.reset();
      held = now == change.before;
      if (!held) return true;
      failure = change.after
                    ? run_bound(db, "INSERT OR REPLACE INTO Company (Field, Value) VALUES (?, ?)",
                                {change.field, change.after})
                    : run_bound(db, "DELETE FROM Company WHERE Field=?", {change.field});
      return failure.code == SQLITE_OK;
    }
  } steps;
  steps.db = db;
  switch (write_company_changes(steps, company_changes(shown, edited))) {
    case CompanyWriteEnd::done:
      break;
    case CompanyWriteEnd::conflict:
      return RegisterResult::with(RegisterOutcome::conflict, register_wording::kCompanyConflict);
    case CompanyWriteEnd::engine_failed:
      return RegisterResult::with(outcome_of(steps.failure.code),
                                  plain_reason(steps.failure.code, steps.failure.error, path));
  }
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(committed.code), plain_reason(committed.code, committed.error, path));
  RegisterChange change;
  change.company = true;
  announce(change, before_saving);
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_journal(int year, std::vector<JournalEntry>& entries) {
  return read_journal_where(" WHERE Year=? ORDER BY Sequence", {std::to_string(year)}, entries);
}

RegisterResult SqliteRegister::read_journal_period(int period_year, int period_month,
                                                   std::vector<JournalEntry>& entries) {
  return read_journal_where(" WHERE PeriodYear=? AND PeriodMonth=? ORDER BY Year, Sequence",
                            {std::to_string(period_year), std::to_string(period_month)}, entries);
}

RegisterResult SqliteRegister::read_whole_journal(std::vector<JournalEntry>& entries) {
  return read_journal_where(" ORDER BY Year, Sequence", {}, entries);
}

RegisterResult SqliteRegister::read_account_journal(std::vector<JournalEntry>& entries) {
  return read_journal_where(" ORDER BY Year, Sequence", {}, entries, register_tables::account_journal_select());
}

RegisterResult SqliteRegister::read_account_journal_after(const std::map<int, int>& read_to, std::size_t limit,
                                                          std::vector<JournalEntry>& entries) {
  std::vector<Text> values;
  const std::string condition = register_tables::journal_after(read_to, limit, false, values);
  return read_journal_where(condition.c_str(), values, entries, register_tables::account_journal_select());
}

RegisterResult SqliteRegister::read_journal_where(const char* condition,
                                                  const std::vector<std::optional<std::string>>& values,
                                                  std::vector<JournalEntry>& entries, const std::string& select) {
  entries.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int code = SQLITE_OK;
  if (!table_exists(db, "Invoice", code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  const std::string sql = (select.empty() ? register_tables::journal().select_all() : select) + condition;
  StatementResult result;
  Statement statement = prepare_bound(db, sql.c_str(), values, result);
  if (!statement) return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) entries.push_back(read_entry(statement.get()));
  lock_wait::settled(code);
  if (code != SQLITE_DONE) {
    entries.clear();
    return failure_of(db, code, path);
  }
  return RegisterResult{};
}

namespace {

struct SqliteIssuingSteps : IssuingSteps {
  sqlite3* db = nullptr;
  StatementResult failure;
  bool step(Statement& statement, int& code) {
    code = sqlite3_step(statement.get());
    lock_wait::settled(code);
    if (code == SQLITE_ROW || code == SQLITE_DONE) return true;
    failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
    return false;
  }
  // The transaction holds the write lock: what this issue read of the
  // journal stays true but for its own inserts, which are kept here too,
  // so that each invoice of a month is looked up in memory, not by a scan
  // of the period's invoices.
  struct Period {
    std::vector<JournalEntry> entries;  // in (Year, Sequence) order
    std::map<std::string, std::vector<std::size_t>> by_key, by_code;
  };
  std::map<std::pair<int, int>, Period> periods;
  std::optional<std::set<std::string>> cancelled;  // invoices a full credit note gives back
  std::map<int, int> last_sequence;
  std::optional<std::string> latest_date;

  static void index(Period& period, std::size_t at) {
    const JournalEntry& entry = period.entries[at];
    period.by_key[entry.tenant_key].push_back(at);
    if (!entry.accounting_code.empty()) period.by_code[entry.accounting_code].push_back(at);
  }
  bool load_period(int year, int month, Period*& period) {
    auto known = periods.find({year, month});
    if (known == periods.end()) {
      Statement all = prepare_bound(db,
                                    (register_tables::journal().select_all() +
                                     " WHERE PeriodYear=? AND PeriodMonth=? ORDER BY Year, Sequence")
                                        .c_str(),
                                    {std::to_string(year), std::to_string(month)}, failure);
      if (!all) return false;
      Period read;
      int code = SQLITE_OK;
      while (step(all, code) && code == SQLITE_ROW) read.entries.push_back(read_entry(all.get()));
      if (code != SQLITE_DONE) return false;
      for (std::size_t at = 0; at < read.entries.size(); ++at) index(read, at);
      known = periods.emplace(std::make_pair(year, month), std::move(read)).first;
    }
    period = &known->second;
    return true;
  }
  bool load_cancelled() {
    if (cancelled) return true;
    Statement notes = prepare_bound(db, "SELECT CreditedNumber FROM Invoice WHERE CreditedNumber<>'' AND FirstDay<>''",
                                    {}, failure);
    if (!notes) return false;
    std::set<std::string> numbers;
    int code = SQLITE_OK;
    while (step(notes, code) && code == SQLITE_ROW) numbers.insert(column_text(notes.get(), 0));
    if (code != SQLITE_DONE) return false;
    cancelled = std::move(numbers);
    return true;
  }
  // As register_tables::issued_for_account finds it: an invoice, not given
  // back by a full credit note, of the same first day when both have one;
  // the account's own before one under its code, then the oldest.
  bool issued_for(const JournalRequest& request, std::optional<JournalEntry>& found) override {
    Period* period = nullptr;
    if (!load_period(request.period_year, request.period_month, period) || !load_cancelled()) return false;
    const auto first_of = [&](const std::map<std::string, std::vector<std::size_t>>& by,
                              const std::string& text) -> const JournalEntry* {
      const auto list = by.find(text);
      if (list == by.end()) return nullptr;
      for (std::size_t at : list->second) {
        const JournalEntry& entry = period->entries[at];
        if (!entry.credited_number.empty() || cancelled->count(entry.number)) continue;
        if (!entry.first_day.empty() && !request.first_day.empty() && entry.first_day != request.first_day)
          continue;
        return &entry;
      }
      return nullptr;
    };
    const JournalEntry* entry = first_of(period->by_key, request.tenant_key);
    if (!entry && !request.accounting_code.empty()) entry = first_of(period->by_code, request.accounting_code);
    if (entry) found = *entry;
    return true;
  }
  bool last_issued(int year, int& sequence, std::string& date) override {
    if (!last_sequence.count(year) || !latest_date) {
      Statement last = prepare_bound(
          db,
          "SELECT coalesce((SELECT max(Sequence) FROM Invoice WHERE Year=?), 0), "
          "coalesce((SELECT max(IssueDate) FROM Invoice), '')",
          {std::to_string(year)}, failure);
      int code = SQLITE_OK;
      if (!last || !step(last, code)) return false;
      last_sequence[year] = sqlite3_column_int(last.get(), 0);
      latest_date = column_text(last.get(), 1);
    }
    sequence = last_sequence[year];
    date = *latest_date;
    return true;
  }
  // Every entry's days and amounts, read once for the whole issue: an
  // account's entries are asked for at each invoice.
  std::optional<std::vector<JournalEntry>> days;
  std::map<std::string, std::vector<std::size_t>> days_by_key, days_by_code;
  void index_days(std::size_t at) {
    const JournalEntry& entry = (*days)[at];
    days_by_key[entry.tenant_key].push_back(at);
    if (!entry.accounting_code.empty()) days_by_code[entry.accounting_code].push_back(at);
  }
  bool account_entries(const std::string& tenant_key, const std::string& accounting_code,
                       std::vector<JournalEntry>& entries) override {
    entries.clear();
    if (!days) {
      Statement all = prepare_bound(
          db, (register_tables::days_journal_select() + " ORDER BY Year, Sequence").c_str(), {}, failure);
      if (!all) return false;
      std::vector<JournalEntry> read;
      int code = SQLITE_OK;
      while (step(all, code) && code == SQLITE_ROW) read.push_back(read_entry(all.get()));
      if (code != SQLITE_DONE) return false;
      days = std::move(read);
      for (std::size_t at = 0; at < days->size(); ++at) index_days(at);
    }
    // Its key's entries, or its code's, once each, in (Year, Sequence) order.
    std::vector<std::size_t> places;
    if (auto found = days_by_key.find(tenant_key); found != days_by_key.end()) places = found->second;
    if (!accounting_code.empty())
      if (auto found = days_by_code.find(accounting_code); found != days_by_code.end())
        places.insert(places.end(), found->second.begin(), found->second.end());
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (std::size_t at : places) entries.push_back((*days)[at]);
    return true;
  }
  bool insert(const JournalEntry& entry) override {
    const std::string sql = register_tables::journal().sqlite_insert();
    failure = run_bound(db, sql.c_str(), register_tables::journal_values(entry));
    if (failure.code != SQLITE_OK) return false;
    if (auto year = last_sequence.find(entry.year); year != last_sequence.end())
      year->second = std::max(year->second, entry.sequence);
    if (latest_date) latest_date = std::max(*latest_date, entry.issue_date);
    if (cancelled && !entry.credited_number.empty() && !entry.first_day.empty())
      cancelled->insert(entry.credited_number);
    if (auto known = periods.find({entry.period_year, entry.period_month}); known != periods.end()) {
      known->second.entries.push_back(entry);
      index(known->second, known->second.entries.size() - 1);
    }
    if (days) {
      days->push_back(entry);
      index_days(days->size() - 1);
    }
    return true;
  }
};

}  // namespace

RegisterResult SqliteRegister::issue_invoices(int issue_year,
                                              const std::vector<JournalRequest>& requests,
                                              std::vector<JournalEntry>& issued) {
  issued.clear();
  std::vector<JournalEntry> made;
  RegisterResult result = number_in_transaction([&](IssuingSteps& steps) {
    return number_invoices(steps, issue_year, requests, made);
  });
  if (result.done()) issued = std::move(made);
  return result;
}

RegisterResult SqliteRegister::issue_credit_note(int issue_year, const JournalRequest& request,
                                                 JournalEntry& issued) {
  issued = JournalEntry{};
  JournalEntry made;
  RegisterResult result = number_in_transaction([&](IssuingSteps& steps) {
    return number_credit_note(steps, issue_year, request, made);
  });
  if (result.done()) issued = std::move(made);
  return result;
}

RegisterResult SqliteRegister::number_in_transaction(
    const std::function<Numbering(IssuingSteps&)>& numbering_rule) {
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = file_path;
  auto statement_failure = [&](const StatementResult& result) {
    return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  };
  // IMMEDIATE: no other program numbers invoices between our look at the
  // last number and our insert.
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK) return statement_failure(transaction.begun());
  SqliteIssuingSteps steps;
  steps.db = db;
  const Numbering numbering = numbering_rule(steps);
  if (numbering.end == Numbering::End::engine_failed) return statement_failure(steps.failure);
  if (numbering.end == Numbering::End::refused)
    return RegisterResult::with(RegisterOutcome::refused, numbering.refusal);
  const bool added = numbering.added;
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK) return statement_failure(committed);
  if (added) {
    RegisterChange change;
    change.journal = true;
    announce(change, before);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_reminders(std::vector<SentReminder>& sent) {
  sent.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  const RegisterTable& table = register_tables::reminders();
  int code = SQLITE_OK;
  if (!table_exists(db, table.name, code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  const std::string sql = table.select_all() + " ORDER BY InvoiceNumber, SentDate";
  StatementResult result;
  Statement statement = prepare_bound(db, sql.c_str(), {}, result);
  if (!statement) return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    // A day another program wrote that is no day is left out, not guessed.
    if (auto date = CalendarDate::from_iso(column_text(statement.get(), 1)))
      sent.push_back(SentReminder{column_text(statement.get(), 0), *date});
  }
  lock_wait::settled(code);
  if (code != SQLITE_DONE) {
    sent.clear();
    return failure_of(db, code, path);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_rows(const RegisterTable& table, const char* condition,
                                         std::vector<std::vector<Text>>& rows) {
  rows.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int code = SQLITE_OK;
  if (!table_exists(db, table.name, code)) return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  const std::string sql = table.select_all() + condition;
  StatementResult result;
  Statement statement = prepare_bound(db, sql.c_str(), {}, result);
  if (!statement) return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) rows.push_back(row_texts(statement.get()));
  lock_wait::settled(code);
  if (code != SQLITE_DONE) {
    rows.clear();
    return failure_of(db, code, path);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::record_reminder(const SentReminder& reminder) {
  return record_reminders({reminder});
}

RegisterResult SqliteRegister::record_reminders(const std::vector<SentReminder>& reminders) {
  if (reminders.empty()) return RegisterResult{};
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = file_path;
  WriteTransaction transaction(db);
  StatementResult ran = transaction.begun();
  bool added = false;
  const std::string insert = register_tables::reminder_insert(false);
  for (std::size_t i = 0; ran.code == SQLITE_OK && i < reminders.size(); ++i) {
    ran = run_bound(db, insert.c_str(), {reminders[i].invoice_number, reminders[i].date.iso()});
    added |= ran.code == SQLITE_OK && sqlite3_changes(db) > 0;
  }
  if (ran.code == SQLITE_OK) ran = transaction.commit();
  if (ran.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(ran.code), plain_reason(ran.code, ran.error, path));
  if (added) {
    RegisterChange change;
    change.accounts = true;
    announce(change, before);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::attach_invoices(const std::vector<JournalEntry>& entries,
                                               const std::string& code) {
  if (entries.empty()) return RegisterResult{};
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = file_path;
  WriteTransaction transaction(db);
  StatementResult ran = transaction.begun();
  bool kept = true;
  for (const JournalEntry& entry : entries) {
    if (ran.code != SQLITE_OK || !kept) break;
    ran = run_bound(db, register_tables::journal_attach(false).c_str(),
                    {code, entry.number, entry.tenant_key, code});
    kept = ran.code == SQLITE_OK && sqlite3_changes(db) == 1;
  }
  if (ran.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(ran.code), plain_reason(ran.code, ran.error, path));
  if (!kept) return RegisterResult::with(RegisterOutcome::conflict, register_tables::kAttachConflict);
  ran = transaction.commit();
  if (ran.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(ran.code), plain_reason(ran.code, ran.error, path));
  RegisterChange change;
  change.journal = true;
  announce(change, before);
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_index_values(std::vector<IndexValue>& values) {
  values.clear();
  std::vector<std::vector<Text>> rows;
  if (RegisterResult read = read_rows(register_tables::index_values(), " ORDER BY Series, Quarter", rows); !read.done())
    return read;
  for (const auto& row : rows) {
    IndexValue value;
    if (register_tables::index_value_of(row, value)) values.push_back(value);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_revisions(std::vector<RevisionEntry>& entries) {
  entries.clear();
  std::vector<std::vector<Text>> rows;
  if (RegisterResult read = read_rows(register_tables::rent_revisions(), " ORDER BY TenantKey, Year, Entry", rows);
      !read.done())
    return read;
  for (const auto& row : rows) {
    RevisionEntry entry;
    if (register_tables::revision_of(row, entry)) entries.push_back(entry);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::add_index_values(const std::vector<IndexValue>& values) {
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  if (auto reason = read_only_reason()) return RegisterResult::with(RegisterOutcome::refused, *reason);
  const Text path = file_path;
  auto statement_failure = [&](const StatementResult& result) {
    return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  };
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK) return statement_failure(transaction.begun());
  SqliteIndexationSteps steps;
  steps.db = db;
  const IndexationWrite written = add_index_values_with(steps, values);
  if (written.end == IndexationWrite::End::engine_failed) return statement_failure(steps.failure);
  if (written.end == IndexationWrite::End::refused)
    return RegisterResult::with(RegisterOutcome::refused, written.refusal);
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK) return statement_failure(committed);
  if (written.added) {
    RegisterChange change;
    change.indexation = true;
    announce(change, before);
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::apply_revision(RowIdentity& row, const CustomerDataCustomer& shown,
                                              const CustomerDataCustomer& edited, const RevisionEntry& entry) {
  if (RegisterResult schema = schema_for_write(true); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  IndexationWrite recorded;
  SqliteIndexationSteps indexation_steps;
  TenantWrites steps(*this);
  // The history entry in the tenant's own transaction: a revision is the
  // new rent and its record, or neither.
  steps.also = [&](sqlite3* db, bool&) {
    indexation_steps.db = db;
    recorded = record_revision_with(indexation_steps, entry);
    if (const auto goes_on = tenant_write_goes_on(recorded, steps.failure)) return *goes_on;
    return steps.failed(indexation_steps.failure);
  };
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  if (written.done() || written.outcome == RegisterOutcome::conflict) {
    RegisterChange change;
    change.keys.push_back(row.key);
    change.indexation = written.done();
    announce(change, before);
  }
  return written;
}

RegisterResult SqliteRegister::read_payments(std::vector<Payment>& payments,
                                             std::vector<PaymentReversal>& reversals) {
  return read_payments_where(" ORDER BY PaymentDate, Id", {}, payments, reversals);
}

RegisterResult SqliteRegister::read_payments_after(long long last_key, std::size_t limit,
                                                   std::vector<Payment>& payments,
                                                   std::vector<PaymentReversal>& reversals) {
  std::vector<Text> values;
  const std::string condition = register_tables::payments_after(last_key, limit, false, values);
  return read_payments_where(condition, values, payments, reversals);
}

RegisterResult SqliteRegister::read_payments_where(const std::string& condition, const std::vector<Text>& bound,
                                                   std::vector<Payment>& payments,
                                                   std::vector<PaymentReversal>& reversals) {
  payments.clear();
  reversals.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = file_path;
  int code = SQLITE_OK;
  if (!table_exists(db, register_tables::payments().name, code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  // One read transaction: no reversal without its payment.
  if (StatementResult begun = run_bound(db, "BEGIN", {}); begun.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(begun.code), plain_reason(begun.code, begun.error, path));
  auto read_rows = [&](const RegisterTable& table, const std::string& order, const std::vector<Text>& picked,
                       auto&& take) {
    StatementResult result;
    Statement statement = prepare_bound(db, (table.select_all() + order).c_str(), picked, result);
    if (!statement) return result;
    int stepped;
    while ((stepped = sqlite3_step(statement.get())) == SQLITE_ROW) {
      std::vector<Text> values;
      for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
        values.emplace_back(column_text(statement.get(), i));
      take(values);
    }
    lock_wait::settled(stepped);
    if (stepped != SQLITE_DONE) return StatementResult{stepped, std::string(sqlite3_errmsg(db))};
    return StatementResult{};
  };
  StatementResult read = read_rows(register_tables::payments(), condition, bound,
                                   [&](const std::vector<Text>& values) {
                                     Payment payment;
                                     register_tables::payment_of(values, payment);
                                     payments.push_back(std::move(payment));
                                   });
  if (read.code == SQLITE_OK)
    read = read_rows(register_tables::reversals(), " ORDER BY ReversalDate, PaymentId", {},
                     [&](const std::vector<Text>& values) {
                       PaymentReversal reversal;
                       register_tables::reversal_of(values, reversal);
                       reversals.push_back(std::move(reversal));
                     });
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (read.code != SQLITE_OK) {
    payments.clear();
    reversals.clear();
    return RegisterResult::with(outcome_of(read.code), plain_reason(read.code, read.error, path));
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::write_account(const std::function<PaymentWrite(PaymentSteps&)>& write) {
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = file_path;
  auto statement_failure = [&](const StatementResult& result) {
    return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  };
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK) return statement_failure(transaction.begun());
  struct Steps : PaymentSteps {
    Steps() : PaymentSteps(false) {}
    sqlite3* db = nullptr;
    StatementResult failure;
    bool number(const std::string& sql, const std::vector<Text>& values,
                std::optional<long long>& found) override {
      found.reset();
      Statement statement = prepare_bound(db, sql.c_str(), values, failure);
      if (!statement) return false;
      const int code = sqlite3_step(statement.get());
      lock_wait::settled(code);
      if (code == SQLITE_ROW) found = sqlite3_column_int64(statement.get(), 0);
      if (code == SQLITE_ROW || code == SQLITE_DONE) return true;
      failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
      return false;
    }
    bool run(const std::string& sql, const std::vector<Text>& values) override {
      failure = run_bound(db, sql.c_str(), values);
      return failure.code == SQLITE_OK;
    }
  } steps;
  steps.db = db;
  const PaymentWrite written = write(steps);
  if (written.end == PaymentWrite::End::engine_failed) return statement_failure(steps.failure);
  if (written.end == PaymentWrite::End::refused)
    return RegisterResult::with(RegisterOutcome::refused, written.refusal);
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK) return statement_failure(committed);
  RegisterChange change;
  change.accounts = true;
  announce(change, before);
  return RegisterResult{};
}

RegisterResult SqliteRegister::record_payment(Payment& payment) {
  Payment written = payment;
  const RegisterResult result =
      write_account([&](PaymentSteps& steps) { return write_payment(steps, written); });
  // The key only once committed.
  if (result.done()) payment.id = written.id;
  return result;
}

RegisterResult SqliteRegister::record_reversal(const PaymentReversal& reversal) {
  return write_account([&](PaymentSteps& steps) { return write_reversal(steps, reversal); });
}

RegisterResult SqliteRegister::read_imported_lines(std::vector<ImportedLine>& lines) {
  lines.clear();
  std::vector<std::vector<Text>> rows;
  if (RegisterResult read = read_rows(register_tables::imported_lines(), " ORDER BY LineKey", rows); !read.done())
    return read;
  for (const auto& row : rows) {
    ImportedLine line;
    if (register_tables::imported_line_of(row, line)) lines.push_back(std::move(line));
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_statement_columns(int account, std::optional<CsvColumns>& columns) {
  columns.reset();
  std::vector<std::vector<Text>> rows;
  if (RegisterResult read = read_rows(register_tables::statement_columns(), "", rows); !read.done()) return read;
  for (const auto& row : rows) {
    int kept_for = 0;
    CsvColumns kept;
    if (register_tables::statement_columns_of(row, kept_for, kept) && kept_for == account) columns = kept;
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::write_statement_columns(int account, const CsvColumns& columns) {
  const BeforeWrite before = before_write();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  if (auto reason = read_only_reason()) return RegisterResult::with(RegisterOutcome::refused, *reason);
  const Text path = file_path;
  WriteTransaction transaction(db);
  StatementResult ran = transaction.begun();
  if (ran.code == SQLITE_OK)
    ran = run_bound(db, register_tables::statement_columns_upsert(false).c_str(),
                    register_tables::statement_columns_values(account, columns));
  if (ran.code == SQLITE_OK) ran = transaction.commit();
  if (ran.code != SQLITE_OK)
    return RegisterResult::with(outcome_of(ran.code), plain_reason(ran.code, ran.error, path));
  // Nothing a window shows: our own commit is taken in without a word,
  // unless another program's came meanwhile.
  if (watcher && before.version && before.version == seen_version && lock_wait::waits() == before.lock_waits)
    if (auto version = data_version()) seen_version = version;
  return RegisterResult{};
}

RegisterResult SqliteRegister::record_statement(std::vector<StatementImport>& imports) {
  std::vector<StatementImport> written = imports;
  const RegisterResult result = write_account([&](PaymentSteps& steps) { return write_statement(steps, written); });
  // The payments' keys only once committed.
  if (result.done()) imports = std::move(written);
  return result;
}

RegisterResult SqliteRegister::read_direct_debits(std::vector<DirectDebit>& debits) {
  debits.clear();
  std::vector<std::vector<Text>> rows;
  if (RegisterResult read = read_rows(register_tables::direct_debits(), " ORDER BY InvoiceNumber, RequestDate, MessageId", rows);
      !read.done())
    return read;
  for (const auto& row : rows) {
    DirectDebit debit;
    if (register_tables::direct_debit_of(row, debit)) debits.push_back(std::move(debit));
  }
  return RegisterResult{};
}

RegisterResult SqliteRegister::record_direct_debits(const std::vector<DirectDebit>& debits) {
  return write_account([&](PaymentSteps& steps) { return write_direct_debits(steps, debits); });
}

RegisterResult SqliteRegister::record_debit_return(const std::string& invoice_number, const CalendarDate& date,
                                                   const std::string& reason,
                                                   const std::optional<PaymentReversal>& reversal) {
  return write_account(
      [&](PaymentSteps& steps) { return write_debit_return(steps, invoice_number, date, reason, reversal); });
}

SqliteRegister::FileSeen SqliteRegister::file_now() const {
  const Text path = file_path;
  return path ? seen_at(*path) : FileSeen{};
}

void SqliteRegister::open_watcher() {
  watcher.reset();
  seen_version.reset();
  seen_file = file_now();
  follow_file();
  const Text path = file_path;
  if (!seen_file.present || !path || !names_a_file(*path)) return;
  GStatBuf info;
  if (g_stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  sqlite3* raw = nullptr;
  // Read-only and without the lock wait: a look must never hold the window.
  if (sqlite3_open_v2(path->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    watcher.reset(raw);
  else
    sqlite3_close_v2(raw);
  seen_version = data_version();
}

std::optional<std::int64_t> SqliteRegister::data_version() {
  if (!watcher) return std::nullopt;
  StatementResult result;
  Statement statement = prepare_bound(watcher.get(), "PRAGMA data_version", {}, result);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(statement.get(), 0);
}

void SqliteRegister::watch() {
  if (poll_source) return;
  poll_source = g_timeout_add_seconds(
      fallback_seconds,
      [](gpointer self) -> gboolean {
        static_cast<SqliteRegister*>(self)->look_for_changes();
        return G_SOURCE_CONTINUE;
      },
      this);
  open_watcher();
}

bool SqliteRegister::look_for_changes() { return look() == Look::changed; }

SqliteRegister::Look SqliteRegister::look() {
  // A write of ours waits for a lock: looking is for after it.
  if (RegisterWait::under_way()) return Look::busy;
  const FileSeen now = file_now();
  if (!(now == seen_file)) {
    // Moved away, replaced, or back: whatever the window shows is stale.
    open_watcher();
    RegisterChange change;
    change.everything = true;
    signal_changed.emit(change);
    return Look::changed;
  }
  const std::optional<std::int64_t> version = data_version();
  if (!version) {
    if (!watcher) open_watcher();
    return Look::busy;  // locked right now: look again next time
  }
  if (seen_version && *version == *seen_version) return Look::unchanged;
  seen_version = version;
  RegisterChange change;
  change.everything = true;
  change.company = true;
  change.journal = true;
  change.accounts = true;
  change.indexation = true;
  signal_changed.emit(change);
  return Look::changed;
}

SqliteRegister::FileSeen SqliteRegister::seen_at(const std::string& path) {
  FileSeen seen;
  GStatBuf info;
  if (g_stat(path.c_str(), &info) == 0) {
    seen.present = true;
    seen.device = info.st_dev;
    seen.inode = info.st_ino;
  }
  return seen;
}

void SqliteRegister::follow_file() {
  std::vector<FolderWatch> wanted;
  const Text path = file_path;
  if (poll_source && path && names_a_file(*path)) {
    auto add = [&wanted](const std::string& file) {
      FolderWatch watch;
      gchar* folder = g_path_get_dirname(file.c_str());
      gchar* name = g_path_get_basename(file.c_str());
      watch.folder = folder;
      watch.name = name;
      g_free(folder);
      g_free(name);
      watch.seen = seen_at(watch.folder);
      for (const FolderWatch& other : wanted)
        if (other.folder == watch.folder && other.name == watch.name) return;
      wanted.push_back(std::move(watch));
    };
    gchar* absolute = g_canonicalize_filename(path->c_str(), nullptr);
    add(absolute);
    g_free(absolute);
    // SQLite writes beside the file a link leads to, under its name.
    char resolved[PATH_MAX];
    if (realpath(path->c_str(), resolved)) add(resolved);
  }
  bool same = wanted.size() == folders.size();
  for (std::size_t i = 0; same && i < wanted.size(); ++i)
    same = wanted[i].folder == folders[i].folder && wanted[i].name == folders[i].name &&
           wanted[i].seen == folders[i].seen;
  if (same) return;
  stop_following();
  for (FolderWatch& watch : wanted) {
    GFile* folder = g_file_new_for_path(watch.folder.c_str());
    watch.monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (!watch.monitor) continue;  // the timer still looks
    // Every write is told at once, not one in 800 ms.
    g_file_monitor_set_rate_limit(watch.monitor, 0);
    g_signal_connect(watch.monitor, "changed", G_CALLBACK(on_folder_event), this);
  }
  folders = std::move(wanted);
}

void SqliteRegister::stop_following() {
  for (FolderWatch& watch : folders)
    if (watch.monitor) {
      g_signal_handlers_disconnect_by_data(watch.monitor, this);
      g_file_monitor_cancel(watch.monitor);
      g_object_unref(watch.monitor);
    }
  folders.clear();
}

void SqliteRegister::on_folder_event(GFileMonitor* monitor, GFile* file, GFile* other,
                                     GFileMonitorEvent, gpointer self) {
  auto* watched = static_cast<SqliteRegister*>(self);
  for (const FolderWatch& watch : watched->folders) {
    if (watch.monitor != monitor) continue;
    for (GFile* named : {file, other}) {
      if (!named) continue;
      gchar* path = g_file_get_path(named);
      gchar* base = g_file_get_basename(named);
      const std::string name = base ? base : "";
      // The folder itself moved or went: the look finds where the file is.
      const bool ours = (path && watch.folder == path) || name == watch.name ||
                        name == watch.name + "-wal" || name == watch.name + "-journal";
      g_free(path);
      g_free(base);
      if (ours) {
        watched->look_soon();
        return;
      }
    }
  }
}

void SqliteRegister::look_soon() {
  // Only scheduled here: the look itself runs from the main loop.
  if (!soon_source)
    soon_source = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<SqliteRegister*>(data);
          self->soon_source = 0;
          self->look();
          return G_SOURCE_REMOVE;
        },
        this);
  if (settle_source) g_source_remove(settle_source);
  settle_tries = 0;
  settle_source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<SqliteRegister*>(data);
        // Held by the writer still: a few more tries, then the timer's.
        if (self->look() == Look::busy && ++self->settle_tries < 20) return G_SOURCE_CONTINUE;
        self->settle_source = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

SqliteRegister::BeforeWrite SqliteRegister::before_write() {
  return BeforeWrite{watcher ? data_version() : std::nullopt, lock_wait::waits()};
}

void SqliteRegister::announce(RegisterChange change, const BeforeWrite& before) {
  // Our own commit moves the watcher's version too: take it in now, so
  // that the next look does not announce it a second time. Another
  // program's commit since the last look, or while we waited for its lock,
  // is taken in with it: what changed is then not only our rows.
  if (watcher) {
    if (!before.version || before.version != seen_version || lock_wait::waits() != before.lock_waits)
      change.everything = change.company = change.journal = change.accounts = change.indexation = true;
    if (auto version = data_version()) seen_version = version;
  }
  signal_changed.emit(change);
}
