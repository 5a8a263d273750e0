#pragma once

#include "payments/account_book.h"

#include <cairo.h>

#include <array>

// The year of "Situation des locataires" drawn with cairo: for each month,
// what was invoiced and what was received side by side, and a line of what
// was still owed at the month's end, over a legend.
struct YearChartPicture {
  std::array<MonthFigures, 12> months{};
  int year = 0;

  // The tallest figure the scale must hold (at least one euro).
  Cents scale_top() const;
  // Draws in the rectangle (0, 0, width, height) of `cr`.
  void draw(cairo_t* cr, double width, double height) const;

  static constexpr double kInvoiced[3] = {0.27, 0.45, 0.70};
  static constexpr double kReceived[3] = {0.30, 0.65, 0.35};
  static constexpr double kOwed[3] = {0.80, 0.25, 0.20};
};
