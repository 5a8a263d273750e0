// The quoting helper: any text, any pattern.
#include "customer/tenant_store.h"

#include <string>

namespace {

// Every `old`, left to right, none overlapping, becomes `replacement`.
std::string reference(const std::string& text, const std::string& old,
                      const std::string& replacement) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, old.size(), old) == 0) {
      out += replacement;
      at += old.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t old_length = 1 + data[0] % 4, replacement_length = data[1] % 5;
  if (size < 2 + old_length + replacement_length) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  const std::string old(bytes, old_length);
  const std::string replacement(bytes + old_length, replacement_length);
  std::string text(bytes + old_length + replacement_length,
                   size - 2 - old_length - replacement_length);
  text = text.c_str();  // the helper takes C strings
  if (old.find('\0') != std::string::npos || replacement.find('\0') != std::string::npos)
    return 0;

  const auto replaced = string_replace(text.c_str(), old.c_str(), replacement.c_str());
  if (!replaced || *replaced != reference(text, old, replacement)) __builtin_trap();

  // Doubling quotes can always be undone: nothing is lost in the statement.
  const auto doubled = string_replace(text.c_str(), "'", "''");
  const auto undone = string_replace(doubled->c_str(), "''", "'");
  if (*undone != text) __builtin_trap();
  return 0;
}
