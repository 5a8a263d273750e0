#pragma once

#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

// Reads a database file through a connection of its own, as another program
// would; an SQL NULL reads "<null>".
Rows query(const std::string& path, const std::string& sql);
// Runs `sql` on its own connection; false with the error on failure.
bool exec_sql(const std::string& path, const std::string& sql, std::string* error = nullptr);

// Every stored value of row `rowid` of table Customer but the columns
// `except`, quoted so that types and bytes show; "<no row>" when there is none.
std::string row_dump(const std::string& path, long long rowid,
                     const std::vector<std::string>& except = {});
