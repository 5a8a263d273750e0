#include "shell/configuration_file.h"

#include "shell/regular_file.h"

#include <gio/gio.h>

#include <cerrno>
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
                             kDatabaseKey, &error);
    if (!error.empty()) config_error = error;
    return name;
  }
  g_print(" tenant.conf n'existe pas!\n Creation du fichier de configuration!\n");
  create_default_config_file(path_config_file ? path_config_file->c_str() : kFileName);
  return std::string(kDefaultDatabase);
}

std::optional<std::string> ConfigurationFile::return_value(const char* fileconfig,
                                                           const char* varapp,
                                                           std::string* error) {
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
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t first_space = line.find(' ');
    if (line.substr(0, first_space) != varapp) continue;
    if (first_space == std::string_view::npos) {
      result.reset();  // the key alone: no value, and the last line decides
    } else {
      std::string_view value = line.substr(first_space + 1);
      result = std::string(value.substr(0, value.find(' ')));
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
