#include "customer/tenant_store.h"

#include "register/register_traces.h"
#include "register/sqlite_tenant_table.h"

#include <glib.h>

namespace {

// Initial room of the list; it grows past this for larger registers.
constexpr std::size_t kInitialSlots = 50;

}  // namespace

TenantStore::TenantStore() : list_data_customer(kInitialSlots) {}

void TenantStore::set_path_database_customer(const char* pathDB) {
  g_return_if_fail(pathDB != NULL);
  path_database_customer = std::string(pathDB);
}

Text TenantStore::get_path_database_customer() const { return path_database_customer; }

int TenantStore::file_dbcustomer_exist() const {
  if (!path_database_customer) return 0;
  return g_file_test(path_database_customer->c_str(), G_FILE_TEST_EXISTS) ? 1 : 0;
}

int TenantStore::open_connection(const char* failure_format, bool create) {
  StatementResult failure;
  const bool opened =
      open_register_file(path_database_customer, create, failure_format, database, failure);
  error_code = failure.code;
  error_message = failure.error;
  return opened ? 0 : -1;
}

StatementResult TenantStore::execute(const char* sql, const std::vector<Text>& values) {
  if (!database) {
    g_critical("%s: no connection, statement not run: %s", G_STRFUNC, sql);
    return StatementResult{};
  }
  StatementResult result = run_bound(database.get(), sql, values);
  error_code = result.code;
  error_message = result.error;
  return result;
}

int TenantStore::create_database() {
  if (open_connection(register_traces::kCreateOpenFailed, true) != 0) return -1;
  return create_table_customer();
}

int TenantStore::create_table_customer() {
  if (execute(SqliteTenantTable::create_statement().c_str(), {}).code != SQLITE_OK) {
    register_traces::create_failed(error_message.value_or("(null)"));
    return -1;
  }
  return 0;
}

int TenantStore::select_table_customer() {
  if (open_connection(register_traces::kOpenFailed, false) != 0) return -1;
  index_customer = 0;
  ReadTimeLimit limit;
  SqliteTenantTable table;
  StatementResult result;
  Statement statement;
  if (table.examine(database.get(), result))
    statement = prepare_bound(database.get(), table.select_sql(false, false).c_str(), {}, result);
  if (statement) {
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) take_row(statement.get());
    lock_wait::settled(code);
    if (code != SQLITE_DONE) result = StatementResult{code, sqlite3_errmsg(database.get())};
  }
  error_code = result.code;
  error_message = result.error;
  if (result.code != SQLITE_OK) {
    register_traces::statement_failed(error_message.value_or("(null)"));
    return -1;
  }
  number_customer = index_customer;
  return 0;
}

void TenantStore::take_row(sqlite3_stmt* st) {
  // The digest first: reading a value as text converts it, and its type
  // is then no longer the stored one.
  if (static_cast<std::size_t>(index_customer) >= list_row_identity.size())
    list_row_identity.resize(index_customer + 1);
  auto& identity = list_row_identity[index_customer];
  if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
    identity = RowIdentity{sqlite3_column_int64(st, 0), row_digest(st, 1)};
  else
    identity.reset();
  // The row handler sees the table's columns as SELECT * gives them.
  const int columns = sqlite3_column_count(st) - 1;
  std::vector<char*>& names = row_names;
  std::vector<char*>& values = row_values;
  names.resize(static_cast<std::size_t>(columns));
  values.resize(static_cast<std::size_t>(columns));
  row_numbers.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    names[i] = const_cast<char*>(sqlite3_column_name(st, i + 1));
    // A number gives the text both engines give it, not SQLite's own.
    if (sqlite3_column_type(st, i + 1) == SQLITE_FLOAT) {
      row_numbers[i] = number_text(sqlite3_column_double(st, i + 1));
      values[i] = row_numbers[i].data();
    } else {
      values[i] = reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(st, i + 1)));
    }
  }
  exec_callback_select_table_customer(columns, values.data(), names.data());
}

int TenantStore::exec_callback_select_table_customer(int columns, char** values,
                                                     char** names) {
  if (static_cast<std::size_t>(index_customer) >= list_data_customer.size())
    list_data_customer.resize(index_customer + 1);
  CustomerDataCustomer& slot = list_data_customer[index_customer];
  for (int i = 0; i < columns; ++i) {
    const int index = CustomerDataCustomer::column_index(names ? names[i] : nullptr);
    if (index < 0) continue;
    const char* value = values ? values[i] : nullptr;
    slot.*CustomerDataCustomer::columns[index].member = value ? Text(value) : std::nullopt;
  }
  take_stored_words(slot);
  ++index_customer;
  return 0;
}

int TenantStore::get_number_customer() const { return number_customer; }

CustomerDataCustomer TenantStore::get_data_customer(int index) const {
  CustomerDataCustomer copy;
  g_return_val_if_fail(index >= 0 && index < number_customer, copy);
  CustomerDataCustomer::copy(list_data_customer[index], copy);
  return copy;
}

std::optional<RowIdentity> TenantStore::get_row_identity(int index) const {
  g_return_val_if_fail(index >= 0 && index < number_customer, std::nullopt);
  if (static_cast<std::size_t>(index) >= list_row_identity.size()) return std::nullopt;
  return list_row_identity[index];
}

int TenantStore::delete_table_customer(const char* companyName) {
  g_return_val_if_fail(companyName != NULL, 0);
  register_traces::delete_statement(std::string(companyName));
  if (execute("DELETE FROM Customer WHERE CompanyName=?;", {std::string(companyName)}).code !=
      SQLITE_OK) {
    register_traces::delete_refused(error_message.value_or("(null)"));
    return -1;
  }
  return 0;
}

int TenantStore::insert_table_customer() {
  if (open_connection(register_traces::kOpenFailed, false) != 0) return -1;
  if (execute(SqliteTenantTable::insert_statement().c_str(), stored_values(data_customer)).code != SQLITE_OK) {
    register_traces::statement_failed(error_message.value_or("(null)"));
    return -1;
  }
  return 0;
}

int TenantStore::update_table_customer(const CustomerDataCustomer& record, const char* key) {
  g_return_val_if_fail(key != NULL, -1);
  if (open_connection(register_traces::kOpenFailed, false) != 0) return -1;

  register_traces::Assignments sets;
  const std::vector<Text> values = stored_values(record);
  for (std::size_t i = 0; i < values.size(); ++i)
    sets.add(CustomerDataCustomer::columns[i].name, values[i]);
  register_traces::update_by_name_statement(sets.shown, std::string(key));

  sets.values.emplace_back(key);
  const std::string sql = "UPDATE Customer SET " + sets.bound + " WHERE CompanyName=?;";
  if (execute(sql.c_str(), sets.values).code != SQLITE_OK) {
    register_traces::update_refused(error_message.value_or("(null)"));
    return -1;
  }
  return 0;
}

std::string TenantStore::failure_reason() const {
  return plain_reason(error_code, error_message, path_database_customer);
}
