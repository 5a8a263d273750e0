/*
 * Checks the static billable_months against get_list_months_billable, taking the printing form as
 * the reference.
 */
#include "billing/billable_months.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

// The silent form gives what the printing one gives, and prints nothing.
TEST(BillableMonthsSilent, SameMonthsAsThePrintingRuleAndNoLine) {
  BillableMonths rules;
  // Both ranges run past the valid values at either end, so the empty results are compared as
  // well.
  for (int periodicity = -1; periodicity <= 4; ++periodicity) {
    for (int month = -1; month <= 14; ++month) {
      GlibCapture printing;
      const std::vector<int> printed = rules.get_list_months_billable(periodicity, month);
      printing.take_out();
      GlibCapture silent;
      EXPECT_EQ(BillableMonths::billable_months(periodicity, month), printed)
          << periodicity << " " << month;
      EXPECT_EQ(silent.out, "");
    }
  }
}
