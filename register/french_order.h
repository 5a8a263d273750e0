#pragma once

#include <string>
#include <string_view>

// French alphabetical order of company names: letters compared without
// case or accents, punctuation ignored ("L'Abeille" files under L); equal
// names then by their bytes, so that the order is total and the same from
// every engine.
std::string french_sort_key(std::string_view text);
int french_compare(std::string_view a, std::string_view b);

inline bool french_less(std::string_view a, std::string_view b) {
  return french_compare(a, b) < 0;
}
