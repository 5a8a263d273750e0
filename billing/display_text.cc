#include "billing/display_text.h"

#include <glib.h>

std::string displayable(const std::optional<std::string>& text) {
  if (!text) return std::string();
  if (g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return *text;
  char* valid = g_utf8_make_valid(text->data(), static_cast<gssize>(text->size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

std::string shortened(const std::string& text, std::size_t limit) {
  const std::string valid = displayable(text);
  const glong length = g_utf8_strlen(valid.c_str(), -1);
  if (limit < 2 || static_cast<std::size_t>(length) <= limit) return valid;
  const glong head = static_cast<glong>(limit / 2), tail = static_cast<glong>(limit) - head - 1;
  const char* head_end = g_utf8_offset_to_pointer(valid.c_str(), head);
  const char* tail_start = g_utf8_offset_to_pointer(valid.c_str(), length - tail);
  return std::string(valid.c_str(), head_end) + "…" + std::string(tail_start);
}
