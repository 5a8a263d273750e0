#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <gtest/gtest.h>

TEST(ParseAmount, AcceptedTexts) {
  const std::pair<const char*, Cents> cases[] = {
      {"0", 0},
      {"7", 700},
      {"12000", 1200000},
      {"12000.0", 1200000},  // the register's rendering of a stored number
      {"0.01", 1},
      {"0,01", 1},
      {"1250,5", 125050},
      {"1250.50", 125050},
      {"1 250,00", 125000},
      {"1\u00a0250,00", 125000},
      {"1\u202f250,00", 125000},
      {"100 000,01", 10000001},
      {"1 234 567,89 €", 123456789},
      {"1 250,00\u00a0€", 125000},
      {"1250€", 125000},
      {"  42,00  ", 4200},
      {"\u00a042\u00a0", 4200},
      {"007", 700},
      {"999 999 999 999,99", 99999999999999},
  };
  for (const auto& [text, cents] : cases) {
    const AmountResult result = parse_amount(text);
    ASSERT_TRUE(result.cents.has_value()) << '"' << text << "\" " << result.reason;
    EXPECT_EQ(*result.cents, cents) << text;
    EXPECT_EQ(result.reason, "");
  }
}

TEST(ParseAmount, RefusedTextsWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "montant vide"},
      {"   ", "montant vide"},
      {"€", "aucun chiffre avant « € »"},
      {"-12", "montant négatif refusé : « -12 »"},
      {"-0.0", "montant négatif refusé"},
      {"+12", "signe refusé"},
      {"12,5,0", "un seul séparateur décimal est permis : « 12,5,0 »"},
      {"1.250,00", "un seul séparateur décimal est permis"},
      {"1,250.00", "un seul séparateur décimal est permis"},
      {"12,555", "plus de deux décimales : « 12,555 »"},
      {"1.250", "plus de deux décimales"},
      {"12,", "aucun chiffre après le séparateur décimal"},
      {",5", "n'est pas un montant"},
      {"abc", "n'est pas un montant : « abc »"},
      {"12 abc", "n'est pas un montant"},
      {"12 €uros", "n'est pas un montant"},
      {"inf", "n'est pas un montant fini"},
      {"Inf", "n'est pas un montant fini"},  // how the register renders a stored infinity
      {"-Inf", "montant négatif refusé"},
      {"nan", "n'est pas un montant fini"},
      {"NaN", "n'est pas un montant fini"},
      {"1e3", "notation scientifique refusée"},
      {"1.0e+20", "notation scientifique refusée"},
      {"1E5", "notation scientifique refusée"},
      {"12 50", "chiffres mal groupés"},
      {"1250 000", "chiffres mal groupés"},
      {"1  250", "chiffres mal groupés"},
      {"1 250 ,00", "chiffres mal groupés"},
      {"1 000 000 000 000,00", "montant trop élevé"},
      {"99999999999999999999999", "montant trop élevé"},
      {"0x10", "n'est pas un montant"},
      {"12\u20ac50", "n'est pas un montant"},
  };
  for (const auto& [text, reason] : cases) {
    const AmountResult result = parse_amount(text);
    EXPECT_FALSE(result.cents.has_value()) << '"' << text << '"';
    EXPECT_NE(result.reason.find(reason), std::string::npos)
        << '"' << text << "\" gave \"" << result.reason << '"';
  }
}

TEST(FormatAmount, FrenchWithNoBreakSpaces) {
  const std::pair<Cents, const char*> cases[] = {
      {0, "0,00\u00a0€"},
      {1, "0,01\u00a0€"},
      {125000, "1\u00a0250,00\u00a0€"},
      {10000001, "100\u00a0000,01\u00a0€"},
      {99999999999999, "999\u00a0999\u00a0999\u00a0999,99\u00a0€"},
      {-1250, "-12,50\u00a0€"},
  };
  for (const auto& [cents, text] : cases) EXPECT_EQ(format_amount(cents), text) << cents;
  EXPECT_EQ(format_amount_plain(125000), "1250,00");
  EXPECT_EQ(format_amount_plain(5), "0,05");
  // What is printed reads back.
  for (Cents cents : {Cents{0}, Cents{1}, Cents{99}, Cents{100}, Cents{123456789}})
    EXPECT_EQ(*parse_amount(format_amount(cents)).cents, cents);
}

