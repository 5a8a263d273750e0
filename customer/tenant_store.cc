#include "customer/tenant_store.h"

#include <functional>

#include "billing/billing_type.h"

#include <cerrno>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace {

// Initial room of the list; it grows past this for larger registers.
constexpr std::size_t kInitialSlots = 50;

// The row id comes first so that the row handler sees exactly the table's
// own columns after it.
const char* const kSelect = "SELECT rowid, * FROM Customer ORDER BY CompanyName";
const char* const kSelectRow = "SELECT rowid, * FROM Customer WHERE rowid=?";
const char* const kConflict =
    "ce locataire a été modifié ou supprimé ailleurs depuis son affichage";

const std::string& create_statement() {
  static const std::string sql = [] {
    std::string columns;
    for (const auto& column : CustomerDataCustomer::columns) {
      if (!columns.empty()) columns += ", ";
      columns += std::string(column.name) + " " + column.type;
    }
    return "CREATE TABLE Customer (" + columns + ");";
  }();
  return sql;
}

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

// A text as an SQL literal, for the statements that are printed.
std::string quoted(const Text& text) {
  return "'" + string_replace(text ? text->c_str() : "", "'", "''").value_or("") + "'";
}

// "A=?, B=?" for running and "A='a', B='b'" for printing.
struct Assignments {
  std::string bound, shown;
  std::vector<Text> values;

  void add(const char* column, const Text& value) {
    if (!bound.empty()) {
      bound += ", ";
      shown += ", ";
    }
    bound += std::string(column) + "=?";
    shown += std::string(column) + "=" + quoted(value);
    values.push_back(value);
  }
};

// Steps `statement` to its end with the row id bound after its other values.
int step_with_rowid(sqlite3_stmt* statement, sqlite3_int64 rowid) {
  sqlite3_bind_int64(statement, sqlite3_bind_parameter_count(statement), rowid);
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  lock_wait::settled(code);
  return code == SQLITE_DONE ? SQLITE_OK : code;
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
  values[CustomerDataCustomer::column_index("RentPeriodicity")] =
      translate(record.RentPeriodicity, billing_labels::periodicities_fr,
                billing_labels::periodicities_stored);
  values[CustomerDataCustomer::column_index("RentReview")] = translate(
      record.RentReview, billing_labels::months_fr, billing_labels::months_stored);
  return values;
}

bool names_a_file(const std::string& path) {
  // SQLite keeps ":memory:" in memory, takes "" for a temporary file, and
  // reads "file:" as a URI whose options may name another file.
  return !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
}

