#pragma once

#include "indexation/index_quarter.h"
#include "indexation/index_series.h"
#include "invoices/calendar_date.h"

#include <optional>
#include <string>

// One published value of a series, in hundredths: 136,81 is 13681.
struct IndexValue {
  IndexSeries series = IndexSeries::ILC;
  IndexQuarter quarter;
  int hundredths = 0;
  std::optional<CalendarDate> published;  // when known

  // "ILC 2025-T2".
  std::string name() const;
  // The day the value counts as published: its date when known, else the
  // quarter's presumed publication.
  CalendarDate published_by() const {
    return published ? *published : quarter.presumed_publication();
  }
  bool operator==(const IndexValue& o) const {
    return series == o.series && quarter == o.quarter && hundredths == o.hundredths && published == o.published;
  }
};

// The largest value read: 99 999,99.
constexpr int kMaxIndexHundredths = 9'999'999;

struct IndexNumberResult {
  std::optional<int> hundredths;
  std::string reason;  // in French, when there is no value
};

// An index value as typed or exported: digits, then a comma or a dot and
// one or two decimals; spaces around it ignored. Zero, a sign, a second
// separator ("136,8,1"), a third decimal or any other character is refused
// with its reason. The register's rendering of a stored number ("136.0")
// reads too.
IndexNumberResult parse_index_number(const std::string& text);

// "136,81": two decimals, a comma.
std::string format_index_number(int hundredths);
