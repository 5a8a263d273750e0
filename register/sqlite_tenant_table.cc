/*
 * Builds the SQL for table Customer from the shared column list and reads its rows into TenantRow
 * records. The whole-table reads and read_one start with examine, which settles `key`, `refusal`
 * and `columns`; select_sql turns the key and columns into a query, and row_of unpacks each result
 * row by column name. version_of runs no examine of its own, so it works with the key left by an
 * earlier call. An engine error comes back as false with `failure` filled.
 */
#include "register/sqlite_tenant_table.h"

#include "register/stored_form.h"

#include <glib.h>

#include <algorithm>

namespace {

// What the overview grid shows of each tenant, and what the tenant
// chooser shows and finds it by.
const char* const kOverviewColumns[] = {"CompanyName",      "RentPeriodicity",
                                        "RentReview",       "AnnualRentPreTax",
                                        "RentedPropertyAddress", "AccountingCoding"};

// A row and the end of the rows both count as success, so callers still test `code` to tell them
// apart. The message is copied at once because a later call on `db` may replace it.
bool step_failed(sqlite3* db, int code, StatementResult& failure) {
  lock_wait::settled(code);
  if (code == SQLITE_ROW || code == SQLITE_DONE) return false;
  failure = StatementResult{code, std::string(sqlite3_errmsg(db))};
  return true;
}

}  // namespace

const std::string& SqliteTenantTable::create_statement() {
  // Built on the first call only; being static, it keeps the returned reference valid afterwards.
  static const std::string sql = [] {
    std::string listed;
    for (const auto& column : CustomerDataCustomer::columns) {
      if (!listed.empty()) listed += ", ";
      listed += std::string(column.name) + " " + column.type;
    }
    return "CREATE TABLE Customer (" + listed + ");";
  }();
  return sql;
}

const std::string& SqliteTenantTable::insert_statement() {
  // Names and marks grow in the same pass, so the nth mark stands for the nth column, the order
  // stored_values also follows. Columns A and B would give "INSERT INTO Customer (A, B) VALUES (?,
  // ?);".
  static const std::string sql = [] {
    std::string names, marks;
    for (const auto& column : CustomerDataCustomer::columns) {
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += column.name;
      marks += "?";
    }
    return "INSERT INTO Customer (" + names + ") VALUES (" + marks + ");";
  }();
  return sql;
}

// True means the look succeeded, not that rows can be written: a view or a table without a usable
// row id also gives true, with `refusal` set and `key` empty.
bool SqliteTenantTable::examine(sqlite3* db, StatementResult& failure) {
  // The table's own columns may take any of the row id's three names.
  Statement schema = prepare_bound(
      db, "SELECT type, coalesce(sql, '') FROM sqlite_master WHERE name='Customer' COLLATE NOCASE",
      {}, failure);
  if (!schema) return false;
  int code = sqlite3_step(schema.get());
  if (step_failed(db, code, failure)) return false;
  std::string type, sql;
  if (code == SQLITE_ROW) {
    type = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
    // The coalesce in the query keeps this pointer from being null for an entry without SQL, which
    // std::string could not take.
    sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1));
  }
  schema.reset();
  // Upper case with the blanks removed lets one search find the clause however it was spaced:
  // "without\n rowid" becomes "WITHOUTROWID".
  gchar* upper = g_ascii_strup(sql.c_str(), -1);
  std::string folded;
  for (const char* p = upper; *p; ++p)
    if (!g_ascii_isspace(*p)) folded += *p;
  g_free(upper);

  // Emptied before the columns are read, so a failure from here on cannot leave a key that
  // belonged to another table.
  key.clear();
  refusal.reset();
  columns.clear();
  std::vector<std::string> lower_names;
  Statement info = prepare_bound(db, "PRAGMA table_info(Customer)", {}, failure);
  if (!info) return false;
  // The names are kept twice: as spelled, for select_sql to compare, and in lower case, because
  // SQLite ignores case in names.
  while ((code = sqlite3_step(info.get())) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
    columns.emplace_back(name ? name : "");
    gchar* lower = g_ascii_strdown(name ? name : "", -1);
    lower_names.emplace_back(lower);
    g_free(lower);
  }
  if (step_failed(db, code, failure)) return false;
  failure = StatementResult{};
  if (type == "view") {
    refusal = "la table Customer de ce registre est une vue : ses lignes ne peuvent être ni "
              "modifiées ni supprimées";
    return true;
  }
  if (folded.find("WITHOUTROWID") != std::string::npos) {
    refusal = "la table Customer de ce registre n'a pas d'identifiant de ligne (WITHOUT "
              "ROWID) : ses lignes ne peuvent être ni modifiées ni supprimées";
    return true;
  }
  // The first name not taken by a column wins. A table with a column "RowID" is therefore reached
  // through _rowid_.
  for (const char* alias : {"rowid", "_rowid_", "oid"}) {
    if (std::find(lower_names.begin(), lower_names.end(), alias) == lower_names.end()) {
      key = alias;
      return true;
    }
  }
  refusal = "la table Customer de ce registre a des colonnes nommées rowid, _rowid_ et oid : "
            "ses lignes ne peuvent pas être désignées une à une, ni modifiées ni supprimées";
  return true;
}

