#include "register/sqlite_register.h"

#include "billing/display_text.h"
#include "register/company_write.h"
#include "register/file_schema.h"
#include "register/invoice_numbering.h"
#include "register/register_tables.h"
#include "register/register_wording.h"
#include "register/tenant_details_write.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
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

}  // namespace

SqliteRegister::SqliteRegister(const Text& path) {
  // No path is the start-up's case of a tenant.conf without FILE_TENANT: the
  // store says so as the text has it.
  store.set_path_database_customer(text_or_null(path));
}

SqliteRegister::~SqliteRegister() {
  if (poll_source) g_source_remove(poll_source);
  if (soon_source) g_source_remove(soon_source);
  if (settle_source) g_source_remove(settle_source);
  stop_following();
}

std::string SqliteRegister::description() const {
  return displayable(store.get_path_database_customer());
}

std::optional<std::string> SqliteRegister::read_only_reason() const {
  if (store.read_only_reason()) return store.read_only_reason();
  return schema_refusal;
}

RegisterResult SqliteRegister::check_schema(bool tables) {
  const FileSeen now = file_now();
  if (!now.present) return RegisterResult{};  // the store says what is missing
  if (now == schema_seen && schema_version >= 0 && (schema_version != 0 || !tables))
    return RegisterResult{};
  const Text path = store.get_path_database_customer();
  if (!path || !names_a_file(*path)) return RegisterResult{};
  // Opening a FIFO or a device would hold the window: the store says what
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

RegisterResult SqliteRegister::store_failure() const {
  RegisterOutcome outcome = outcome_of(store.error_code);
  if (outcome == RegisterOutcome::done) outcome = RegisterOutcome::failed;
  return RegisterResult::with(outcome, store.failure_reason());
}

RegisterResult SqliteRegister::from_row_write(RowWrite written) const {
  switch (written) {
    case RowWrite::done:
      return RegisterResult{};
    case RowWrite::conflict:
      return RegisterResult::with(RegisterOutcome::conflict, store.failure_reason());
    case RowWrite::failed:
      break;
  }
  return store_failure();
}

RegisterResult SqliteRegister::read_tenants(std::vector<TenantRow>& rows) {
  look_at_schema();
  if (store.select_table_customer() != 0) return store_failure();
  take_rows(rows);
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_overview(std::vector<TenantRow>& rows) {
  look_at_schema();
  if (store.select_overview() != 0) return store_failure();
  take_rows(rows);
  return RegisterResult{};
}

void SqliteRegister::take_rows(std::vector<TenantRow>& rows) {
  const int n = store.get_number_customer();
  rows.clear();
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TenantRow row;
    row.record = std::move(store.list_data_customer[i]);
    if (static_cast<std::size_t>(i) < store.list_row_identity.size() && store.list_row_identity[i])
      row.identity = std::move(*store.list_row_identity[i]);
    rows.push_back(std::move(row));
  }
  // The store's slots were handed over: its list starts afresh next time.
  store.number_customer = 0;
}

RegisterResult SqliteRegister::read_tenant(std::int64_t key, std::optional<TenantRow>& row) {
  TenantRow found;
  const int read = store.read_row(key, found.record, found.identity);
  if (read < 0) return store_failure();
  if (read == 0)
    row.reset();
  else
    row = std::move(found);
  return RegisterResult{};
}

RegisterResult SqliteRegister::add_tenant(const CustomerDataCustomer& record) {
  if (RegisterResult schema = schema_for_write(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  if (auto reason = read_only_reason()) return RegisterResult::with(RegisterOutcome::refused, *reason);
  CustomerDataCustomer::copy(record, store.data_customer);
  if (store.insert_table_customer() != 0) return store_failure();
  RegisterChange change;
  change.keys.push_back(sqlite3_last_insert_rowid(store.database.get()));
  announce(change, before);
  return RegisterResult{};
}

RegisterResult SqliteRegister::update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                                             const CustomerDataCustomer& edited) {
  if (RegisterResult schema = schema_for_write(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  const RowWrite written = store.update_row(row, shown, edited);
  if (written != RowWrite::failed) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  return from_row_write(written);
}

RegisterResult SqliteRegister::delete_tenant(const RowIdentity& row, const Text& shown_name) {
  if (RegisterResult schema = schema_for_write(false); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  // The tenant's billing details go with it, unless another tenant still
  // has its code.
  const RowWrite written = store.delete_row(row, shown_name.value_or("").c_str(), [&] {
    sqlite3* db = store.database.get();
    int code = SQLITE_OK;
    if (!table_exists(db, register_tables::tenant_details().name, code)) {
      if (code == SQLITE_OK) return RowWrite::done;
      store.error_code = code;
      store.error_message = std::string(sqlite3_errmsg(db));
      return RowWrite::failed;
    }
    const std::string key = store.row_key();
    const std::string sql =
        "DELETE FROM TenantDetails WHERE AccountingCoding IN (SELECT AccountingCoding FROM Customer "
        "WHERE " + key + "=CAST(?1 AS INTEGER)) AND NOT EXISTS (SELECT 1 FROM Customer c WHERE "
        "c.AccountingCoding=TenantDetails.AccountingCoding AND c." + key + "<>CAST(?1 AS INTEGER))";
    const StatementResult removed = run_bound(db, sql.c_str(), {std::to_string(row.key)});
    if (removed.code == SQLITE_OK) return RowWrite::done;
    store.error_code = removed.code;
    store.error_message = removed.error;
    return RowWrite::failed;
  });
  if (written != RowWrite::failed) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  return from_row_write(written);
}

RegisterResult SqliteRegister::update_tenant_and_details(
    RowIdentity& row, const CustomerDataCustomer& shown, const CustomerDataCustomer& edited,
    const std::optional<TenantDetails>& shown_details, TenantDetails& edited_details) {
  edited_details.accounting_code = edited.AccountingCoding.value_or("");
  // A register with no details at all stays in the form the text knows.
  if (!shown_details && edited_details.blank()) {
    // A new code must not be one under which another tenant's details are
    // kept.
    const std::string code = edited.AccountingCoding.value_or("");
    if (code != shown.AccountingCoding.value_or("") &&
        code.find_first_not_of(" \t") != std::string::npos) {
      std::optional<TenantDetails> there;
      if (RegisterResult read = read_details(code, there); !read.done()) return read;
      if (there) return RegisterResult::with(RegisterOutcome::refused, details_taken_refusal(code));
    }
    return update_tenant(row, shown, edited);
  }
  if (RegisterResult schema = schema_for_write(true); !schema.done()) return schema;
  const BeforeWrite before = before_write();
  DetailsWrite details;
  SqliteDetailsSteps steps;
  const RowWrite written = store.update_row(row, shown, edited, [&] {
    steps.db = store.database.get();
    steps.row_key = store.row_key();
    details = write_tenant_details(steps, row.key, shown.AccountingCoding.value_or(""),
                                   shown_details, edited_details);
    switch (details.end) {
      case DetailsWrite::End::done:
        return RowWrite::done;
      case DetailsWrite::End::conflict:
        store.error_code = SQLITE_ABORT;
        store.error_message = register_wording::kTenantConflict;
        return RowWrite::conflict;
      case DetailsWrite::End::refused:
        store.error_code = SQLITE_CONSTRAINT;
        store.error_message = details.refusal;
        return RowWrite::failed;
      case DetailsWrite::End::engine_failed:
        break;
    }
    store.error_code = steps.failure.code;
    store.error_message = steps.failure.error;
    return RowWrite::failed;
  });
  if (written != RowWrite::failed) {
    RegisterChange change;
    change.keys.push_back(row.key);
    announce(change, before);
  }
  if (details.end == DetailsWrite::End::refused)
    return RegisterResult::with(RegisterOutcome::refused, details.refusal);
  if (details.end == DetailsWrite::End::conflict)
    return RegisterResult::with(RegisterOutcome::conflict, register_wording::kTenantConflict);
  if (written == RowWrite::done) {
    if (details.stored)
      edited_details = *details.stored;
    else
      edited_details = TenantDetails{};
    edited_details.accounting_code = edited.AccountingCoding.value_or("");
  }
  return from_row_write(written);
}

RegisterResult SqliteRegister::read_details(const std::string& code,
                                            std::optional<TenantDetails>& details) {
  details.reset();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = store.get_path_database_customer();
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
  const Text path = store.get_path_database_customer();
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
  if (store.open_register("Error : %d : %s\n") != 0) return store_failure();
  db = store.database.get();
  return RegisterResult{};
}

RegisterResult SqliteRegister::read_company(CompanyFields& fields, bool& exists) {
  fields.clear();
  exists = false;
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = store.get_path_database_customer();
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
  const Text path = store.get_path_database_customer();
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

RegisterResult SqliteRegister::read_journal_where(const char* condition,
                                                  const std::vector<std::optional<std::string>>& values,
                                                  std::vector<JournalEntry>& entries) {
  entries.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::read); !connected.done()) return connected;
  const Text path = store.get_path_database_customer();
  int code = SQLITE_OK;
  if (!table_exists(db, "Invoice", code))
    return code == SQLITE_OK ? RegisterResult{} : failure_of(db, code, path);
  const std::string sql = register_tables::journal().select_all() + condition;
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

RegisterResult SqliteRegister::issue_invoices(int issue_year,
                                              const std::vector<JournalRequest>& requests,
                                              std::vector<JournalEntry>& issued) {
  const BeforeWrite before = before_write();
  issued.clear();
  sqlite3* db = nullptr;
  if (RegisterResult connected = connect(db, Use::write); !connected.done()) return connected;
  const Text path = store.get_path_database_customer();
  auto statement_failure = [&](const StatementResult& result) {
    return RegisterResult::with(outcome_of(result.code), plain_reason(result.code, result.error, path));
  };
  // IMMEDIATE: no other program numbers invoices between our look at the
  // last number and our insert.
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK) return statement_failure(transaction.begun());
  struct Steps : IssuingSteps {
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
    // journal stays true but for its own inserts, which are kept here too.
    // Each lookup is then a search in memory, not a scan of the period's
    // invoices (a month of 2,000 tenants made that 2,000 scans of 2,000).
    struct Period {
      std::vector<JournalEntry> entries;
      std::map<std::string, std::size_t> by_key, by_code;  // the first in (Year, Sequence) order
    };
    std::map<std::pair<int, int>, Period> periods;
    std::map<int, std::pair<int, std::string>> years;  // last sequence and date

    static bool before(const JournalEntry& a, const JournalEntry& b) {
      return std::make_pair(a.year, a.sequence) < std::make_pair(b.year, b.sequence);
    }
    static void index(Period& period, std::size_t at) {
      const JournalEntry& entry = period.entries[at];
      const auto keep_first = [&](std::map<std::string, std::size_t>& by, const std::string& text) {
        auto [place, added] = by.emplace(text, at);
        if (!added && before(entry, period.entries[place->second])) place->second = at;
      };
      keep_first(period.by_key, entry.tenant_key);
      if (!entry.accounting_code.empty()) keep_first(period.by_code, entry.accounting_code);
    }
    bool issued_for(const JournalRequest& request, std::optional<JournalEntry>& found) override {
      auto known = periods.find({request.period_year, request.period_month});
      if (known == periods.end()) {
        Statement all = prepare_bound(db,
                                      (register_tables::journal().select_all() +
                                       " WHERE PeriodYear=? AND PeriodMonth=?").c_str(),
                                      {std::to_string(request.period_year), std::to_string(request.period_month)},
                                      failure);
        if (!all) return false;
        Period period;
        int code = SQLITE_OK;
        while (step(all, code) && code == SQLITE_ROW) period.entries.push_back(read_entry(all.get()));
        if (code != SQLITE_DONE) return false;
        for (std::size_t at = 0; at < period.entries.size(); ++at) index(period, at);
        known = periods.emplace(std::make_pair(request.period_year, request.period_month), std::move(period)).first;
      }
      // Its own account's invoice first, else one under its "Code Comptable".
      const Period& period = known->second;
      if (auto by_key = period.by_key.find(request.tenant_key); by_key != period.by_key.end())
        found = period.entries[by_key->second];
      else if (auto by_code = period.by_code.find(request.accounting_code);
               !request.accounting_code.empty() && by_code != period.by_code.end())
        found = period.entries[by_code->second];
      return true;
    }
    bool last_issued(int year, int& sequence, std::string& date) override {
      if (auto known = years.find(year); known != years.end()) {
        sequence = known->second.first;
        date = known->second.second;
        return true;
      }
      Statement last = prepare_bound(
          db, "SELECT coalesce(max(Sequence), 0), coalesce(max(IssueDate), '') FROM Invoice WHERE Year=?",
          {std::to_string(year)}, failure);
      int code = SQLITE_OK;
      if (!last || !step(last, code)) return false;
      sequence = sqlite3_column_int(last.get(), 0);
      date = column_text(last.get(), 1);
      years[year] = {sequence, date};
      return true;
    }
    bool insert(const JournalEntry& entry) override {
      const std::string sql = register_tables::journal().sqlite_insert();
      failure = run_bound(db, sql.c_str(), register_tables::journal_values(entry));
      if (failure.code != SQLITE_OK) return false;
      if (auto year = years.find(entry.year); year != years.end()) {
        year->second.first = std::max(year->second.first, entry.sequence);
        year->second.second = std::max(year->second.second, entry.issue_date);
      }
      if (auto known = periods.find({entry.period_year, entry.period_month}); known != periods.end()) {
        known->second.entries.push_back(entry);
        index(known->second, known->second.entries.size() - 1);
      }
      return true;
    }
  } steps;
  steps.db = db;
  const Numbering numbering = number_invoices(steps, issue_year, requests, issued);
  if (numbering.end == Numbering::End::engine_failed) return statement_failure(steps.failure);
  if (numbering.end == Numbering::End::refused)
    return RegisterResult::with(RegisterOutcome::refused, numbering.refusal);
  const bool added = numbering.added;
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK) {
    issued.clear();
    return statement_failure(committed);
  }
  if (added) {
    RegisterChange change;
    change.journal = true;
    announce(change, before);
  }
  return RegisterResult{};
}

SqliteRegister::FileSeen SqliteRegister::file_now() const {
  const Text path = store.get_path_database_customer();
  return path ? seen_at(*path) : FileSeen{};
}

void SqliteRegister::open_watcher() {
  watcher.reset();
  seen_version.reset();
  seen_file = file_now();
  follow_file();
  const Text path = store.get_path_database_customer();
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
  const Text path = store.get_path_database_customer();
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
      change.everything = change.company = change.journal = true;
    if (auto version = data_version()) seen_version = version;
  }
  signal_changed.emit(change);
}
