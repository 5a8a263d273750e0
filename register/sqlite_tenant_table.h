#pragma once

#include "customer/sqlite_handles.h"
#include "register/tenant_row.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Table Customer of a register file, as another program may have made it:
// which name reaches its row ids, which columns it has, and its rows read
// and written by row id and version (a digest of every stored value).
class SqliteTenantTable {
 public:
  // The text's CREATE TABLE, and an INSERT of every column bound.
  static const std::string& create_statement();
  static const std::string& insert_statement();

  // Looks at the table on `db`; false, with why, when SQLite failed.
  bool examine(sqlite3* db, StatementResult& failure);
  // The name that reaches the row id (an import may have made "rowid" a
  // column of its own); empty when none does, or the table has no row
  // ids: its rows are then only read.
  const std::string& key_name() const { return key; }
  // Why the table's rows cannot be written, when they cannot.
  const std::optional<std::string>& read_only() const { return refusal; }

  // The row id first, then every column (or, for the overview, only the
  // columns it shows): in French order of company names, or row `key` only.
  std::string select_sql(bool one_row, bool overview) const;

  // Every row, examined first. The overview's rows hold only the fields it
  // shows, and their identities the key alone.
  bool read_all(sqlite3* db, bool overview, std::vector<TenantRow>& rows, StatementResult& failure);
  // The same rows, each handed to `each` as it is read and not kept;
  // `each` answers false to stop (the read is then not whole: false, with
  // no failure).
  bool read_each(sqlite3* db, bool overview, const std::function<bool(TenantRow&)>& each,
                 StatementResult& failure);
  // Row `key` as it stands, or none.
  bool read_one(sqlite3* db, std::int64_t key, std::optional<TenantRow>& row,
                StatementResult& failure);
  // The version row `key` holds now, or none when it is gone.
  bool version_of(sqlite3* db, std::int64_t key, std::optional<std::string>& version,
                  StatementResult& failure);

  // One row of a statement from select_sql into the blank `row`: the row
  // id first, then `shown` columns, or every column when `shown` is
  // negative.
  static void row_of(sqlite3_stmt* statement, int shown, TenantRow& row);

 private:
  std::string key = "rowid";
  std::vector<std::string> columns;
  std::optional<std::string> refusal;
  std::size_t rows_read = 0;
};
