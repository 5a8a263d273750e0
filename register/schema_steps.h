#pragma once

#include "register/register_table.h"

#include <string>
#include <vector>

// The register's schema, version by version: each step is a list of
// changes to the tables described in register_tables, which each engine
// writes in its own SQL. A new column is one line in its table's
// description and one step here.
namespace schema_steps {

inline constexpr int kVersion = 12;

struct Change {
  // `notify`: on the server, every write to the table is told to the
  // desks listening, `name` being what they are told; nothing in a file.
  // `rebuild_table` makes the table afresh from its description, keeping
  // the rows of `columns` (those it had before) and giving the columns
  // added the empty value of their type: SQLite cannot drop a constraint.
  enum class Kind { create_table, create_index, add_column, update, notify, rebuild_table };
  Kind kind;
  const RegisterTable* table;
  const char* name = nullptr;        // the index's, the column added, the update's SQL, the constraint dropped
  std::vector<const char*> columns;  // the index's, or those a rebuild keeps
  // SQLite runs one statement at a time; the server takes them joined.
  // None when a file needs nothing.
  std::vector<std::string> sqlite_statements() const;
  std::string sqlite() const;
  std::string server() const;
};

struct Step {
  std::vector<Change> changes;
  // What it adds, in plain French, for the user asked to agree.
  const char* said;
};

// Step i leads from version i to i + 1.
const std::vector<Step>& steps();

}  // namespace schema_steps
