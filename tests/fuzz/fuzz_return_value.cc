// The configuration reader on arbitrary file contents.
#include "shell/configuration_file.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velmora-fuzz-" + std::to_string(getpid()) + ".conf";
  static bool quiet = (g_set_print_handler([](const char*) {}), true);
  (void)quiet;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const auto value = ConfigurationFile::return_value(path.c_str(), "FILE_TENANT");
  if (value) {
    // A value is one piece of one line: it holds neither a space nor a line
    // feed, and it stands in the file as it is.
    if (value->find(' ') != std::string::npos || value->find('\n') != std::string::npos)
      __builtin_trap();
    const std::string content(reinterpret_cast<const char*>(data), size);
    if (content.find("FILE_TENANT " + *value) == std::string::npos) __builtin_trap();
  }
  return 0;
}
