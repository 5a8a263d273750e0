#include "support/register_engines.h"

#include "register/postgres_register.h"
#include "register/sqlite_register.h"
#include "support/sqlite_query.h"

#include <sqlite3.h>

#include <stdexcept>

SqliteEngine::SqliteEngine() : path(dir.file("tenants.db")) {}

std::unique_ptr<TenantRegister> SqliteEngine::open() {
  auto opened = std::make_unique<SqliteRegister>(Text(path));
  if (!made && opened->create() != 0) throw std::runtime_error("no SQLite register");
  made = true;
  return opened;
}

void SqliteEngine::write_behind(std::int64_t row, const std::string& column, const Text& value) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = "UPDATE Customer SET " + column + "=? WHERE rowid=?";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (value)
    sqlite3_bind_text(statement, 1, value->c_str(), -1, SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(statement, 1);
  sqlite3_bind_int64(statement, 2, row);
  const int code = sqlite3_step(statement);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (code != SQLITE_DONE) throw std::runtime_error("write behind the register failed");
}

std::string SqliteEngine::stored(std::int64_t row, const std::string& column) {
  const Rows rows = query(path, "SELECT quote(" + column + ") FROM Customer WHERE rowid=" +
                                    std::to_string(row));
  return rows.empty() ? "<no row>" : rows[0][0];
}

std::unique_ptr<TenantRegister> PostgresEngine::open() {
  return std::make_unique<PostgresRegister>(database.uri());
}

void PostgresEngine::write_behind(std::int64_t row, const std::string& column, const Text& value) {
  PgSession other(database.uri());
  std::string error;
  if (!other.run("UPDATE customer SET " + column + "=$1 WHERE id=$2", {value, std::to_string(row)},
                 nullptr, &error))
    throw std::runtime_error("write behind the register failed: " + error);
}

std::string PostgresEngine::stored(std::int64_t row, const std::string& column) {
  PgSession other(database.uri());
  PgRows rows;
  other.run("SELECT quote_nullable(" + column + ") FROM customer WHERE id=$1", {std::to_string(row)},
            &rows);
  return rows.empty() ? "<no row>" : rows[0][0];
}

bool SqliteEngine::exec_behind(const std::string& sql, std::string* error) {
  return exec_sql(path, sql, error);
}

bool PostgresEngine::exec_behind(const std::string& sql, std::string* error) {
  return pg_exec(database.uri(), sql, error);
}
