#include "customer/tenant_store.h"

#include "billing/billing_type.h"

#include <string_view>
#include <unordered_map>

namespace {

// Initial room of the list; it grows past this for larger registers.
constexpr std::size_t kInitialSlots = 50;
// How long a statement waits for another program's lock before failing.
constexpr int kBusyTimeoutMs = 5000;

const char* const kCreateTable =
    "CREATE TABLE Customer (AccountingCoding TEXT, CompanyName TEXT, ResponsibleName TEXT, "
    "TenantAddress TEXT, TenantAddressComplement TEXT, TenantPostalCode TEXT, "
    "PhoneNumber TEXT, RentedPropertyAddress TEXT, CadastralPlan TEXT, "
    "BuildingSurface REAL, FieldSurface REAL, RentBeginning TEXT, RentEnding TEXT, "
    "RentReview TEXT, RentPeriodicity TEXT, AnnualRentPreTax REAL, IndexType TEXT, "
    "ReferenceQuarter TEXT, BaseIndex REAL, QuarterReview TEXT, NewIndex REAL, "
    "LastIndex REAL, SecurityDepositPreTax REAL, SecurityDepositIncludedTax REAL, "
    "ProvisionsForExpenses REAL, ExpensesPaymentReceipt REAL, LastAnnualRentalPreTax REAL, "
    "LastAnnualRentalPreTaxAndPreCharges REAL, LastAnnualRentalWithTaxAndPreCharges REAL, "
    "LastAnnualRentalPreTaxAndCharges REAL, LastAnnualRentalWithTaxAndCharges REAL, "
    "IbanCode REAL);";

const char* const kSelect = "SELECT * FROM Customer ORDER BY CompanyName";

const std::string& insert_statement() {
  static const std::string sql = [] {
    std::string names, marks;
    for (const auto& column : CustomerDataCustomer::columns) {
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += column.name;
      marks += "?";
    }
    return "INSERT INTO Customer (" + names + ") VALUES (" + marks + ");";
  }();
  return sql;
}

const std::string& update_statement() {
  static const std::string sql = [] {
    std::string sets;
    for (const auto& column : CustomerDataCustomer::columns) {
      if (!sets.empty()) sets += ", ";
      sets += std::string(column.name) + "=?";
    }
    return "UPDATE Customer SET " + sets + " WHERE CompanyName=?;";
  }();
  return sql;
}

int column_index(const char* name) {
  static const std::unordered_map<std::string_view, int> indices = [] {
    std::unordered_map<std::string_view, int> map;
    for (std::size_t i = 0; i < CustomerDataCustomer::columns.size(); ++i)
      map.emplace(CustomerDataCustomer::columns[i].name, static_cast<int>(i));
    return map;
  }();
  if (!name) return -1;
  auto found = indices.find(name);
  return found == indices.end() ? -1 : found->second;
}

// A text as an SQL literal, for the statements that are printed.
std::string quoted(const Text& text) {
  return "'" + string_replace(text ? text->c_str() : "", "'", "''").value_or("") + "'";
}

int select_trampoline(void* store, int columns, char** values, char** names) {
  return static_cast<TenantStore*>(store)->exec_callback_select_table_customer(columns, values,
                                                                                names);
}

}  // namespace

Text string_replace(const char* text, const char* old, const char* replacement) {
  g_return_val_if_fail(text != NULL, std::nullopt);
  g_return_val_if_fail(old != NULL && *old != '\0', std::string(text));
  g_return_val_if_fail(replacement != NULL, std::string(text));
  const std::string_view source(text), pattern(old);
  std::string result;
  result.reserve(source.size());
  std::size_t from = 0;
  for (std::size_t at; (at = source.find(pattern, from)) != std::string_view::npos;
       from = at + pattern.size()) {
    result.append(source, from, at - from);
    result += replacement;
  }
  result.append(source, from, std::string_view::npos);
  return result;
}

std::vector<Text> stored_values(const CustomerDataCustomer& record) {
  std::vector<Text> values;
  values.reserve(CustomerDataCustomer::columns.size());
  for (const auto& column : CustomerDataCustomer::columns) values.push_back(record.*column.member);

  auto translate = [](const Text& label, const auto& from, const auto& to) -> Text {
    const int position = label ? billing_labels::position_of(label->c_str(), from) : -1;
    return std::string(position < 0 ? "NULL" : to[position]);
  };
  values[column_index("RentPeriodicity")] =
      translate(record.RentPeriodicity, billing_labels::periodicities_fr,
                billing_labels::periodicities_stored);
  values[column_index("RentReview")] = translate(
      record.RentReview, billing_labels::months_fr, billing_labels::months_stored);
  return values;
}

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