// Without a key, NULL fills the first place so the other columns keep their positions, and row_of
// then gives the row no identity. Asking for one row becomes "WHERE NULL=?", which matches
// nothing.
std::string SqliteTenantTable::select_sql(bool one_row, bool overview) const {
  // The row id comes first so that the table's own columns follow it. The
  // overview reads only what it shows: no row's version is taken before it
  // is opened.
  const std::string id = key.empty() ? "NULL" : key;
  std::string shown = ", *";
  // Columns the table lacks are dropped rather than making the query fail. With only CompanyName
  // and RentReview present, the list after the id is ", CompanyName, RentReview".
  if (overview) {
    shown.clear();
    for (const char* column : kOverviewColumns)
      if (std::find(columns.begin(), columns.end(), column) != columns.end())
        shown += std::string(", ") + column;
  }
  const std::string from = "SELECT " + id + shown + " FROM Customer ";
  if (one_row) return from + "WHERE " + id + "=?";
  // "french" is not built into SQLite, so the connection must have this collation registered
  // before the query is prepared. The key as second criterion fixes the order of tenants with the
  // same name.
  return from + "ORDER BY CompanyName COLLATE french" + (key.empty() ? "" : ", " + key);
}

void SqliteTenantTable::row_of(sqlite3_stmt* st, int shown, TenantRow& row) {
  // The digest first: reading a value as text converts it, and its type
  // is then no longer the stored one. The overview's rows have none.
  if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
    row.identity = RowIdentity{sqlite3_column_int64(st, 0), shown < 0 ? row_digest(st, 1) : ""};
  // The row id is not counted: seven result columns give 6, and the loop reads positions 1 to 6.
  const int count = shown < 0 ? sqlite3_column_count(st) - 1 : shown;
  for (int i = 1; i <= count; ++i) {
    // A column that is not one of the 32 is left aside.
    const int index = CustomerDataCustomer::column_index(sqlite3_column_name(st, i));
    if (index < 0) continue;
    Text& member = row.record.*CustomerDataCustomer::columns[static_cast<std::size_t>(index)].member;
    switch (sqlite3_column_type(st, i)) {
      // The member stays as the blank row had it, so a stored null remains distinct from an empty
      // text.
      case SQLITE_NULL:
        break;
      case SQLITE_FLOAT:
        // A number gives the text both engines give it, not SQLite's own.
        member = number_text(sqlite3_column_double(st, i));
        break;
      default: {
        const unsigned char* text = sqlite3_column_text(st, i);
        if (text) member = std::string(reinterpret_cast<const char*>(text));
      }
    }
  }
  // Done once the loop has filled the record, since it rewrites a field read there.
  take_stored_words(row.record);
}

bool SqliteTenantTable::read_all(sqlite3* db, bool overview, std::vector<TenantRow>& rows,
                                 StatementResult& failure) {
  rows.clear();
  // Room for as many as last time: a large register is not moved about
  // as it grows.
  rows.reserve(rows_read);
  if (!examine(db, failure)) return false;
  Statement statement = prepare_bound(db, select_sql(false, overview).c_str(), {}, failure);
  if (!statement) return false;
  // Counted on the prepared statement, as the overview may have fewer columns than its full list.
  // The -1 asks row_of for every column and a digest.
  const int shown = overview ? sqlite3_column_count(statement.get()) - 1 : -1;
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
    row_of(statement.get(), shown, rows.emplace_back());
  // A read that breaks off midway gives no rows at all, never a partial list.
  if (step_failed(db, code, failure)) {
    rows.clear();
    return false;
  }
  rows_read = rows.size();
  return true;
}

bool SqliteTenantTable::read_each(sqlite3* db, bool overview,
                                  const std::function<bool(TenantRow&)>& each,
                                  StatementResult& failure) {
  if (!examine(db, failure)) return false;
  Statement statement = prepare_bound(db, select_sql(false, overview).c_str(), {}, failure);
  if (!statement) return false;
  const int shown = overview ? sqlite3_column_count(statement.get()) - 1 : -1;
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    TenantRow row;
    row_of(statement.get(), shown, row);
    // `failure` is emptied so that the caller can tell its own stop from an engine error.
    if (!each(row)) {
      failure = StatementResult{};
      return false;
    }
  }
  return !step_failed(db, code, failure);
}

bool SqliteTenantTable::read_one(sqlite3* db, std::int64_t id, std::optional<TenantRow>& row,
                                 StatementResult& failure) {
  row.reset();
  if (!examine(db, failure)) return false;
  // No key means no row can be designated: the answer is success with `row` empty, as for a row
  // that is gone.
  if (key.empty()) return true;
  Statement statement = prepare_bound(db, select_sql(true, false).c_str(), {}, failure);
  if (!statement) return false;
  sqlite3_bind_int64(statement.get(), 1, id);
  const int code = sqlite3_step(statement.get());
  if (step_failed(db, code, failure)) return false;
  if (code == SQLITE_ROW) row_of(statement.get(), -1, row.emplace());
  return true;
}

bool SqliteTenantTable::version_of(sqlite3* db, std::int64_t id, std::optional<std::string>& version,
                                   StatementResult& failure) {
  version.reset();
  // The same full query as read_one, so both digests cover the same columns in the same order and
  // can be compared.
  Statement statement = prepare_bound(db, select_sql(true, false).c_str(), {}, failure);
  if (!statement) return false;
  sqlite3_bind_int64(statement.get(), 1, id);
  const int code = sqlite3_step(statement.get());
  if (step_failed(db, code, failure)) return false;
  if (code == SQLITE_ROW) version = row_digest(statement.get(), 1);
  return true;
}