ExistingFile examine_register_file(const std::string& path) {
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) return errno == ENOENT ? ExistingFile::none
                                                               : ExistingFile::other;
  if (!S_ISREG(info.st_mode)) return ExistingFile::other;
  if (info.st_size == 0) return ExistingFile::empty;
  // Read only: looking must not change the file, whatever it is.
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection db(raw);
  StatementResult result;
  Statement statement = prepare_bound(
      db.get(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name='Customer'", {}, result);
  const bool found = statement && sqlite3_step(statement.get()) == SQLITE_ROW;
  return found ? ExistingFile::tenant_register : ExistingFile::other;
}

std::string plain_reason(int code, const Text& message, const Text& path) {
  const std::string detail = message.value_or("");
  std::string reason;
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      reason = "le registre est verrouillé par un autre programme";
      break;
    case SQLITE_NOTADB:
      reason = "le fichier n'est pas une base de données SQLite";
      break;
    case SQLITE_CORRUPT:
      reason = "le fichier du registre est endommagé";
      break;
    case SQLITE_READONLY:
      reason = "le registre ne peut pas être modifié : le fichier ou son dossier est en "
               "lecture seule";
      break;
    case SQLITE_FULL:
      reason = "le disque est plein";
      break;
    case SQLITE_IOERR:
      reason = "le disque n'a pas pu être lu ou écrit";
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      reason = "l'accès au registre est refusé";
      break;
    case SQLITE_CANTOPEN:
      if (!path || path->empty())
        reason = "aucun fichier de registre n'est désigné (ligne FILE_TENANT de tenant.conf)";
      else if (!names_a_file(*path))
        reason = "« " + shortened(*path) + " » ne désigne aucun fichier sur le disque";
      else if (detail.find("fichier ordinaire") != std::string::npos)
        reason = "« " + shortened(*path) + " » n'est pas un fichier ordinaire";
      else if (!g_file_test(path->c_str(), G_FILE_TEST_EXISTS))
        reason = "le fichier du registre est introuvable : il a peut-être été déplacé ou "
                 "supprimé";
      else
        reason = "le fichier du registre ne peut pas être ouvert";
      break;
    case SQLITE_ERROR:
      if (detail.rfind("no such table", 0) == 0)
        reason = "le fichier ne contient pas de table Customer : ce n'est pas un registre de "
                 "locataires";
      else if (detail.find("column") != std::string::npos)
        reason = "la table Customer de ce fichier n'a pas les colonnes d'un registre de "
                 "locataires";
      break;
    default:
      break;
  }
  if (reason.empty()) return detail.empty() ? std::string("erreur inconnue") : shortened(detail);
  if (!detail.empty() && detail != reason && (code & 0xff) != SQLITE_CANTOPEN)
    reason += " (" + shortened(detail) + ")";
  return reason;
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

int TenantStore::fail(int code, const std::string& message) {
  error_code = code;
  error_message = message;
  return -1;
}

int TenantStore::open_connection(const char* failure_format, bool create) {
  // SQLite opens a private temporary database for an empty name: whatever
  // was stored there would vanish, so no path means no connection at all.
  if (!path_database_customer || path_database_customer->empty()) {
    fail(SQLITE_CANTOPEN, "aucun chemin de base de donnees n'est defini");
    g_print(failure_format, SQLITE_CANTOPEN, error_message->c_str());
    return -1;
  }
  const std::string& path = *path_database_customer;
  if (!names_a_file(path)) {
    fail(SQLITE_CANTOPEN, "'" + path + "' ne designe aucun fichier sur le disque");
    g_print(failure_format, SQLITE_CANTOPEN, error_message->c_str());
    return -1;
  }
  // A FIFO would block the first read and a device would swallow or never
  // end the register: only regular files, and folders, which SQLite
  // refuses by itself, are opened.
  GStatBuf info;
  if (g_stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    fail(SQLITE_CANTOPEN, "'" + path + "' n'est pas un fichier ordinaire");
    g_print(failure_format, SQLITE_CANTOPEN, error_message->c_str());
    return -1;
  }
  if (create) {
    // The register holds names, phones and rents: only its owner reads it.
    // SQLite would make it readable by everyone.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  // Only creation may make a file: a register that went away must be
  // reported, not replaced by an empty one.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  database.reset(raw);
  if (code != SQLITE_OK) {
    fail(code, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    g_print(failure_format, code, error_message->c_str());
    return -1;
  }
  lock_wait::install(raw);
  return 0;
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
  if (open_connection("Probleme creation de la base : %d : %s\n", true) != 0) return -1;
  return create_table_customer();
}

int TenantStore::create_table_customer() {
  if (execute(create_statement().c_str(), {}).code != SQLITE_OK) {
    g_print("Erreur requete : %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

int TenantStore::select_table_customer() {
  if (open_connection("Error : %d : %s\n", false) != 0) return -1;
  index_customer = 0;
  StatementResult result;
  Statement statement = prepare_bound(database.get(), kSelect, {}, result);
  if (statement) {
    sqlite3_stmt* st = statement.get();
    // The row handler sees the table's columns as SELECT * gives them.
    const int columns = sqlite3_column_count(st) - 1;
    std::vector<char*> names(columns), values(columns);
    for (int i = 0; i < columns; ++i)
      names[i] = const_cast<char*>(sqlite3_column_name(st, i + 1));
    int code;
    while ((code = sqlite3_step(st)) == SQLITE_ROW) {
      if (static_cast<std::size_t>(index_customer) >= list_row_identity.size())
        list_row_identity.resize(index_customer + 1);
      auto& identity = list_row_identity[index_customer];
      if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        identity = RowIdentity{sqlite3_column_int64(st, 0), row_digest(st, 1)};
      else
        identity.reset();
      for (int i = 0; i < columns; ++i)
        values[i] = reinterpret_cast<char*>(const_cast<unsigned char*>(
            sqlite3_column_text(st, i + 1)));
      exec_callback_select_table_customer(columns, values.data(), names.data());
    }
    lock_wait::settled(code);
    if (code != SQLITE_DONE) result = StatementResult{code, sqlite3_errmsg(database.get())};
  }
  error_code = result.code;
  error_message = result.error;
  if (result.code != SQLITE_OK) {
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
    const int index = CustomerDataCustomer::column_index(names ? names[i] : nullptr);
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

std::optional<RowIdentity> TenantStore::get_row_identity(int index) const {
  g_return_val_if_fail(index >= 0 && index < number_customer, std::nullopt);
  if (static_cast<std::size_t>(index) >= list_row_identity.size()) return std::nullopt;
  return list_row_identity[index];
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
  if (open_connection("Error : %d : %s\n", false) != 0) return -1;
  if (execute(insert_statement().c_str(), stored_values(data_customer)).code != SQLITE_OK) {
    g_print("Error : %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

int TenantStore::update_table_customer(const CustomerDataCustomer& record, const char* key) {
  g_return_val_if_fail(key != NULL, -1);
  if (open_connection("Error : %d : %s\n", false) != 0) return -1;

  Assignments sets;
  const std::vector<Text> values = stored_values(record);
  for (std::size_t i = 0; i < values.size(); ++i)
    sets.add(CustomerDataCustomer::columns[i].name, values[i]);
  g_print("Requete UPDATE Customer SET %s WHERE CompanyName=%s;\n", sets.shown.c_str(),
          quoted(std::string(key)).c_str());

  sets.values.emplace_back(key);
  const std::string sql = "UPDATE Customer SET " + sets.bound + " WHERE CompanyName=?;";
  if (execute(sql.c_str(), sets.values).code != SQLITE_OK) {
    g_print("Erreur %s\n", text_or_null(error_message));
    return -1;
  }
  return 0;
}

RowWrite TenantStore::check_unchanged(const RowIdentity& row, std::string* version_now) {
  StatementResult result;
  Statement statement = prepare_bound(database.get(), kSelectRow, {}, result);
  if (!statement) {
    fail(result.code, result.error.value_or(""));
    return RowWrite::failed;
  }
  sqlite3_bind_int64(statement.get(), 1, row.rowid);
  const int code = sqlite3_step(statement.get());
  lock_wait::settled(code);
  if (code == SQLITE_ROW) {
    std::string version = row_digest(statement.get(), 1);
    if (version_now) *version_now = version;
    if (version == row.version || version_now) return RowWrite::done;
  } else if (code != SQLITE_DONE) {
    fail(code, sqlite3_errmsg(database.get()));
    return RowWrite::failed;
  }
  fail(SQLITE_ABORT, kConflict);
  return RowWrite::conflict;
}

RowWrite TenantStore::update_row(RowIdentity& row, const CustomerDataCustomer& shown,
                                 const CustomerDataCustomer& edited) {
  if (open_connection("Error : %d : %s\n", false) != 0) return RowWrite::failed;

  // Only what the user changed: every other value stays byte for byte as
  // the file holds it, whatever the form could show of it.
  Assignments sets;
  const std::vector<Text> values = stored_values(edited);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto member = CustomerDataCustomer::columns[i].member;
    if (shown.*member != edited.*member) sets.add(CustomerDataCustomer::columns[i].name, values[i]);
  }

  std::string version;
  const RowWrite outcome = write_unchanged_row(row, "Erreur ", [&] {
    if (!sets.values.empty()) {
      g_print("Requete UPDATE Customer SET %s WHERE rowid=%lld;\n", sets.shown.c_str(),
              static_cast<long long>(row.rowid));
      sets.values.emplace_back();  // the slot of the row id
      const std::string sql = "UPDATE Customer SET " + sets.bound + " WHERE rowid=?;";
      if (RowWrite written = run_on_row(sql.c_str(), sets.values, row.rowid);
          written != RowWrite::done)
        return written;
    }
    // What the row holds now, the next edit's starting point.
    return check_unchanged(row, &version);
  });
  if (outcome == RowWrite::done) row.version = version;
  return outcome;
}

RowWrite TenantStore::run_on_row(const char* sql, const std::vector<Text>& values,
                                 sqlite3_int64 rowid) {
  StatementResult result;
  Statement statement = prepare_bound(database.get(), sql, values, result);
  const int code = statement ? step_with_rowid(statement.get(), rowid) : result.code;
  if (code == SQLITE_OK) return RowWrite::done;
  fail(code, statement ? sqlite3_errmsg(database.get()) : result.error.value_or(""));
  return RowWrite::failed;
}

RowWrite TenantStore::write_unchanged_row(const RowIdentity& row, const char* refusal,
                                          const std::function<RowWrite()>& write) {
  auto refused = [this, refusal](RowWrite outcome) {
    g_print("%s%s\n", refusal, text_or_null(error_message));
    return outcome;
  };
  WriteTransaction transaction(database.get());
  if (transaction.begun().code != SQLITE_OK) {
    fail(transaction.begun().code, transaction.begun().error.value_or(""));
    return refused(RowWrite::failed);
  }
  if (RowWrite outcome = check_unchanged(row); outcome != RowWrite::done) return refused(outcome);
  if (RowWrite outcome = write(); outcome != RowWrite::done) return refused(outcome);
  const StatementResult committed = transaction.commit();
  if (committed.code != SQLITE_OK) {
    fail(committed.code, committed.error.value_or(""));
    return refused(RowWrite::failed);
  }
  error_code = SQLITE_OK;
  error_message.reset();
  return RowWrite::done;
}

RowWrite TenantStore::delete_row(const RowIdentity& row, const char* companyName) {
  g_return_val_if_fail(companyName != NULL, RowWrite::failed);
  g_print("Requete DELETE FROM Customer WHERE CompanyName=%s;\n",
          quoted(std::string(companyName)).c_str());
  // A new connection: the one of the last read may be on a file that has
  // since been moved away.
  if (open_connection("Erreur requete : %d : %s\n", false) != 0) return RowWrite::failed;
  return write_unchanged_row(row, "Erreur requete : ", [&] {
    return run_on_row("DELETE FROM Customer WHERE rowid=?;", {Text()}, row.rowid);
  });
}

std::string TenantStore::failure_reason() const {
  return plain_reason(error_code, error_message, path_database_customer);
}
