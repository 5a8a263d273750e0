#include "customer/tenant_store.h"

#include <functional>

#include "billing/billing_type.h"
#include "register/french_order.h"
#include "register/register_traces.h"
#include "register/stored_form.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace {

// Marks an error text that is already the plain reason, for the user.
constexpr const char* kPlainPrefix = "\x01";

// Initial room of the list; it grows past this for larger registers.
constexpr std::size_t kInitialSlots = 50;

// What the overview grid shows of each tenant.
const char* const kOverviewColumns[] = {"CompanyName", "RentPeriodicity", "RentReview",
                                        "AnnualRentPreTax"};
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

using register_traces::Assignments;
using register_traces::quoted;

// A read of the register may take this long at most: a register made by
// another tool could compute forever (a recursive view, say).
constexpr gint64 kReadMicroseconds = 5'000'000;
gint64 read_deadline = 0;

int read_time_over(void*) {
  return read_deadline != 0 && g_get_monotonic_time() > read_deadline ? 1 : 0;
}

// Reads run within kReadMicroseconds from here on, until the guard goes.
class ReadTimeLimit {
 public:
  ReadTimeLimit() { read_deadline = g_get_monotonic_time() + kReadMicroseconds; }
  ~ReadTimeLimit() { read_deadline = 0; }
  ReadTimeLimit(const ReadTimeLimit&) = delete;
  ReadTimeLimit& operator=(const ReadTimeLimit&) = delete;
};

int compare_french(void*, int size_a, const void* a, int size_b, const void* b) {
  return french_compare(std::string_view(static_cast<const char*>(a), size_a),
                        std::string_view(static_cast<const char*>(b), size_b));
}

}  // namespace

