/*
 * Compares the billing month rules with tables written out by hand: the months billed for a
 * periodicity and a reference month, then the conversions between texts, enum values and month
 * numbers. GlibCapture gathers what the calls print or log, so the printed line is tested along
 * with the returned list.
 */
#include "billing/billable_months.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

using Months = std::vector<int>;

TEST(BillableMonths, CompleteTableForEveryReferenceMonth) {
  const Months all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The row is picked by (month - 1) % 3, so month 8 gives 7 % 3 = 1 and the list {2, 5, 8, 11}.
  const Months quarterly[3] = {{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}};
  // These lines are compared byte for byte, with "Aout" and "Decembre" unaccented and a closing
  // newline.
  const char* const messages[3] = {"Trimestrielle Janvier/Avril/Juillet/Octobre\n",
                                   "Trimestrielle Février/Mai/Aout/Novembre\n",
                                   "Trimestrielle Mars/Juin/Septembre/Decembre\n"};
  // Here the row is (month - 1) % 6: month 9 gives 8 % 6 = 2, hence {3, 9}.
  const Months biannual[6] = {{1, 7}, {2, 8}, {3, 9}, {4, 10}, {5, 11}, {6, 12}};
  BillableMonths rules;
  for (int month = 1; month <= 12; ++month) {
    GlibCapture capture;
    EXPECT_EQ(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_MONTHLY, month), all);
    EXPECT_EQ(capture.take_out(), "");
    EXPECT_EQ(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_QUARTERLY, month),
              quarterly[(month - 1) % 3])
        << month;
    // take_out also empties the capture, which is why the check after the biannual call sees none
    // of this text.
    EXPECT_EQ(capture.take_out(), messages[(month - 1) % 3]) << month;
    EXPECT_EQ(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_BIANNUAL, month),
              biannual[(month - 1) % 6])
        << month;
    EXPECT_EQ(capture.take_out(), "");
  }
}

TEST(BillableMonths, ReferenceMonthOutOfRange) {
  BillableMonths rules;
  // The monthly rule ignores the reference month and still gives twelve months, while the other
  // two have no row for it and give an empty list.
  for (int month : {0, 13, -1, 100}) {
    GlibCapture capture;
    EXPECT_EQ(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_MONTHLY, month).size(),
              12u);
    EXPECT_TRUE(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_QUARTERLY, month).empty());
    EXPECT_TRUE(rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_BIANNUAL, month).empty());
    EXPECT_EQ(capture.out, "") << month;
  }
}

TEST(BillableMonths, BadOrUnknownPeriodicityGivesNoMonth) {
  BillableMonths rules;
  for (int periodicity : {0, 4, -1})
    for (int month = 0; month <= 13; ++month)
      EXPECT_TRUE(rules.get_list_months_billable(periodicity, month).empty());
}

TEST(BillableMonths, ListsHandedOutStayAsTheyWere) {
  BillableMonths rules;
  GlibCapture capture;
  const Months first = rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_QUARTERLY, 1);
  const Months second = rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_BIANNUAL, 2);
  EXPECT_EQ(first, (Months{1, 4, 7, 10}));
  EXPECT_EQ(second, (Months{2, 8}));
}

TEST(BillableMonths, Conversions) {
  BillableMonths rules;
  const std::pair<const char*, BillingTypePeriodicity> periodicities[] = {
      {"Mensuelle", BILLING_TYPE_PERIODICITY_MONTHLY},
      {"Trimestrielle", BILLING_TYPE_PERIODICITY_QUARTERLY},
      {"Semestrielle", BILLING_TYPE_PERIODICITY_BIANNUAL},
      {"semestrielle", BILLING_TYPE_PERIODICITY_BAD},
      {"NULL", BILLING_TYPE_PERIODICITY_BAD},
      {"", BILLING_TYPE_PERIODICITY_BAD}};
  for (const auto& [label, value] : periodicities)
    EXPECT_EQ(rules.get_periodicity(label), value) << label;

  // Words match exactly, in upper-case English. An unknown word falls back to January, so "Avril"
  // gives 1 and not 4.
  const std::pair<const char*, int> words[] = {
      {"JANUARY", 1}, {"APRIL", 4}, {"DECEMBER", 12}, {"Avril", 1}, {"april", 1}, {"", 1},
      {"NULL", 1}};
  for (const auto& [word, month] : words)
    EXPECT_EQ(rules.convert_string_to_date_month(word), month) << word;

  const std::pair<int, const char*> names[] = {
      {1, "Janvier"}, {8, "Août"}, {12, "Décembre"}, {0, "Janvier"}, {-1, "Janvier"},
      {13, "Janvier"}};
  for (const auto& [month, name] : names)
    EXPECT_EQ(rules.convert_date_month_to_string_fr(month), name) << month;
}

TEST(BillableMonths, AbsentTextsWarnAndGiveZero) {
  BillableMonths rules;
  GlibCapture capture;
  // A null text gives 0, unlike an unknown month word, which gives 1.
  EXPECT_EQ(rules.get_periodicity(nullptr), 0);
  EXPECT_EQ(rules.convert_string_to_date_month(nullptr), 0);
  EXPECT_TRUE(capture.logged("periodicity != NULL"));
  EXPECT_TRUE(capture.logged("smonth != NULL"));
}

// Each call hands out a list of its own: an earlier one stays as it was.
TEST(BillableMonths, EachCallHandsOutAListOfItsOwn) {
  BillableMonths rules;
  GlibCapture quiet;
  // A reference keeps a returned temporary alive, but would alias a list shared between calls. In
  // that case the second call would overwrite the first result and the quarterly comparison would
  // fail.
  const auto& quarterly = rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_QUARTERLY, 2);
  const auto& biannual = rules.get_list_months_billable(BILLING_TYPE_PERIODICITY_BIANNUAL, 3);
  EXPECT_EQ(quarterly, (Months{2, 5, 8, 11}));
  EXPECT_EQ(biannual, (Months{3, 9}));
}
