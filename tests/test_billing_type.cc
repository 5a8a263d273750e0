/*
 * Covers the GLib registration of the periodicity enum and the monthly counters, the functions
 * that add to, reset and print those counters, and the conversions from labels to list positions.
 * Two numberings meet here: counters follow GLib months, 1 to 12, while list positions start at 0.
 * Null arguments are expected to log a warning and return.
 */
#include "billing/billing_type.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

TEST(BillingTypePeriodicity, IsRegisteredWithItsNicks) {
  const GType type = billing_type_periodicity_get_type();
  EXPECT_STREQ(g_type_name(type), "BillingTypePeriodicity");
  // The class reference must be held while the GEnumValue pointers are in use, since they point
  // into the class; it is released at the end.
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
  const std::pair<const char*, int> nicks[] = {
      {"bad", 0}, {"monthly", 1}, {"quarterly", 2}, {"biannual", 3}};
  for (const auto& [nick, value] : nicks) {
    GEnumValue* found = g_enum_get_value_by_nick(klass, nick);
    ASSERT_NE(found, nullptr) << nick;
    EXPECT_EQ(found->value, value) << nick;
  }
  // The loop finds the four known nicks, and this count catches a fifth value added without a
  // test.
  EXPECT_EQ(klass->n_values, 4u);
  g_type_class_unref(klass);
}

TEST(BillingTypeCustomerByMonth, IsABoxedTypeWhoseCopyIsIndependent) {
  const GType type = billing_type_customer_by_month_get_type();
  EXPECT_STREQ(g_type_name(type), "BillingTypeCustomerByMonth");
  EXPECT_TRUE(G_TYPE_IS_BOXED(type));
  BillingTypeCustomerByMonth counters;
  counters.march = 3;
  counters.december = 12;
  auto* copy = static_cast<BillingTypeCustomerByMonth*>(g_boxed_copy(type, &counters));
  // Changing the original after the copy shows that the two have separate storage: the copy still
  // holds 3.
  counters.march = 0;
  EXPECT_EQ(copy->march, 3);
  EXPECT_EQ(copy->december, 12);
  g_boxed_free(type, copy);
}

TEST(BillingTypeCounter, FollowsGlibDateMonths) {
  BillingTypeCustomerByMonth counters;
  // Addresses are compared, so the function must return the field itself, through which a caller
  // can write, and not a copy of its value.
  EXPECT_EQ(billing_type_counter(&counters, G_DATE_JANUARY), &counters.january);
  EXPECT_EQ(billing_type_counter(&counters, G_DATE_AUGUST), &counters.august);
  EXPECT_EQ(billing_type_counter(&counters, G_DATE_DECEMBER), &counters.december);
  EXPECT_EQ(billing_type_counter(&counters, G_DATE_BAD_MONTH), nullptr);
  EXPECT_EQ(billing_type_counter(&counters, 13), nullptr);
}

// Lists the fields in calendar order so that one comparison covers the whole struct.
static std::array<int, 12> as_array(const BillingTypeCustomerByMonth& c) {
  return {c.january, c.february, c.march,     c.april,   c.may,      c.june,
          c.july,    c.august,   c.september, c.october, c.november, c.december};
}

TEST(IncrementMonth, AddsToOneMonthOrToAllOfThem) {
  BillingTypeCustomerByMonth counters;
  // 13 adds one to each month and 4 adds one to April, giving 2 there and 1 elsewhere. This relies
  // on a new struct starting at zero.
  increment_month(13, &counters);
  increment_month(4, &counters);
  EXPECT_EQ(as_array(counters), (std::array<int, 12>{1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}));
  increment_month(12, &counters);
  increment_month(12, &counters);
  EXPECT_EQ(counters.december, 3);
}

TEST(IncrementMonth, ResetsOnMinusOneAndOnEveryValueOutOfRange) {
  // Besides -1, the values next to the valid range (0 and 14) and far from it clear the counters
  // too; none is ignored.
  for (int reset : {-1, 0, 14, -2, 1000}) {
    BillingTypeCustomerByMonth counters;
    increment_month(13, &counters);
    increment_month(7, &counters);
    increment_month(reset, &counters);
    EXPECT_EQ(as_array(counters), (std::array<int, 12>{})) << reset;
  }
}

