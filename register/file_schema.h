#pragma once

#include "customer/sqlite_handles.h"
#include "register/schema_steps.h"
#include "register/register_result.h"

#include <sqlite3.h>

#include <string>

// The form of a register file's tables, recorded in PRAGMA user_version:
// 0 for a file that holds only the Customer table, 1 for one written with
// the company and the journal before versions were recorded, and then one
// more for each step.
class FileSchema {
 public:
  static constexpr int kVersion = schema_steps::kVersion;

  // False, with SQLite's code and text, when the file cannot be read.
  static bool read_version(sqlite3* db, int& version, int& code, std::string& error);
  // Whether this program can migrate or use a file of `version`.
  static bool known(int version) { return version >= 0 && version <= kVersion; }
  // Why a file of a version this program does not know is only read.
  static std::string unknown_reason(int version);

  // Runs the steps from `from` to kVersion and records it, inside the
  // write transaction the caller holds.
  static StatementResult run_steps(sqlite3* db, int from);
  // Brings the file at `path`, open on `db`, from `from` to kVersion in one
  // transaction; a file of version 1 or more is first copied beside itself
  // as `<path>.avant-v<from>` (never over an existing file), and `copy`
  // names it. On failure the file is as it was.
  static RegisterResult migrate(sqlite3* db, const std::string& path, int from, std::string& copy);
};
