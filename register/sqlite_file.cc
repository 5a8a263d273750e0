#include "register/sqlite_file.h"

#include "register/french_order.h"
#include "register/register_traces.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// Marks an error text that is already the plain reason, for the user.
constexpr const char* kPlainPrefix = "\x01";

// A read of the register may take this long at most: a register made by
// another tool could compute forever (a recursive view, say).
constexpr gint64 kReadMicroseconds = 5'000'000;
// Each thread's own, as its connections are.
thread_local gint64 read_deadline = 0;

int read_time_over(void*) {
  return read_deadline != 0 && g_get_monotonic_time() > read_deadline ? 1 : 0;
}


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

}  // namespace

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

std::string plain_message(const std::string& reason) { return kPlainPrefix + reason; }

std::string without_plain_mark(const Text& message) {
  std::string said = message.value_or("");
  if (said.rfind(kPlainPrefix, 0) == 0) said.erase(0, std::strlen(kPlainPrefix));
  return said;
}

ReadTimeLimit::ReadTimeLimit() { read_deadline = g_get_monotonic_time() + kReadMicroseconds; }

ReadTimeLimit::~ReadTimeLimit() { read_deadline = 0; }

bool open_register_file(const Text& path_given, bool create, const char* failure_format,
                        Connection& database, StatementResult& failure) {
  auto fail = [&failure](int code, const std::string& message) {
    failure = StatementResult{code, message};
  };
  // SQLite opens a private temporary database for an empty name: whatever
  // was stored there would vanish, so no path means no connection at all.
  if (!path_given || path_given->empty()) {
    fail(SQLITE_CANTOPEN, "aucun chemin de base de donnees n'est defini");
    register_traces::open_failed(failure_format, SQLITE_CANTOPEN, *failure.error);
    return false;
  }
  const std::string& path = *path_given;
  if (!names_a_file(path)) {
    fail(SQLITE_CANTOPEN, "'" + path + "' ne designe aucun fichier sur le disque");
    register_traces::open_failed(failure_format, SQLITE_CANTOPEN, *failure.error);
    return false;
  }
  // A FIFO would block the first read and a device would swallow or never
  // end the register: only regular files, and folders, which SQLite
  // refuses by itself, are opened.
  GStatBuf info;
  if (g_stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    fail(SQLITE_CANTOPEN, "'" + path + "' n'est pas un fichier ordinaire");
    register_traces::open_failed(failure_format, SQLITE_CANTOPEN, *failure.error);
    return false;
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
      register_traces::open_failed(failure_format, SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
      return false;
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
    register_traces::open_failed(failure_format, code, *failure.error);
    return false;
  }
  lock_wait::install(raw);
  sqlite3_create_collation_v2(raw, "french", SQLITE_UTF8, nullptr, compare_french, nullptr);
  sqlite3_progress_handler(raw, 10000, read_time_over, nullptr);
  failure = StatementResult{};
  return true;
}

bool open_register_reader(const std::string& path, Connection& database, StatementResult& failure) {
  GStatBuf info;
  if (!names_a_file(path) || g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    failure = StatementResult{SQLITE_CANTOPEN, std::string()};
    return false;
  }
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  database.reset(raw);
  if (code != SQLITE_OK) {
    failure = StatementResult{code, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code)};
    database.reset();
    return false;
  }
  // Its thread has no window to keep answering: it simply waits, a while.
  sqlite3_busy_timeout(raw, static_cast<int>(lock_wait::kLockWaitMicroseconds / 1000));
  sqlite3_create_collation_v2(raw, "french", SQLITE_UTF8, nullptr, compare_french, nullptr);
  sqlite3_progress_handler(raw, 10000, read_time_over, nullptr);
  failure = StatementResult{};
  return true;
}