TEST(DisplayCustomerByMonth, PrintsTheFirstFiveMonthsOnly) {
  BillingTypeCustomerByMonth counters;
  // Month n is incremented n times, so a counter printed under the wrong name shows up as a wrong
  // number.
  for (int month = 1; month <= 12; ++month)
    for (int k = 0; k < month; ++k) increment_month(month, &counters);
  GlibCapture capture;
  display_customer_by_month(&counters);
  EXPECT_EQ(capture.out, "Janvier 1\tFevrier 2\tMars 3\tAvril 4\tMai 5\n");
}

TEST(LabelConversions, GiveTheFormListPosition) {
  struct Case {
    int (*convert)(const char*);
    const char* label;
    int position;
  };
  // Labels must match exactly: case, accents and a trailing space all count, and no match gives
  // -1. Positions start at 0, so "APRIL" gives 3.
  const Case cases[] = {
      {INT_MONTH, "JANUARY", 0},          {INT_MONTH, "APRIL", 3},
      {INT_MONTH, "DECEMBER", 11},        {INT_MONTH, "Avril", -1},
      {INT_MONTH, "april", -1},           {INT_MONTH, "", -1},
      {INT_MONTH, "APRIL ", -1},          {INT_QUARTERREVIEW, "1er Trimestre", 0},
      {INT_QUARTERREVIEW, "4eme Trimestre", 3}, {INT_QUARTERREVIEW, "4ème Trimestre", -1},
      {INT_RENTPERIODICITY, "Mensuelle", 0},    {INT_RENTPERIODICITY, "Trimestrielle", 1},
      {INT_RENTPERIODICITY, "Semestrielle", 2}, {INT_RENTPERIODICITY, "MONTHLY", -1},
      {INT_RENTPERIODICITY, "Annuelle", -1},    {INT_CODEIBAN, "Code IBAN 1", 0},
      {INT_CODEIBAN, "Code IBAN 2", 1},         {INT_CODEIBAN, "Code IBAN 3", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.label), c.position) << c.label;
  // Ties the order of months_stored to INT_MONTH: reordering the table alone breaks this.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(INT_MONTH(billing_labels::months_stored[i]), i);
}

TEST(LabelConversions, WarnOnAnAbsentLabelAndGiveZero) {
  const std::pair<int (*)(const char*), const char*> guards[] = {
      {INT_MONTH, "month != NULL"},
      {INT_QUARTERREVIEW, "quarter != NULL"},
      {INT_RENTPERIODICITY, "periodicity != NULL"},
      {INT_CODEIBAN, "iban != NULL"},
  };
  for (const auto& [convert, condition] : guards) {
    GlibCapture capture;
    // 0 is also the position of the first entry, so the result alone does not tell a null label
    // from "JANUARY"; the warning does.
    EXPECT_EQ(convert(nullptr), 0);
    EXPECT_TRUE(capture.logged(condition)) << condition;
  }
  GlibCapture capture;
  increment_month(1, nullptr);
  display_customer_by_month(nullptr);
  // One warning for each of the two calls, and nothing printed for the null counters.
  EXPECT_EQ(capture.logs.size(), 2u);
  EXPECT_TRUE(capture.logged("cbm != NULL"));
  EXPECT_EQ(capture.out, "");
}

TEST(Labels, FrenchNamesCarryTheirAccents) {
  EXPECT_STREQ(billing_labels::months_fr[1], "Février");
  EXPECT_STREQ(billing_labels::months_fr[7], "Août");
  EXPECT_STREQ(billing_labels::months_fr[11], "Décembre");
  // The stored word is English, while INT_RENTPERIODICITY reads the French label: it gives -1 for
  // "MONTHLY".
  EXPECT_STREQ(billing_labels::periodicities_stored[2], "BIANNUAL");
}