std::optional<std::string> dangling_link_target(const std::string& path) {
  GStatBuf info;
  if (path.empty() || g_lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
      g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    return std::nullopt;
  char* target = g_file_read_link(path.c_str(), nullptr);
  std::string result = target ? target : "";
  g_free(target);
  return result;
}

namespace {

// Why a register could not be made at `path`, from the system's error.
std::string creation_failure(const std::string& path, int error) {
  gchar* folder_raw = g_path_get_dirname(path.c_str());
  const std::string folder = folder_raw;
  g_free(folder_raw);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "le dossier « " + shortened(folder) + " » n'existe pas : le registre « " +
             shortened(path) + " » ne peut pas y être créé";
    case ENAMETOOLONG:
      return "le nom « " + shortened(path) + " » est trop long pour le système de fichiers";
    case EACCES:
    case EPERM:
      return "vous n'avez pas le droit de créer le registre « " + shortened(path) +
             " » dans le dossier « " + shortened(folder) + " »";
    case EROFS:
      return "le dossier « " + shortened(folder) + " » est en lecture seule : le registre « " +
             shortened(path) + " » ne peut pas y être créé";
    case ENOSPC:
    case EDQUOT:
      return "le disque est plein : le registre « " + shortened(path) + " » n'a pas pu être créé";
    default:
      return "le registre « " + shortened(path) + " » n'a pas pu être créé (" +
             g_strerror(error) + ")";
  }
}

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
  // An input left absent (no entry chosen in its list) is stored as the
  // empty text, by a file and a server alike, as programs that read the
  // table expect.
  for (const auto& column : CustomerDataCustomer::columns)
    values.push_back(stored_form(column.type, record.*column.member).value_or(std::string()));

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

void take_stored_words(CustomerDataCustomer& record) {
  if (!record.RentPeriodicity) return;
  const int position = billing_labels::position_of(record.RentPeriodicity->c_str(),
                                                   billing_labels::periodicities_stored);
  if (position >= 0) record.RentPeriodicity = billing_labels::periodicities_fr[position];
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
  if (detail.rfind(kPlainPrefix, 0) == 0) return detail.substr(std::strlen(kPlainPrefix));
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
    case SQLITE_INTERRUPT:
      reason = "le registre n'a pas pu être lu à temps : sa lecture a été arrêtée après 5 "
               "secondes";
      break;
    case SQLITE_CANTOPEN:
      if (auto link = dangling_link_target(path.value_or(""))) {
        reason = "le registre est un lien vers « " + shortened(*link) +
                 " » qui n'existe pas : le support est-il branché ?";
      } else if (!path || path->empty())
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
    // The register holds names, phones and rents: only its owner reads it,
    // SQLite would make it readable by everyone. Never through a link: a
    // dangling one points where the register is not (a share that is not
    // mounted today), and a register made there would be a stranger.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    GStatBuf link;
    const bool is_link = g_lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (is_link || (error != 0 && error != EEXIST)) {
      const auto target = dangling_link_target(path);
      fail(SQLITE_CANTOPEN,
           std::string(kPlainPrefix) +
               (target ? "le registre est un lien vers « " + shortened(*target) +
                             " » qui n'existe pas : le support est-il branché ?"
                : is_link ? "le registre « " + shortened(path) +
                                " » est un lien symbolique : aucun registre n'est créé à "
                                "travers un lien"
                          : creation_failure(path, error)));
      // The line says what SQLite would have said; the dialog says why.
      g_print(failure_format, SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
      return -1;
    }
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
  sqlite3_create_collation_v2(raw, "french", SQLITE_UTF8, nullptr, compare_french, nullptr);
  sqlite3_progress_handler(raw, 10000, read_time_over, nullptr);
  return 0;
}

int TenantStore::open_register(const char* failure_format) {
  return open_connection(failure_format, false);
}

int TenantStore::examine_row_key() {
  // The table's own columns may take any of the row id's three names.
  StatementResult result;
  Statement schema = prepare_bound(
      database.get(),
      "SELECT type, coalesce(sql, '') FROM sqlite_master WHERE name='Customer' COLLATE NOCASE",
      {}, result);
  if (!schema) return fail(result.code, result.error.value_or(""));
  int code = sqlite3_step(schema.get());
  lock_wait::settled(code);
  if (code != SQLITE_ROW && code != SQLITE_DONE) return fail(code, sqlite3_errmsg(database.get()));
  std::string type, sql;
  if (code == SQLITE_ROW) {
    type = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
    sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1));
  }
  schema.reset();
  gchar* upper = g_ascii_strup(sql.c_str(), -1);
  std::string folded;
  for (const char* p = upper; *p; ++p)
    if (!g_ascii_isspace(*p)) folded += *p;
  g_free(upper);

  row_key_name.clear();
  read_only.reset();
  table_columns.clear();
  std::vector<std::string> columns;
  Statement info = prepare_bound(database.get(), "PRAGMA table_info(Customer)", {}, result);
  if (!info) return fail(result.code, result.error.value_or(""));
  while ((code = sqlite3_step(info.get())) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
    table_columns.emplace_back(name ? name : "");
    gchar* lower = g_ascii_strdown(name ? name : "", -1);
    columns.emplace_back(lower);
    g_free(lower);
  }
  lock_wait::settled(code);
  if (code != SQLITE_DONE) return fail(code, sqlite3_errmsg(database.get()));
  if (type == "view") {
    read_only = "la table Customer de ce registre est une vue : ses lignes ne peuvent être ni "
                "modifiées ni supprimées";
    return 0;
  }
  if (folded.find("WITHOUTROWID") != std::string::npos) {
    read_only = "la table Customer de ce registre n'a pas d'identifiant de ligne (WITHOUT "
                "ROWID) : ses lignes ne peuvent être ni modifiées ni supprimées";
    return 0;
  }
  for (const char* alias : {"rowid", "_rowid_", "oid"}) {
    if (std::find(columns.begin(), columns.end(), alias) == columns.end()) {
      row_key_name = alias;
      return 0;
    }
  }
  read_only = "la table Customer de ce registre a des colonnes nommées rowid, _rowid_ et oid : "
              "ses lignes ne peuvent pas être désignées une à une, ni modifiées ni supprimées";
  return 0;
}

