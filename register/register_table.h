#pragma once

#include <string>
#include <vector>

// One table of the register, described once: both engines make their DDL
// and their statements from it, and the copy moves it column by column.
// Names are written as SQLite shows them; the server folds them to lower
// case, as psql users type them.
struct RegisterTable {
  enum class Type { text, integer, big_integer };
  struct Column {
    const char* name;
    Type type;
    // Added after other programs began writing the table: they leave it out.
    bool empty_by_default = false;
  };

  const char* name;
  std::vector<Column> columns;  // all NOT NULL
  std::vector<const char*> primary_key;
  std::vector<std::vector<const char*>> unique;
  // Checks both engines can run, as SQL they both read.
  std::vector<const char*> checks;
  // Checks only the server can run.
  std::vector<const char*> server_checks;

  // "A, B, C", in the description's order.
  std::string column_list() const;
  // CREATE TABLE IF NOT EXISTS for an SQLite file or for the server.
  std::string sqlite_create() const;
  std::string server_create() const;
  // INSERT of every column, with "?" or "$1".. placeholders.
  std::string sqlite_insert() const;
  std::string server_insert() const;
  std::string select_all() const;
};
