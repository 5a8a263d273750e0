#include "support/sqlite_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

Rows query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  Rows rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
          std::vector<std::string> row;
          for (int i = 0; i < n; ++i) row.emplace_back(values[i] ? values[i] : "<null>");
          static_cast<Rows*>(out)->push_back(row);
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(db);
  return rows;
}

bool exec_sql(const std::string& path, const std::string& sql, std::string* error) {
  sqlite3* db = nullptr;
  char* message = nullptr;
  const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok && error) *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

std::string row_dump(const std::string& path, long long rowid,
                     const std::vector<std::string>& except) {
  std::string columns;
  for (const auto& column : query(path, "SELECT name FROM pragma_table_info('Customer')"))
    if (std::find(except.begin(), except.end(), column[0]) == except.end())
      columns += std::string(columns.empty() ? "" : " || '|' || ") + "quote(" + column[0] + ")";
  const Rows rows =
      query(path, "SELECT " + columns + " FROM Customer WHERE rowid=" + std::to_string(rowid));
  return rows.empty() ? "<no row>" : rows[0][0];
}
