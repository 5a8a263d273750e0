#pragma once

#include "customer/customer_data_customer.h"
#include "customer/sqlite_handles.h"

#include <optional>
#include <string>

// A register file on disk: what a path leads to, why it cannot be used,
// and its opening.

// True when `path` names a file on disk to SQLite: not empty, not its
// in-memory name, not a URI.
bool names_a_file(const std::string& path);

// What is at a path where a new register is to be made.
enum class ExistingFile { none, empty, tenant_register, other };
ExistingFile examine_register_file(const std::string& path);

// Where `path` points when it is a symbolic link to nothing.
std::optional<std::string> dangling_link_target(const std::string& path);

// What a failed statement or open means, in plain French.
std::string plain_reason(int code, const Text& message, const Text& path);
// An error text that is already the reason plain_reason gives, as it is.
std::string plain_message(const std::string& reason);
// An error text for a printed line: a plain reason without its mark.
std::string without_plain_mark(const Text& message);

// Opens the register at `path` read-write into `database`, its lock wait,
// the French collation and the read time limit installed. Only `create`
// makes the file, open to its owner alone, never through a link. On
// failure prints `failure_format` with a number and a text, and `failure`
// says why.
bool open_register_file(const Text& path, bool create, const char* failure_format,
                        Connection& database, StatementResult& failure);

// Opens the register at `path` read-only, for a reader on a thread of its
// own: the French collation and the read time limit installed, a lock
// waited for on that thread. Never makes nor changes a file.
bool open_register_reader(const std::string& path, Connection& database, StatementResult& failure);

// Reads on a connection opened above stop after a few seconds, from here
// on until the guard goes: a register made by another tool could compute
// forever (a recursive view, say).
class ReadTimeLimit {
 public:
  ReadTimeLimit();
  ~ReadTimeLimit();
  ReadTimeLimit(const ReadTimeLimit&) = delete;
  ReadTimeLimit& operator=(const ReadTimeLimit&) = delete;
};
