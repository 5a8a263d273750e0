#include "register/file_schema.h"

#include "customer/sqlite_handles.h"
#include "register/sqlite_file.h"
#include "register/register_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

RegisterOutcome outcome_of(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return RegisterOutcome::unavailable;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return RegisterOutcome::refused;
    default:
      return RegisterOutcome::failed;
  }
}

// A name beside `path` that nothing holds yet, made owner-only: the copy
// may hold what the register holds.
bool new_copy_file(const std::string& path, int from, std::string& made, int& error) {
  const std::string base = path + ".avant-v" + std::to_string(from);
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      made = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return false;
}

// A connection that writes cannot be the source of a backup: the copy is
// read through one of its own, which the caller's lock lets read.
bool copy_beside(const std::string& path, const std::string& name, int& code, std::string& error) {
  sqlite3* raw = nullptr;
  code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection source(raw);
  if (code != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "";
    return false;
  }
  raw = nullptr;
  code = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Connection copy(raw);
  if (code != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "";
    return false;
  }
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (!backup) {
    code = sqlite3_errcode(copy.get());
    error = sqlite3_errmsg(copy.get());
    return false;
  }
  code = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (code != SQLITE_DONE) {
    error = sqlite3_errmsg(copy.get());
    return false;
  }
  code = SQLITE_OK;
  return true;
}

}  // namespace

bool FileSchema::read_version(sqlite3* db, int& version, int& code, std::string& error) {
  StatementResult result;
  Statement statement = prepare_bound(
      db,
      "SELECT (SELECT user_version FROM pragma_user_version), "
      "(SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('Company', 'Invoice'))",
      {}, result);
  code = result.code;
  if (!statement) {
    error = result.error.value_or("");
    return false;
  }
  code = sqlite3_step(statement.get());
  lock_wait::settled(code);
  if (code != SQLITE_ROW) {
    error = sqlite3_errmsg(db);
    return false;
  }
  code = SQLITE_OK;
  const sqlite3_int64 recorded = sqlite3_column_int64(statement.get(), 0);
  const bool ours = sqlite3_column_int(statement.get(), 1) > 0;
  version = recorded == 0 ? (ours ? 1 : 0)
                          : static_cast<int>(recorded < -1000000 || recorded > 1000000 ? -1 : recorded);
  return true;
}

std::string FileSchema::unknown_reason(int version) {
  const std::string known_one = "version " + std::to_string(kVersion);
  if (version < 0)
    return "le registre porte un numéro de version qui n'est pas celui de Velmora (la " + known_one +
           " est la sienne) : il est ouvert en lecture seule";
  return "le registre est en version " + std::to_string(version) +
         ", plus récente que celle que ce programme connaît (" + known_one +
         ") : il est ouvert en lecture seule ; mettez Velmora à jour pour le modifier";
}

StatementResult FileSchema::run_steps(sqlite3* db, int from) {
  for (int step = from; step < kVersion; ++step)
    for (const schema_steps::Change& change : schema_steps::steps()[static_cast<std::size_t>(step)].changes)
      for (const std::string& statement : change.sqlite_statements())
        if (StatementResult ran = run_bound(db, statement.c_str(), {}); ran.code != SQLITE_OK)
          return ran;
  const std::string set = "PRAGMA user_version = " + std::to_string(kVersion);
  return run_bound(db, set.c_str(), {});
}

RegisterResult FileSchema::migrate(sqlite3* db, const std::string& path, int from,
                                   std::string& copy) {
  copy.clear();
  auto failed = [&](int code, const std::string& error) {
    return RegisterResult::with(outcome_of(code),
                                "le registre n'a pas pu être mis en version " +
                                    std::to_string(kVersion) + " et reste tel qu'il était : " +
                                    plain_reason(code, error, path));
  };
  if (sqlite3_db_readonly(db, "main") == 1)
    return failed(SQLITE_READONLY, "attempt to write a readonly database");
  // IMMEDIATE: nobody writes between the copy and the last step.
  WriteTransaction transaction(db);
  if (transaction.begun().code != SQLITE_OK)
    return failed(transaction.begun().code, transaction.begun().error.value_or(""));
  int now = 0, code = SQLITE_OK;
  std::string error;
  if (!read_version(db, now, code, error)) return failed(code, error);
  if (now != from) return RegisterResult{};  // another program did it meanwhile
  if (from >= 1) {
    int copy_error = 0;
    if (!new_copy_file(path, from, copy, copy_error))
      return failed(SQLITE_CANTOPEN, std::strerror(copy_error));
    if (!copy_beside(path, copy, code, error)) {
      unlink(copy.c_str());
      copy.clear();
      return failed(code, error);
    }
  }
  StatementResult ran = run_steps(db, from);
  if (ran.code == SQLITE_OK) ran = transaction.commit();
  if (ran.code != SQLITE_OK) {
    if (!copy.empty()) unlink(copy.c_str());
    copy.clear();
    return failed(ran.code, ran.error.value_or(""));
  }
  return RegisterResult{};
}
