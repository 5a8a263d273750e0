#include "register/french_order.h"

#include <glib.h>

namespace {

// Walks a text as its French sort key: letters and digits only, lower case,
// without their accents, one space between words. Nothing is allocated:
// the register's reads compare names many times over.
class KeyReader {
 public:
  explicit KeyReader(std::string_view text) : rest(text) {}

  // The next key character, or 0 at the end.
  gunichar next() {
    if (pending_count > 0) {
      --pending_count;
      return pending[pending_index++];
    }
    bool space = false;
    while (!rest.empty()) {
      const gunichar c = take();
      if (g_unichar_isspace(c)) {
        space = started;
        continue;
      }
      // The letter under its accents: the first of its full decomposition.
      gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
      const gsize length =
          c < 0x80 ? (decomposed[0] = c, 1)
                   : g_unichar_fully_decompose(c, TRUE, decomposed, G_N_ELEMENTS(decomposed));
      gunichar base = length > 0 ? decomposed[0] : c;
      if (g_unichar_ismark(base) || !g_unichar_isalnum(base)) continue;
      base = c < 0x80 ? g_ascii_tolower(static_cast<gchar>(base)) : g_unichar_tolower(base);
      started = true;
      // Œ, Æ and ß read as the two letters they stand for.
      pending_count = 0;
      pending_index = 0;
      if (base == 0x153 || base == 0xE6 || base == 0xDF) {
        pending[0] = base == 0x153 ? 'o' : base == 0xE6 ? 'a' : 's';
        pending[1] = base == 0x153 ? 'e' : base == 0xE6 ? 'e' : 's';
        pending_count = 2;
      } else {
        pending[0] = base;
        pending_count = 1;
      }
      if (space) return ' ';
      --pending_count;
      return pending[pending_index++];
    }
    return 0;
  }

 private:
  gunichar take() {
    const unsigned char first = static_cast<unsigned char>(rest.front());
    if (first < 0x80) {
      rest.remove_prefix(1);
      return first;
    }
    const gunichar c = g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      rest.remove_prefix(1);  // a byte that is not UTF-8 counts for nothing
      return 0xFFFD;
    }
    rest.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(rest.data()) - rest.data()));
    return c;
  }

  std::string_view rest;
  bool started = false;
  gunichar pending[2] = {0, 0};
  int pending_count = 0;
  int pending_index = 0;
};

}  // namespace

std::string french_sort_key(std::string_view text) {
  KeyReader reader(text);
  std::string key;
  for (gunichar c = reader.next(); c != 0; c = reader.next()) {
    char buffer[6];
    key.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
  }
  return key;
}

int french_compare(std::string_view a, std::string_view b) {
  KeyReader left(a), right(b);
  for (;;) {
    const gunichar x = left.next(), y = right.next();
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}
