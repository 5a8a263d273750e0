#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Result of one statement: SQLite's result code and a copy of its error text.
struct StatementResult {
  int code = SQLITE_OK;
  std::optional<std::string> error;
};

// Prepares `sql`, binds every value as text (an absent value as the empty
// text) and steps it to its end.
StatementResult run_bound(sqlite3* db, const char* sql,
                          const std::vector<std::optional<std::string>>& values);
