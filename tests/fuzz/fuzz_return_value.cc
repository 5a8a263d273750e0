// The configuration reader on arbitrary file contents.
#include "shell/configuration_file.h"

#include <glib.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The last line whose first word is the key decides: the word after it, or
// nothing when the key stands alone. Trailing carriage returns and blanks
// are not part of a line.
std::optional<std::string> reference(const std::string& content, const std::string& key) {
  std::optional<std::string> value;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of("\r \t") + 1);
    const std::size_t space = line.find(' ');
    if (line.substr(0, space) != key) continue;
    if (space == std::string::npos)
      value.reset();
    else
      value = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velmora-fuzz-" + std::to_string(getpid()) + ".conf";
  static bool quiet = (g_set_print_handler([](const char*) {}), true);
  (void)quiet;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const auto value = ConfigurationFile::return_value(path.c_str(), "FILE_TENANT");
  const std::string content(reinterpret_cast<const char*>(data), size);
  if (size <= ConfigurationFile::kMaxBytes && value != reference(content, "FILE_TENANT"))
    __builtin_trap();
  if (value) {
    // A value is one piece of one line: it holds neither a space nor a line
    // feed, and it stands in the file as it is.
    if (value->find(' ') != std::string::npos || value->find('\n') != std::string::npos)
      __builtin_trap();
    if (content.find("FILE_TENANT " + *value) == std::string::npos) __builtin_trap();
  }
  return 0;
}