int TenantStore::open_connection(const char* failure_format) {
  // SQLite opens a private temporary database for an empty name: whatever
  // was stored there would vanish, so no path means no connection at all.
  if (!path_database_customer || path_database_customer->empty()) {
    error_message = std::string("aucun chemin de base de donnees n'est defini");
    g_print(failure_format, SQLITE_CANTOPEN, error_message->c_str());
    return -1;
  }
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path_database_customer->c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  database.reset(raw);
  if (code != SQLITE_OK) {
    error_message = std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    g_print(failure_format, code, error_message->c_str());
    return -1;
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return 0;
}

int TenantStore::exec_select(const char* sql) {
  if (!database) {
    g_critical("%s: no connection, statement not run: %s", G_STRFUNC, sql);
    return SQLITE_OK;
  }
  char* error = nullptr;
  const int code = sqlite3_exec(database.get(), sql, select_trampoline, this, &error);
  error_message = error ? Text(error) : std::nullopt;
  sqlite3_free(error);
  return code;
}

StatementResult TenantStore::execute(const char* sql, const std::vector<Text>& values) {
  if (!database) {
    g_critical("%s: no connection, statement not run: %s", G_STRFUNC, sql);
    return StatementResult{};
  }
  StatementResult result = run_bound(database.get(), sql, values);
  error_message = result.error;
  return result;
}

int TenantStore::create_database() {
  if (open_connection("Probleme creation de la base : %d : %s\n") != 0) return -1;
  return create_table_customer();
}

int TenantStore::create_table_customer() {
  if (execute(kCreateTable, {}).code != SQLITE_OK) {
    g_print("Erreur requete : %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

int TenantStore::select_table_customer() {
  if (open_connection("Error : %d : %s\n") != 0) return -1;
  index_customer = 0;
  if (exec_select(kSelect) != SQLITE_OK) {
    g_print("Error : %s\n", text_or_null(error_message));
    return -1;
  }
  number_customer = index_customer;
  return 0;
}

int TenantStore::exec_callback_select_table_customer(int columns, char** values,
                                                     char** names) {
  if (static_cast<std::size_t>(index_customer) >= list_data_customer.size())
    list_data_customer.resize(index_customer + 1);
  CustomerDataCustomer& slot = list_data_customer[index_customer];
  for (int i = 0; i < columns; ++i) {
    const int index = column_index(names ? names[i] : nullptr);
    if (index < 0) continue;
    const char* value = values ? values[i] : nullptr;
    slot.*CustomerDataCustomer::columns[index].member = value ? Text(value) : std::nullopt;
  }
  // The stored word goes back to its French label. An unknown word stays as
  // it is, so the calendar sees it as a bad periodicity rather than some
  // earlier tenant's periodicity.
  if (slot.RentPeriodicity) {
    const int position =
        billing_labels::position_of(slot.RentPeriodicity->c_str(),
                                    billing_labels::periodicities_stored);
    if (position >= 0) slot.RentPeriodicity = billing_labels::periodicities_fr[position];
  }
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

int TenantStore::delete_table_customer(const char* companyName) {
  g_return_val_if_fail(companyName != NULL, 0);
  const std::string shown = "DELETE FROM Customer WHERE CompanyName=" +
                            quoted(std::string(companyName)) + ";";
  g_print("Requete %s\n", shown.c_str());
  if (execute("DELETE FROM Customer WHERE CompanyName=?;", {std::string(companyName)}).code !=
      SQLITE_OK) {
    g_print("Erreur requete : %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

int TenantStore::insert_table_customer() {
  if (open_connection("Error : %d : %s\n") != 0) return -1;
  if (execute(insert_statement().c_str(), stored_values(data_customer)).code != SQLITE_OK) {
    g_print("Error : %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

int TenantStore::update_table_customer(const CustomerDataCustomer& record, const char* key) {
  g_return_val_if_fail(key != NULL, -1);
  if (open_connection("Error : %d : %s\n") != 0) return -1;

  std::vector<Text> values = stored_values(record);
  std::string shown = "UPDATE Customer SET ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) shown += ", ";
    shown += std::string(CustomerDataCustomer::columns[i].name) + "=" + quoted(values[i]);
  }
  shown += " WHERE CompanyName=" + quoted(std::string(key)) + ";";
  g_print("Requete %s\n", shown.c_str());

  values.emplace_back(key);
  if (execute(update_statement().c_str(), values).code != SQLITE_OK) {
    g_print("Erreur %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}
