#include "shell/overview_billing.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

static CustomerDataCustomer tenant(const char* name, const char* periodicity, const char* review) {
  CustomerDataCustomer record;
  record.CompanyName = name;
  record.RentPeriodicity = periodicity;
  record.RentReview = review;
  return record;
}

struct Row {
  const char* periodicity;
  const char* review;
  std::vector<int> months;
  bool builds_cells;
  std::string printed;
  std::array<int, 12> counters;
};

TEST(OverviewBilling, EachPeriodicityPrintsAndCountsAsTheGridShowsIt) {
  const Row rows[] = {
      {"Mensuelle", "MAY", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true, "Mensuelle\n",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"Trimestrielle", "MAY", {2, 5, 8, 11}, true,
       "Trimestrielle Février/Mai/Aout/Novembre\nTrimestrielle\n"
       "Revision loyer de ACME : MAY 5\nmois =2\nmois =5\nmois =8\nmois =11\n",
       {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}},
      {"Semestrielle", "MARCH", {3, 9}, true,
       "Annuel\nJanvier 0\tFevrier 0\tMars 1\tAvril 0\tMai 0\n"
       "Janvier 0\tFevrier 0\tMars 1\tAvril 0\tMai 0\n",
       {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"NULL", "APRIL", {}, false, "Pas normal\n", {}},
  };
  for (const Row& row : rows) {
    BillableMonths rules;
    BillingTypeCustomerByMonth counters;
    GlibCapture capture;
    const CustomerDataCustomer record = tenant("ACME", row.periodicity, row.review);
    const TenantBilling billing = compute_tenant_billing(rules, record);
    EXPECT_EQ(billing.months, row.months) << row.periodicity;
    EXPECT_EQ(count_tenant_billing(billing, record, counters), row.builds_cells);
    EXPECT_EQ(capture.out, row.printed) << row.periodicity;
    const std::array<int, 12> seen = {
        counters.january, counters.february, counters.march,     counters.april,
        counters.may,     counters.june,     counters.july,      counters.august,
        counters.september, counters.october, counters.november, counters.december};
    EXPECT_EQ(seen, row.counters) << row.periodicity;
  }
}

TEST(OverviewBilling, AReviewWordThatIsNotKnownAnchorsOnJanuary) {
  BillableMonths rules;
  GlibCapture capture;
  const TenantBilling billing = compute_tenant_billing(rules, tenant("X", "Trimestrielle", "NULL"));
  EXPECT_EQ(billing.reference_month, 1);
  EXPECT_EQ(billing.months, (std::vector<int>{1, 4, 7, 10}));
}
