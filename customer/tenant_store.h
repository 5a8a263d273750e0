#pragma once

#include "customer/customer_data_customer.h"
#include "customer/sqlite_handles.h"

#include <vector>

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
  int exec_callback_select_table_customer(int columns, char** values, char** names);
  int get_number_customer() const;
  CustomerDataCustomer get_data_customer(int index) const;
  int delete_table_customer(const char* companyName);
  int insert_table_customer();
  // Writes every field of `record` into the rows whose company name is `key`.
  int update_table_customer(const CustomerDataCustomer& record, const char* key);

  CustomerDataCustomer data_customer;
  // Grows to hold every row read; slots past number_customer are stale.
  std::vector<CustomerDataCustomer> list_data_customer;
  gint32 index_customer = 0;
  gint32 number_customer = 0;
  Connection database;
  Text error_message;
  Text path_database_customer;

 private:
  int open_connection(const char* failure_format);
  int exec_select(const char* sql);
  StatementResult execute(const char* sql, const std::vector<Text>& values);
};

// Every occurrence of `old` in `text` replaced by `replacement`.
Text string_replace(const char* text, const char* old, const char* replacement);

// The record's values as they are stored: periodicity and review month
// translated into their stored words ("NULL" when not recognised).
std::vector<Text> stored_values(const CustomerDataCustomer& record);
