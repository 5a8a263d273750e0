#include "shell/configuration_file.h"

#include "invoices/atomic_file.h"
#include "shell/regular_file.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

std::optional<std::string> owned_path(GFile* file) {
  if (!file) return std::nullopt;
  char* path = g_file_get_path(file);
  std::optional<std::string> result = path ? std::optional<std::string>(path) : std::nullopt;
  g_free(path);
  return result;
}

}  // namespace

bool ConfigurationFile::locate_config_file() {
  GFile* file = g_file_new_for_path(kFileName);
  GFile* parent = g_file_get_parent(file);
  path_directory = owned_path(parent);
  path_config_file = owned_path(file);
  g_print("Chemin du repertoire : %s\n", path_directory ? path_directory->c_str() : nullptr);
  g_print("Chemin du fichier : %s\n", path_config_file ? path_config_file->c_str() : nullptr);
  const bool exists = g_file_query_exists(file, nullptr);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
  return exists;
}

std::optional<std::string> ConfigurationFile::select_database_file_name(bool exists) {
  if (exists) {
    g_print("tenant.conf existe!\n");
    std::string error;
    auto name = return_value(path_config_file ? path_config_file->c_str() : kFileName,
                             kDatabaseKey, &error, &configured_value);
    if (!error.empty()) config_error = error;
    return name;
  }
  g_print(" tenant.conf n'existe pas!\n Creation du fichier de configuration!\n");
  create_default_config_file(path_config_file ? path_config_file->c_str() : kFileName);
  return std::string(kDefaultDatabase);
}

std::optional<std::string> ConfigurationFile::return_value(const char* fileconfig,
                                                           const char* varapp,
                                                           std::string* error,
                                                           std::optional<std::string>* whole_value) {
  g_return_val_if_fail(fileconfig != NULL, std::nullopt);
  g_return_val_if_fail(varapp != NULL, std::nullopt);

  std::string content, failure;
  const bool read = read_regular_file(fileconfig, kMaxBytes, content, failure);
  if (!read) {
    g_print("Error : %s\n", failure.c_str());
    if (error) *error = failure;
  }

  // What was read before a failure still counts, line by line.
  std::optional<std::string> result;
  std::string_view rest(content);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A line saved by a Windows editor ends in a carriage return, and an
    // editor may leave blanks after the value: neither is part of it.
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ' ||
                                trimmed.back() == '\t'))
      trimmed.remove_suffix(1);
    line = trimmed;
    const std::size_t first_space = line.find(' ');
    if (line.substr(0, first_space) != varapp) continue;
    if (first_space == std::string_view::npos) {
      result.reset();  // the key alone: no value, and the last line decides
      if (whole_value) whole_value->reset();
    } else {
      std::string_view value = line.substr(first_space + 1);
      result = std::string(value.substr(0, value.find(' ')));
      if (whole_value) *whole_value = std::string(value);
    }
  }
  return result;
}

void ConfigurationFile::create_default_config_file(const char* path) {
  g_return_if_fail(path != NULL);
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    g_print("Error : %s\n", g_strerror(errno));
    return;
  }
  const std::size_t size = std::strlen(kDefaultContent);
  const ssize_t written = write(fd, kDefaultContent, size);
  const int write_error = written < 0 ? errno : 0;
  close(fd);
  if (write_error) {
    g_print("Error : %s\n", g_strerror(write_error));
  } else if (static_cast<std::size_t>(written) != size) {
    g_print("Error : %s\n", g_strerror(ENOSPC));
  }
}

bool ConfigurationFile::remember_register(const char* path, const std::string& name,
                                          std::string& error) {
  if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos) {
    error = "le chemin « " + name +
            " » contient une espace ou un saut de ligne, que tenant.conf ne peut pas noter";
    return false;
  }
  std::string content, failure;
  if (g_file_test(path, G_FILE_TEST_EXISTS) && !read_regular_file(path, kMaxBytes, content, failure)) {
    error = "tenant.conf : " + failure;
    return false;
  }
  // Every other line stays as it was; the register's line comes last. A
  // server's line would win over it at the next start: it is kept, as a
  // comment, for the user to bring back.
  std::string kept;
  std::string_view rest(content);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::string_view key = line.substr(0, line.find(' '));
    if (!key.empty() && key.back() == '\r') key.remove_suffix(1);
    if (key == kDatabaseKey) continue;
    if (key == kServerKey) kept += "# ";
    kept.append(line);
    kept += '\n';
  }
  kept += std::string(kDatabaseKey) + " " + name + "\n";

  // A tenant.conf that is a link stays one: its file is the one replaced.
  char* resolved = realpath(path, nullptr);
  const std::string target = resolved ? resolved : path;
  free(resolved);
  // What it said before stays beside it, for a user who wants it back.
  if (g_file_test(path, G_FILE_TEST_EXISTS)) {
    std::string copy_error;
    if (!write_file_atomically(std::string(path) + kCopySuffix, content, 0600, copy_error)) {
      error = "la copie de tenant.conf n'a pas pu être gardée : " + copy_error;
      return false;
    }
  }
  std::string temporary = target + ".XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "tenant.conf n'a pas pu être réécrit : " + std::string(g_strerror(errno));
    return false;
  }
  std::size_t written = 0;
  int write_error = 0;
  while (written < kept.size()) {
    const ssize_t n = write(fd, kept.data() + written, kept.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (!write_error && fsync(fd) != 0) write_error = errno;
  close(fd);
  if (!write_error && rename(temporary.c_str(), target.c_str()) != 0) write_error = errno;
  if (write_error) {
    unlink(temporary.c_str());
    error = "tenant.conf n'a pas pu être réécrit : " + std::string(g_strerror(write_error));
    return false;
  }
  return true;
}
