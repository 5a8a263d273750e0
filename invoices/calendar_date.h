#pragma once

#include <optional>
#include <string>

// A day of the Gregorian calendar, as the lease and the invoice count them.
struct CalendarDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's length

  static int days_in_month(int year, int month);
  static bool is_valid(int year, int month, int day);
  // Days since 1970-01-01; lets two dates be subtracted.
  long day_number() const;
  static CalendarDate from_day_number(long days);

  // The first day of the month `months` after this date's month.
  CalendarDate first_of_month_plus(int months) const;
  CalendarDate plus_days(long days) const { return from_day_number(day_number() + days); }

  std::string french() const;  // "05/04/2027"
  std::string iso() const;     // "2027-04-05"
  static std::optional<CalendarDate> from_iso(const std::string& text);

  bool operator==(const CalendarDate& o) const {
    return year == o.year && month == o.month && day == o.day;
  }
  bool operator!=(const CalendarDate& o) const { return !(*this == o); }
  bool operator<(const CalendarDate& o) const { return day_number() < o.day_number(); }
  bool operator<=(const CalendarDate& o) const { return !(o < *this); }
  bool operator>(const CalendarDate& o) const { return o < *this; }
};

struct LeaseDateResult {
  std::optional<CalendarDate> date;
  std::string reason;  // in French, when there is no date
};

// A lease date as typed: "dd/mm/yy" or "dd/mm/yyyy" (yy is 20yy), a day or
// month of one digit allowed, spaces around it ignored. Only real calendar
// days are dates: 31/02 is refused.
LeaseDateResult parse_lease_date(const std::string& text);
