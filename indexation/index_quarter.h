#pragma once

#include "invoices/calendar_date.h"

#include <optional>
#include <string>

// A calendar quarter of an index: 2025-T2 is April to June 2025.
struct IndexQuarter {
  int year = 0;
  int quarter = 0;  // 1 to 4

  // "2025-T2", as the statistics institute writes it.
  std::string label() const;
  // "2025-T2" or "T2 2025"; spaces around it ignored, nothing else.
  static std::optional<IndexQuarter> parse(const std::string& text);

  // The day by which a value whose publication date is not known is taken
  // as published: the last day of the following quarter. The institute
  // publishes each quarter within that one, so a revision never rests on a
  // value that may not have been out yet.
  CalendarDate presumed_publication() const;

  int ordinal() const { return year * 4 + quarter - 1; }
  IndexQuarter previous() const { return quarter == 1 ? IndexQuarter{year - 1, 4} : IndexQuarter{year, quarter - 1}; }
  IndexQuarter next() const { return quarter == 4 ? IndexQuarter{year + 1, 1} : IndexQuarter{year, quarter + 1}; }
  bool operator==(const IndexQuarter& o) const { return year == o.year && quarter == o.quarter; }
  bool operator!=(const IndexQuarter& o) const { return !(*this == o); }
  bool operator<(const IndexQuarter& o) const { return ordinal() < o.ordinal(); }
  bool operator<=(const IndexQuarter& o) const { return ordinal() <= o.ordinal(); }
};

// The years an index quarter may name: the series start well after the
// first, and a lease does not reach past the last.
constexpr int kFirstIndexYear = 1950;
constexpr int kLastIndexYear = 2200;