std::string TenantStore::select_sql(bool one_row, bool overview) const {
  // The row id comes first so that the row handler sees exactly the
  // table's own columns after it. The overview reads only what it shows:
  // no row's version is taken before it is opened.
  const std::string key = row_key_name.empty() ? "NULL" : row_key_name;
  std::string columns = ", *";
  if (overview) {
    columns.clear();
    for (const char* column : kOverviewColumns)
      if (std::find(table_columns.begin(), table_columns.end(), column) != table_columns.end())
        columns += std::string(", ") + column;
  }
  const std::string from = "SELECT " + key + columns + " FROM Customer ";
  if (one_row) return from + "WHERE " + key + "=?";
  return from + "ORDER BY CompanyName COLLATE french" +
         (row_key_name.empty() ? "" : ", " + row_key_name);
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

int TenantStore::select_table_customer() { return select_rows(false); }

int TenantStore::select_overview() { return select_rows(true); }

int TenantStore::select_rows(bool overview) {
  if (open_connection("Error : %d : %s\n", false) != 0) return -1;
  index_customer = 0;
  ReadTimeLimit limit;
  StatementResult result;
  if (examine_row_key() != 0) result = StatementResult{error_code, error_message};
  Statement statement;
  if (result.code == SQLITE_OK)
    statement = prepare_bound(database.get(), select_sql(false, overview).c_str(), {}, result);
  if (statement) {
    const int shown = overview ? sqlite3_column_count(statement.get()) - 1 : -1;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) take_row(statement.get(), shown);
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

void TenantStore::take_row(sqlite3_stmt* st, int shown) {
  // The digest first: reading a value as text converts it, and its type
  // is then no longer the stored one. The overview's rows have none.
  if (static_cast<std::size_t>(index_customer) >= list_row_identity.size())
    list_row_identity.resize(index_customer + 1);
  auto& identity = list_row_identity[index_customer];
  if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
    identity = RowIdentity{sqlite3_column_int64(st, 0), shown < 0 ? row_digest(st, 1) : ""};
  else
    identity.reset();
  // A slot filled before keeps nothing of its earlier tenant in the
  // columns that this read leaves out.
  if (shown >= 0 && static_cast<std::size_t>(index_customer) < list_data_customer.size())
    CustomerDataCustomer::destroy(list_data_customer[index_customer]);
  // The row handler sees the table's columns as SELECT * gives them, or
  // those the overview shows.
  const int columns = shown < 0 ? sqlite3_column_count(st) - 1 : shown;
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

int TenantStore::read_row(sqlite3_int64 key, CustomerDataCustomer& record, RowIdentity& row) {
  if (open_connection("Error : %d : %s\n", false) != 0) return -1;
  ReadTimeLimit limit;
  if (examine_row_key() != 0) return -1;
  if (row_key_name.empty()) return 0;
  StatementResult result;
  Statement statement = prepare_bound(database.get(), select_sql(true, false).c_str(), {}, result);
  if (!statement) return fail(result.code, result.error.value_or(""));
  sqlite3_bind_int64(statement.get(), 1, key);
  const int code = sqlite3_step(statement.get());
  lock_wait::settled(code);
  if (code == SQLITE_DONE) return 0;
  if (code != SQLITE_ROW) return fail(code, sqlite3_errmsg(database.get()));
  // Read through the same row handler as the list, into a slot of its own.
  const gint32 saved_index = index_customer;
  index_customer = static_cast<gint32>(list_data_customer.size());
  take_row(statement.get(), -1);
  record = std::move(list_data_customer.back());
  row = *list_row_identity.back();
  list_data_customer.pop_back();
  list_row_identity.pop_back();
  index_customer = saved_index;
  return 1;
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
  Statement statement = prepare_bound(database.get(), select_sql(true, false).c_str(), {}, result);
  if (!statement) {
    fail(result.code, result.error.value_or(""));
    return RowWrite::failed;
  }
  sqlite3_bind_int64(statement.get(), 1, row.key);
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
                                 const CustomerDataCustomer& edited,
                                 const std::function<RowWrite()>& also) {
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
      register_traces::update_statement(sets.shown, row_key_name, row.key);
      sets.values.emplace_back();  // the slot of the row id
      const std::string sql =
          "UPDATE Customer SET " + sets.bound + " WHERE " + row_key_name + "=?;";
      if (RowWrite written = run_on_row(sql.c_str(), sets.values, row.key);
          written != RowWrite::done)
        return written;
    }
    if (also)
      if (RowWrite written = also(); written != RowWrite::done) return written;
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
    std::string said = error_message.value_or("");
    if (said.rfind(kPlainPrefix, 0) == 0) said.erase(0, std::strlen(kPlainPrefix));
    g_print("%s%s\n", refusal, said.c_str());
    return outcome;
  };
  WriteTransaction transaction(database.get());
  if (transaction.begun().code != SQLITE_OK) {
    fail(transaction.begun().code, transaction.begun().error.value_or(""));
    return refused(RowWrite::failed);
  }
  if (examine_row_key() != 0) return refused(RowWrite::failed);
  if (read_only) {
    fail(SQLITE_READONLY, std::string(kPlainPrefix) + *read_only);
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

RowWrite TenantStore::delete_row(const RowIdentity& row, const char* companyName,
                                 const std::function<RowWrite()>& before) {
  g_return_val_if_fail(companyName != NULL, RowWrite::failed);
  register_traces::delete_statement(std::string(companyName));
  // A new connection: the one of the last read may be on a file that has
  // since been moved away.
  if (open_connection("Erreur requete : %d : %s\n", false) != 0) return RowWrite::failed;
  return write_unchanged_row(row, "Erreur requete : ", [&] {
    if (before)
      if (RowWrite done = before(); done != RowWrite::done) return done;
    const std::string sql = "DELETE FROM Customer WHERE " + row_key_name + "=?;";
    return run_on_row(sql.c_str(), {Text()}, row.key);
  });
}

std::string TenantStore::failure_reason() const {
  return plain_reason(error_code, error_message, path_database_customer);
}
