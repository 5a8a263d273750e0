#include "register/register_table.h"

namespace {

std::string joined(const std::vector<const char*>& names) {
  std::string list;
  for (const char* name : names) list += std::string(list.empty() ? "" : ", ") + name;
  return list;
}

const char* sqlite_type(RegisterTable::Type type) {
  return type == RegisterTable::Type::text ? "TEXT" : "INTEGER";
}

const char* server_type(RegisterTable::Type type) {
  switch (type) {
    case RegisterTable::Type::text:
      return "text";
    case RegisterTable::Type::integer:
      return "integer";
    case RegisterTable::Type::big_integer:
      return "bigint";
  }
  return "text";
}

std::string create(const RegisterTable& table, const char* (*type_of)(RegisterTable::Type),
                   bool server) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " (";
  bool first = true;
  for (const auto& column : table.columns) {
    sql += std::string(first ? "" : ", ") + column.name + " " + type_of(column.type);
    // A one-column key is written on its column, as the tables always were.
    if (table.primary_key.size() == 1 && std::string(table.primary_key[0]) == column.name)
      sql += " PRIMARY KEY";
    else
      sql += column.empty_by_default ? (column.type == RegisterTable::Type::text ? " NOT NULL DEFAULT ''"
                                                                                  : " NOT NULL DEFAULT 0")
                                     : " NOT NULL";
    first = false;
  }
  if (table.primary_key.size() > 1) sql += ", PRIMARY KEY (" + joined(table.primary_key) + ")";
  for (const auto& names : table.unique) sql += ", UNIQUE (" + joined(names) + ")";
  for (const char* check : table.checks) sql += std::string(", CHECK (") + check + ")";
  if (server)
    for (const char* check : table.server_checks) sql += std::string(", CHECK (") + check + ")";
  return sql + ")";
}

}  // namespace

std::string RegisterTable::column_list() const {
  std::string list;
  for (const auto& column : columns) list += std::string(list.empty() ? "" : ", ") + column.name;
  return list;
}

std::string RegisterTable::sqlite_create() const { return create(*this, sqlite_type, false); }
std::string RegisterTable::server_create() const { return create(*this, server_type, true); }

std::string RegisterTable::sqlite_insert() const {
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? ", ?" : "?";
  return std::string("INSERT INTO ") + name + " (" + column_list() + ") VALUES (" + marks + ")";
}

std::string RegisterTable::server_insert() const {
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i)
    marks += std::string(i ? ", $" : "$") + std::to_string(i + 1);
  return std::string("INSERT INTO ") + name + " (" + column_list() + ") VALUES (" + marks + ")";
}

std::string RegisterTable::select_all() const {
  return "SELECT " + column_list() + " FROM " + name;
}
