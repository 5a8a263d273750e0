/*
 * Converts calendar dates to and from a running day count and to and from text. Date arithmetic
 * and ordering go through day_number(), and from_day_number() is its inverse. Both text readers
 * check the shape first, then let is_valid() decide whether the day exists, so they return only
 * real dates.
 */
#include "invoices/calendar_date.h"

#include <cstdio>

int CalendarDate::days_in_month(int year, int month) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for a month out of range makes is_valid() refuse every day of it, without a month
  // test of its own.
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : lengths[month - 1];
}

bool CalendarDate::is_valid(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= days_in_month(year, month);
}

// Howard Hinnant's days-from-civil, exact over the whole proleptic calendar.
long CalendarDate::day_number() const {
  // Years are counted from March, so that the leap day falls at the very end; January and February
  // belong to the year before.
  const long y = month <= 2 ? year - 1 : year;
  // Subtracting 399 first makes the division round down for negative years, since C++ truncates
  // toward zero.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long mp = (month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before month `mp`, with March as 0: 31 for April, 61
  // for May.
  const long doy = (153 * mp + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, era is 4 and doe 135080: 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + doe - 719468;
}

CalendarDate CalendarDate::from_day_number(long days) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long doe = days - era * 146097;
  // The three corrections take out the leap days before dividing by 365, so the last day of a leap
  // year is not counted into the next one.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

CalendarDate CalendarDate::first_of_month_plus(int months) const {
  // Months are counted in one number, which carries over year ends: November 2027 plus 3 gives
  // 24337, thus year 2028, remainder 1, February. The sum must not be negative, or the remainder
  // would not be a month.
  const int index = year * 12 + (month - 1) + months;
  return CalendarDate{index / 12, index % 12 + 1, 1};
}

std::string CalendarDate::french() const {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

std::string CalendarDate::iso() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::optional<CalendarDate> CalendarDate::from_iso(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < lengths[p]; ++i) {
      const char c = text[starts[p] + i];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  if (!is_valid(parts[0], parts[1], parts[2])) return std::nullopt;
  return CalendarDate{parts[0], parts[1], parts[2]};
}

LeaseDateResult parse_lease_date(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  const std::string body = text.substr(begin, end - begin);
  const auto refuse = [&](const std::string& why) {
    return LeaseDateResult{std::nullopt, why};
  };
  if (body.empty()) return refuse("date vide");

  int values[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  int part = 0;
  for (char c : body) {
    if (c == '/') {
      // `part` is tested before it serves as an index, so a third slash never reaches past the
      // arrays.
      if (++part > 2) return refuse("« " + body + " » n'est pas une date jj/mm/aa ou jj/mm/aaaa");
    } else if (c >= '0' && c <= '9') {
      // The limit of four digits also keeps the value far from overflow.
      if (++digits[part] > 4) return refuse("« " + body + " » n'est pas une date jj/mm/aa ou jj/mm/aaaa");
      values[part] = values[part] * 10 + (c - '0');
    } else {
      return refuse("« " + body + " » n'est pas une date jj/mm/aa ou jj/mm/aaaa");
    }
  }
  // Three-digit years are refused, as they fit neither form.
  if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 ||
      (digits[2] != 2 && digits[2] != 4))
    return refuse("« " + body + " » n'est pas une date jj/mm/aa ou jj/mm/aaaa");
  int year = values[2];
  // Decided by digits typed, not by value: "27" becomes 2027, while "0027" stays 27 and fails the
  // range below.
  if (digits[2] == 2) year += 2000;
  if (year < 1900 || year > 2999) return refuse("année hors limites dans « " + body + " »");
  if (!CalendarDate::is_valid(year, values[1], values[0]))
    return refuse("« " + body + " » n'est pas un jour du calendrier");
  return LeaseDateResult{CalendarDate{year, values[1], values[0]}, ""};
}
