#pragma once

#include "customer/customer_data_customer.h"
#include "customer/sqlite_handles.h"
#include "register/register_traces.h"
#include "register/sqlite_file.h"
#include "register/stored_form.h"
#include "register/tenant_row.h"

#include <vector>

// The text's store operations on one SQLite file, table Customer, with
// their printed lines: what the save-data dialog makes a new register with.
// The register the windows share is SqliteRegister's, not this.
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

  // The last failure in plain French, for the user.
  std::string failure_reason() const;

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
  StatementResult execute(const char* sql, const std::vector<Text>& values);
  // Reads one row of a statement (row id first) into slot index_customer
  // through the row handler.
  void take_row(sqlite3_stmt* statement);

  // Kept from row to row: a read of a large register allocates once.
  std::vector<char*> row_names, row_values;
  std::vector<std::string> row_numbers;
};
