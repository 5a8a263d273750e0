#include "indexation/index_quarter.h"

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int number(const std::string& text, std::size_t from, std::size_t count) {
  int n = 0;
  for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

}  // namespace

std::string IndexQuarter::label() const {
  return std::to_string(year) + "-T" + std::to_string(quarter);
}

std::optional<IndexQuarter> IndexQuarter::parse(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  const std::string t = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  IndexQuarter q;
  if (t.size() == 7 && digits(t, 0, 4) && t[4] == '-' && t[5] == 'T' && digits(t, 6, 1)) {
    q = {number(t, 0, 4), number(t, 6, 1)};
  } else if (t.size() == 7 && t[0] == 'T' && digits(t, 1, 1) && t[2] == ' ' && digits(t, 3, 4)) {
    q = {number(t, 3, 4), number(t, 1, 1)};
  } else {
    return std::nullopt;
  }
  if (q.quarter < 1 || q.quarter > 4 || q.year < kFirstIndexYear || q.year > kLastIndexYear)
    return std::nullopt;
  return q;
}

CalendarDate IndexQuarter::presumed_publication() const {
  const IndexQuarter following = next();
  const int last_month = following.quarter * 3;
  return CalendarDate{following.year, last_month, CalendarDate::days_in_month(following.year, last_month)};
}