TEST(RoundRatio, HalvesGoAwayFromZero) {
  EXPECT_EQ(round_ratio(1, 1, 2), 1);     // 0.5
  EXPECT_EQ(round_ratio(-1, 1, 2), -1);   // -0.5
  EXPECT_EQ(round_ratio(1, 1, 3), 0);     // 0.33
  EXPECT_EQ(round_ratio(2, 1, 3), 1);     // 0.67
  EXPECT_EQ(round_ratio(5, 3, 12), 1);    // 1.25
  EXPECT_EQ(round_ratio(6, 3, 12), 2);    // 1.5
  EXPECT_EQ(round_ratio(-6, 3, 12), -2);
  EXPECT_EQ(round_ratio(1000, 2000, 10000), 200);
  EXPECT_EQ(round_ratio(99999999999999, 12, 12), 99999999999999);
}

TEST(ParseLeaseDate, RealCalendarDatesOnly) {
  const struct {
    const char* text;
    CalendarDate date;
  } good[] = {
      {"01/04/27", {2027, 4, 1}},   {"01/04/2027", {2027, 4, 1}}, {"1/4/27", {2027, 4, 1}},
      {"31/12/1999", {1999, 12, 31}}, {"29/02/28", {2028, 2, 29}}, {"29/02/2000", {2000, 2, 29}},
      {" 15/06/2026 ", {2026, 6, 15}}, {"31/01/00", {2000, 1, 31}},
  };
  for (const auto& c : good) {
    const LeaseDateResult r = parse_lease_date(c.text);
    ASSERT_TRUE(r.date.has_value()) << c.text << " " << r.reason;
    EXPECT_EQ(*r.date, c.date) << c.text;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"", "date vide"},
      {"31/02/27", "n'est pas un jour du calendrier"},
      {"29/02/27", "n'est pas un jour du calendrier"},
      {"29/02/2100", "n'est pas un jour du calendrier"},
      {"31/04/2027", "n'est pas un jour du calendrier"},
      {"00/01/27", "n'est pas un jour du calendrier"},
      {"01/13/27", "n'est pas un jour du calendrier"},
      {"01/04/027", "n'est pas une date"},
      {"01/04", "n'est pas une date"},
      {"01-04-2027", "n'est pas une date"},
      {"2027-04-01", "n'est pas une date"},
      {"001/04/27", "n'est pas une date"},
      {"01/04/27/1", "n'est pas une date"},
      {"le 1er avril", "n'est pas une date"},
      {"01/04/1850", "année hors limites"},
  };
  for (const auto& [text, reason] : bad) {
    const LeaseDateResult r = parse_lease_date(text);
    EXPECT_FALSE(r.date.has_value()) << text;
    EXPECT_NE(r.reason.find(reason), std::string::npos) << text << " gave " << r.reason;
  }
}

TEST(CalendarDate, DayNumbersAndMonths) {
  EXPECT_EQ((CalendarDate{1970, 1, 1}).day_number(), 0);
  EXPECT_EQ((CalendarDate{2027, 3, 1}).day_number() - (CalendarDate{2027, 2, 1}).day_number(), 28);
  EXPECT_EQ((CalendarDate{2028, 3, 1}).day_number() - (CalendarDate{2028, 2, 1}).day_number(), 29);
  for (long d = -1000; d < 200000; d += 37)
    EXPECT_EQ(CalendarDate::from_day_number(d).day_number(), d);
  EXPECT_EQ((CalendarDate{2027, 11, 1}).first_of_month_plus(3), (CalendarDate{2028, 2, 1}));
  EXPECT_EQ((CalendarDate{2027, 12, 1}).first_of_month_plus(1).plus_days(-1), (CalendarDate{2027, 12, 31}));
  EXPECT_EQ((CalendarDate{2027, 4, 5}).french(), "05/04/2027");
  EXPECT_EQ((CalendarDate{2027, 4, 5}).iso(), "2027-04-05");
  EXPECT_EQ(CalendarDate::from_iso("2027-04-05"), (CalendarDate{2027, 4, 5}));
  EXPECT_FALSE(CalendarDate::from_iso("2027-02-30").has_value());
}
