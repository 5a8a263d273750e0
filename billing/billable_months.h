#pragma once

#include "billing/billing_type.h"

#include <string>
#include <vector>

// The rule that says in which months a lease is invoiced, with the
// conversions that feed it. Needs no display; the preview window holds it.
class BillableMonths {
 public:
  BillingTypePeriodicity get_periodicity(const char* periodicity) const;
  int convert_string_to_date_month(const char* smonth) const;
  std::string convert_date_month_to_string_fr(int month) const;

  // Refills the held list and hands out a copy of it, printing the
  // quarterly group line that the grid's trace carries.
  std::vector<int> get_list_months_billable(int periodicity, int month);

  // The same rule, printing nothing: for the invoices, which are computed
  // many times for one grid.
  static std::vector<int> billable_months(int periodicity, int month);
  // The group line of a quarterly list that starts in `first_month`.
  static const char* quarter_group_line(int first_month);

 private:
  std::vector<int> list_months_billable;
};
