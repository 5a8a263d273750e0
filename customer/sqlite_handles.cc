#include "customer/sqlite_handles.h"

static StatementResult failure(sqlite3* db, int code) {
  return StatementResult{code, std::string(sqlite3_errmsg(db))};
}

StatementResult run_bound(sqlite3* db, const char* sql,
                          const std::vector<std::optional<std::string>>& values) {
  sqlite3_stmt* raw = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) return failure(db, code);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i] ? *values[i] : std::string();
    code = sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), value.data(),
                             static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) return failure(db, code);
  }
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (code != SQLITE_DONE) return failure(db, code);
  return StatementResult{};
}
