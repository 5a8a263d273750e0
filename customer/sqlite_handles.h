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

// Prepares `sql` and binds every value as text (an absent value as the
// empty text). On failure, `result` says why and the statement is empty.
Statement prepare_bound(sqlite3* db, const char* sql,
                        const std::vector<std::optional<std::string>>& values,
                        StatementResult& result);

// Prepares `sql`, binds `values` as above and steps it to its end.
StatementResult run_bound(sqlite3* db, const char* sql,
                          const std::vector<std::optional<std::string>>& values);

// A digest of the stored values of the current row of `statement`, from
// column `first` on: their types and bytes, exactly as the file holds them.
std::string row_digest(sqlite3_stmt* statement, int first);

// A write transaction that rolls back unless it was committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // How BEGIN went; the transaction is open only when this is SQLITE_OK.
  const StatementResult& begun() const { return begin; }
  StatementResult commit();

 private:
  sqlite3* db;
  StatementResult begin;
  bool open = false;
};

// Another program may hold the register's lock for a while. One user action
// waits for it at most kLockWaitMicroseconds in all, however many statements
// it runs, on however many connections: after that, each of its statements
// fails at once, until the main loop is idle again. An action is what one
// dispatch of the loop does; without a loop, each statement that gets
// through ends one.
namespace lock_wait {
constexpr long kLockWaitMicroseconds = 5'000'000;
// Makes `db` wait for locks within the current action's allowance.
void install(sqlite3* db);
// A new user action: the whole allowance is available again.
void begin_action();
// A statement ended: what it waited for is no longer waited for.
void settled(int code);
// How many times a connection of this process has waited for another's
// lock since the start: a change may have been committed meanwhile.
unsigned long waits();
}  // namespace lock_wait
