#pragma once

#include "register/tenant_register.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

// The engines that the register's store cases run against. Each makes a
// fresh register of its own, opens as many windows or desks on it as a
// test wants, and reaches its rows behind its back as another program
// would.
class SqliteEngine {
 public:
  static constexpr const char* kName = "Sqlite";

  SqliteEngine();
  std::unique_ptr<TenantRegister> open();
  // Sets `column` of row `key` as another program would; absent is NULL.
  void write_behind(std::int64_t key, const std::string& column, const Text& value);
  // The stored value, quoted so that its type shows ('text', a number,
  // NULL), or "<no row>".
  std::string stored(std::int64_t key, const std::string& column);
  // Runs `sql` as another program would; false, with why, on failure.
  bool exec_behind(const std::string& sql, std::string* error = nullptr);
  const std::string& key_name() const { return key; }
  const std::string& location() const { return path; }

 private:
  TempDir dir;
  std::string path;
  std::string key = "rowid";
  bool made = false;
};

class PostgresEngine {
 public:
  static constexpr const char* kName = "Postgres";

  PostgresEngine() = default;
  std::unique_ptr<TenantRegister> open();
  void write_behind(std::int64_t key, const std::string& column, const Text& value);
  std::string stored(std::int64_t key, const std::string& column);
  bool exec_behind(const std::string& sql, std::string* error = nullptr);
  const std::string& key_name() const { return key; }
  const std::string& location() const { return database.uri(); }

 private:
  PgDatabase database;
  std::string key = "id";
};
