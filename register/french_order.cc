#include "register/french_order.h"

#include <glib.h>

namespace {

// What each of the first code points sorts as, worked out once: the
// letter under its accents in lower case, a space, or nothing. Names are
// compared many times over in a read: the common letters must be cheap.
constexpr gunichar kSkip = 0, kSpace = ' ';
constexpr gunichar kTableSize = 0x250;  // Latin letters and their accents

gunichar sort_as(gunichar c) {
  if (g_unichar_isspace(c)) return kSpace;
  gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
  const gsize length = g_unichar_fully_decompose(c, TRUE, decomposed, G_N_ELEMENTS(decomposed));
  const gunichar base = length > 0 ? decomposed[0] : c;
  if (g_unichar_ismark(base) || !g_unichar_isalnum(base)) return kSkip;
  return g_unichar_tolower(base);
}

const gunichar* table() {
  static const gunichar* built = [] {
    static gunichar entries[kTableSize];
    for (gunichar c = 0; c < kTableSize; ++c) entries[c] = sort_as(c);
    return entries;
  }();
  return built;
}

// Walks a text as its French sort key: letters and digits only, lower case,
// without their accents, one space between words. Nothing is allocated.
class KeyReader {
 public:
  explicit KeyReader(std::string_view text) : rest(text), sorted(table()) {}

  // The next key character, or 0 at the end.
  gunichar next() {
    if (head < tail) return queue[head++];
    head = tail = 0;
    bool space = false;
    while (!rest.empty()) {
      const gunichar c = take();
      gunichar base = c < kTableSize ? sorted[c] : sort_as(c);
      if (base == kSkip) continue;
      if (base == kSpace) {
        space = started;
        continue;
      }
      if (space) queue[tail++] = ' ';
      started = true;
      // Œ, Æ and ß read as the two letters they stand for.
      if (base == 0x153) {
        queue[tail++] = 'o';
        queue[tail++] = 'e';
      } else if (base == 0xE6) {
        queue[tail++] = 'a';
        queue[tail++] = 'e';
      } else if (base == 0xDF) {
        queue[tail++] = 's';
        queue[tail++] = 's';
      } else {
        queue[tail++] = base;
      }
      return queue[head++];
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
  const gunichar* sorted;
  bool started = false;
  gunichar queue[3] = {0, 0, 0};
  int head = 0, tail = 0;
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
