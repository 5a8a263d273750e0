#pragma once

#include <cstddef>
#include <optional>
#include <string>

// tenant.conf in the working directory: where it is, what it says, and the
// default file written on a first start.
class ConfigurationFile {
 public:
  static constexpr const char* kFileName = "tenant.conf";
  static constexpr const char* kDatabaseKey = "FILE_TENANT";
  // A register on a server, for an office of several desks; when both
  // lines are there, the server wins.
  static constexpr const char* kServerKey = "SERVER_TENANT";
  static constexpr const char* kDefaultDatabase = "default_customer.db";
  static constexpr const char* kDefaultContent = "FILE_TENANT default_customer.db\n";
  // tenant.conf as it was before the program last changed it.
  static constexpr const char* kCopySuffix = ".avant";

  // Sets and prints both absolute paths; true when the file exists.
  bool locate_config_file();
  // The database file name: read from the file, or the default after
  // writing the default file. Absent when the file names none.
  std::optional<std::string> select_database_file_name(bool exists);

  // The value of the last line whose first piece is `varapp`, without a
  // trailing carriage return or blanks. When the file cannot be read,
  // `error` (if given) says why; `whole_value` (if given) receives the
  // value before it was cut at its first space.
  static std::optional<std::string> return_value(const char* fileconfig, const char* varapp,
                                                 std::string* error = nullptr,
                                                 std::optional<std::string>* whole_value = nullptr);
  // Creates `path` exclusively, owner-only, with the default line.
  static void create_default_config_file(const char* path);
  // Makes `name` the register that `path` names, keeping its other lines
  // (a SERVER_TENANT line, which would win, as a comment) and the file as
  // it was under `path` + kCopySuffix: the new file is written beside it
  // and put in its place in one step, so that no start ever reads half a
  // file. False, with `error`, when `name` cannot be written there (a space
  // would cut it) or the file cannot be replaced.
  static bool remember_register(const char* path, const std::string& name, std::string& error);

  // A configuration file is a line or two; anything larger is not one.
  static constexpr std::size_t kMaxBytes = 64 * 1024;

  std::optional<std::string> path_directory;
  std::optional<std::string> path_config_file;
  // Why tenant.conf could not be read, when it could not.
  std::optional<std::string> config_error;
  // The register's name as tenant.conf writes it, spaces included.
  std::optional<std::string> configured_value;
};
