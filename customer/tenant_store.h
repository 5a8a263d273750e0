#pragma once

#include "customer/customer_data_customer.h"
#include "customer/sqlite_handles.h"
#include "register/tenant_register.h"

#include <functional>
#include <vector>

// How a write keyed on one row ended.
enum class RowWrite {
  done,
  conflict,  // the row was changed or removed elsewhere since it was read
  failed,    // the register refused; error_message says why
};

// The register of tenants in one SQLite file, table Customer. Every tenant
// window is one of these, with its own path, connection and list.
class TenantStore {
 public:
  TenantStore();
  virtual ~TenantStore() = default;
  TenantStore(const TenantStore&) = delete;
  TenantStore& operator=(const TenantStore&) = delete;

  void set_path_database_customer(const char* pathDB);
  Text get_path_database_customer() const;
  int file_dbcustomer_exist() const;

  int create_database();
  int create_table_customer();
  int select_table_customer();
  // Reads every tenant as select_table_customer does, but only the fields
  // the overview shows (name, periodicity, review month, rent); each row's
  // version still covers all its columns.
  int select_overview();
  int exec_callback_select_table_customer(int columns, char** values, char** names);
  int get_number_customer() const;
  CustomerDataCustomer get_data_customer(int index) const;
  int delete_table_customer(const char* companyName);
  int insert_table_customer();
  // Writes every field of `record` into the rows whose company name is `key`.
  int update_table_customer(const CustomerDataCustomer& record, const char* key);

  // The row that slot `index` was read from; absent when the register gave
  // no row id (a view, say).
  std::optional<RowIdentity> get_row_identity(int index) const;
  // Reads row `key` as it stands now into `record` and `row`; 1 when found,
  // 0 when it is gone, -1 on failure.
  int read_row(sqlite3_int64 key, CustomerDataCustomer& record, RowIdentity& row);
  // Writes, on `row` only, the fields of `edited` that differ from `shown`
  // (what the user saw), if the row still holds what it held when read.
  // On success `row` names the row as it now stands.
  // `also`, when given, runs in the same transaction after the write.
  RowWrite update_row(RowIdentity& row, const CustomerDataCustomer& shown,
                      const CustomerDataCustomer& edited,
                      const std::function<RowWrite()>& also = nullptr);
  // Deletes `row` if it still holds what it held when read. `companyName`
  // is the name shown, for the printed statement.
  // `before`, when given, runs in the same transaction just before.
  RowWrite delete_row(const RowIdentity& row, const char* companyName,
                      const std::function<RowWrite()>& before = nullptr);

  // The last failure in plain French, for the user.
  std::string failure_reason() const;

  // Opens a connection of its own on the register, for the operations
  // that the tenant list does not cover; -1 on failure, said as the
  // others say it.
  int open_register(const char* failure_format);
  // The name that reaches the row id in this file's Customer table (an
  // import may have made "rowid" a column of its own); empty when no name
  // does, or the table has no row ids: edits are then refused.
  const std::string& row_key() const { return row_key_name; }
  // Why this register's rows cannot be written, when they cannot.
  const std::optional<std::string>& read_only_reason() const { return read_only; }

  CustomerDataCustomer data_customer;
  // Grows to hold every row read; slots past number_customer are stale.
  std::vector<CustomerDataCustomer> list_data_customer;
  gint32 index_customer = 0;
  gint32 number_customer = 0;
  Connection database;
  Text error_message;
  Text path_database_customer;
  // SQLite's result code beside error_message.
  int error_code = SQLITE_OK;
  // Beside list_data_customer, slot for slot.
  std::vector<std::optional<RowIdentity>> list_row_identity;

 private:
  int open_connection(const char* failure_format, bool create);
  int fail(int code, const std::string& message);
  StatementResult execute(const char* sql, const std::vector<Text>& values);
  // Within an open write transaction: does `row` still hold its version?
  RowWrite check_unchanged(const RowIdentity& row, std::string* version_now = nullptr);
  // Runs `write` in one write transaction if `row` is unchanged, and commits
  // it; a refusal prints `refusal` and the reason.
  RowWrite write_unchanged_row(const RowIdentity& row, const char* refusal,
                               const std::function<RowWrite()>& write);
  // Runs `sql`, whose last parameter is the row id, on `rowid`.
  RowWrite run_on_row(const char* sql, const std::vector<Text>& values, sqlite3_int64 rowid);
  // Finds which name reaches the row id, on the open connection.
  int examine_row_key();
  int select_rows(bool overview);
  // Reads one row of `statement` (row id first) into slot index_customer:
  // `shown` columns after the row id, then every column for the version;
  // or, when `shown` is negative, every column once.
  void take_row(sqlite3_stmt* statement, int shown);
  std::string select_sql(bool one_row, bool overview) const;

  std::string row_key_name = "rowid";
  std::vector<std::string> table_columns;
  // Kept from row to row: a read of a large register allocates once.
  std::vector<char*> row_names, row_values;
  std::vector<std::string> row_numbers;
  std::optional<std::string> read_only;
};

// Every occurrence of `old` in `text` replaced by `replacement`.
Text string_replace(const char* text, const char* old, const char* replacement);

// The record's values as they are stored: periodicity and review month
// translated into their stored words ("NULL" when not recognised).
std::vector<Text> stored_values(const CustomerDataCustomer& record);
// The other way, as a row is read back: the stored periodicity word goes
// back to its French label. An unknown word stays as it is, so the calendar
// sees it as a bad periodicity rather than some other one.
void take_stored_words(CustomerDataCustomer& record);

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
