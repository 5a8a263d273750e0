#include "register/french_order.h"

#include <glib.h>

std::string french_sort_key(std::string_view text) {
  // Invalid UTF-8, which another program may have stored, sorts by what
  // it can be read as.
  char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  char* decomposed = g_utf8_normalize(valid, -1, G_NORMALIZE_NFKD);
  g_free(valid);
  std::string key;
  bool space_pending = false;
  for (const char* p = decomposed; p && *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_ismark(c)) continue;  // the accent of a decomposed letter
    if (g_unichar_isspace(c)) {
      space_pending = !key.empty();
      continue;
    }
    if (!g_unichar_isalnum(c)) continue;  // apostrophes, hyphens, dots
    if (space_pending) key += ' ';
    space_pending = false;
    // Œ and Æ decompose to nothing: spell them as the two letters.
    const gunichar lower = g_unichar_tolower(c);
    if (lower == 0x153) {
      key += "oe";
    } else if (lower == 0xE6) {
      key += "ae";
    } else if (lower == 0xDF) {
      key += "ss";
    } else {
      char buffer[6];
      key.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(lower, buffer)));
    }
  }
  g_free(decomposed);
  return key;
}

int french_compare(std::string_view a, std::string_view b) {
  const int primary = french_sort_key(a).compare(french_sort_key(b));
  if (primary != 0) return primary < 0 ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}
