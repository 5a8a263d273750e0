#include "customer/sqlite_handles.h"

#include "register/register_wait.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

static StatementResult failure(sqlite3* db, int code) {
  return StatementResult{code, std::string(sqlite3_errmsg(db))};
}

Statement prepare_bound(sqlite3* db, const char* sql,
                        const std::vector<std::optional<std::string>>& values,
                        StatementResult& result) {
  if (RegisterWait::under_way()) {
    // The loop runs inside another statement's wait: SQLite's calls are
    // not to be entered again from there.
    result = StatementResult{SQLITE_BUSY, std::string("une autre opération attend le registre")};
    return nullptr;
  }
  sqlite3_stmt* raw = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) {
    result = failure(db, code);
    lock_wait::settled(code);
    return nullptr;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Absent stays absent: NULL, not the empty text.
    code = values[i] ? sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), values[i]->data(),
                                         static_cast<int>(values[i]->size()), SQLITE_TRANSIENT)
                     : sqlite3_bind_null(statement.get(), static_cast<int>(i + 1));
    if (code != SQLITE_OK) {
      result = failure(db, code);
      return nullptr;
    }
  }
  result = StatementResult{};
  return statement;
}

StatementResult run_bound(sqlite3* db, const char* sql,
                          const std::vector<std::optional<std::string>>& values) {
  StatementResult result;
  Statement statement = prepare_bound(db, sql, values, result);
  if (!statement) return result;
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  lock_wait::settled(code);
  if (code != SQLITE_DONE) return failure(db, code);
  return StatementResult{};
}

namespace {

// FNV-1a over 64 bits, folded in as the bytes come.
struct Fnv64 {
  std::uint64_t state = 0xcbf29ce484222325ULL;
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      state ^= bytes[i];
      state *= 0x100000001b3ULL;
    }
  }
  void add_number(std::uint64_t value) { add(&value, sizeof value); }
};

}  // namespace

std::string row_digest(sqlite3_stmt* statement, int first) {
  // A version that changes whenever a stored value does: it guards a
  // write against a row changed elsewhere since it was read, which is an
  // accident, not an attack, so 64 bits are plenty and cheap to take for
  // every row of a large register.
  Fnv64 hash;
  const int columns = sqlite3_column_count(statement);
  for (int i = first; i < columns; ++i) {
    const int type = sqlite3_column_type(statement, i);
    const char* name = sqlite3_column_name(statement, i);
    const void* bytes = nullptr;
    int size = 0;
    double real = 0;
    sqlite3_int64 integer = 0;
    switch (type) {
      case SQLITE_INTEGER:
        integer = sqlite3_column_int64(statement, i);
        bytes = &integer;
        size = sizeof integer;
        break;
      case SQLITE_FLOAT:
        real = sqlite3_column_double(statement, i);
        bytes = &real;
        size = sizeof real;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(statement, i))
                                    : sqlite3_column_blob(statement, i);
        size = sqlite3_column_bytes(statement, i);
        break;
      default:
        break;
    }
    // Name, type and length before the bytes: no two rows share a digest
    // input by shifting bytes from one value to the next.
    if (name) hash.add(name, std::strlen(name) + 1);
    hash.add_number(static_cast<std::uint64_t>(type));
    hash.add_number(static_cast<std::uint64_t>(size));
    if (size > 0) hash.add(bytes, static_cast<std::size_t>(size));
  }
  // Mixed so that close inputs give far apart versions, then written in
  // eleven characters, short enough to be kept without an allocation.
  std::uint64_t mixed = hash.state;
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
  mixed ^= mixed >> 31;
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
  std::string digest(11, '0');
  for (int i = 10; i >= 0; --i, mixed >>= 6) digest[static_cast<std::size_t>(i)] = digits[mixed & 63];
  return digest;
}

WriteTransaction::WriteTransaction(sqlite3* connection) : db(connection) {
  // IMMEDIATE takes the write lock first, so what is checked inside the
  // transaction cannot change before the write.
  begin = run_bound(db, "BEGIN IMMEDIATE;", {});
  open = begin.code == SQLITE_OK;
}

WriteTransaction::~WriteTransaction() {
  if (open) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

StatementResult WriteTransaction::commit() {
  StatementResult result = run_bound(db, "COMMIT;", {});
  if (result.code == SQLITE_OK) open = false;
  return result;
}

namespace lock_wait {
namespace {

// Monotonic time after which waiting is over, or 0 while nobody waits.
// Each thread's: a reader on a worker has a connection and a wait of its own.
thread_local gint64 deadline = 0;
unsigned long waited = 0;

gboolean action_over(gpointer) {
  // Run from inside a wait, the action is not over: it still waits.
  if (RegisterWait::under_way()) {
    RegisterWait::when_over([] { g_idle_add_full(G_PRIORITY_LOW, action_over, nullptr, nullptr); });
    return G_SOURCE_REMOVE;
  }
  deadline = 0;
  return G_SOURCE_REMOVE;
}

int wait_for_lock(void*, int attempt) {
  if (RegisterWait::under_way()) return 0;
  ++waited;
  const gint64 now = g_get_monotonic_time();
  if (deadline == 0) {
    deadline = now + kLockWaitMicroseconds;
    // The main loop is idle again only once the action that waits has
    // ended, however it began: a click, a key, a screen reader.
    g_idle_add_full(G_PRIORITY_LOW, action_over, nullptr, nullptr);
  }
  if (now >= deadline) return 0;
  // Short naps first: most locks are held for a few milliseconds. The
  // windows keep answering meanwhile.
  static const gint64 naps[] = {1000, 2000, 5000, 10000, 25000, 50000, 100000};
  const gint64 nap = naps[std::min<int>(attempt, G_N_ELEMENTS(naps) - 1)];
  switch (RegisterWait::nap(now + std::min(nap, deadline - now), RegisterWait::Cause::lock)) {
    case RegisterWait::End::retried:
      deadline = g_get_monotonic_time() + kLockWaitMicroseconds;
      break;
    case RegisterWait::End::abandoned:
      // The rest of the action gives up too.
      deadline = g_get_monotonic_time();
      return 0;
    default:
      break;
  }
  return 1;
}

}  // namespace

void install(sqlite3* db) { sqlite3_busy_handler(db, wait_for_lock, nullptr); }

void begin_action() {
  deadline = 0;
  RegisterWait::begin_action();
}

unsigned long waits() { return waited; }

void settled(int code) {
  RegisterWait::over();
  // The allowance is the action's, not the statement's: one that got
  // through leaves the next with what remains. A program that runs no
  // loop (a copy, a helper) has no actions: each of its statements that
  // gets through gives the next a fresh allowance.
  const int primary = code & 0xff;
  if (g_main_depth() == 0 && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) deadline = 0;
}

}  // namespace lock_wait
