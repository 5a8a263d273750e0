#include "indexation/index_values.h"

#include <gtest/gtest.h>

TEST(IndexNumber, ReadWithACommaOrADot) {
  const std::pair<const char*, int> good[] = {
      {"136,81", 13681}, {"136.81", 13681}, {"136,8", 13680}, {"136.0", 13600},  // the register's rendering
      {"2134", 213400},  {" 99,5 ", 9950},  {"0,01", 1},      {"99999,99", 9999999},
  };
  for (const auto& [text, hundredths] : good) {
    const IndexNumberResult r = parse_index_number(text);
    ASSERT_TRUE(r.hundredths) << text << " " << r.reason;
    EXPECT_EQ(*r.hundredths, hundredths) << text;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"", "valeur vide"},
      {"  ", "valeur vide"},
      {"0", "valeur nulle refusée : « 0 »"},
      {"0,00", "valeur nulle refusée : « 0,00 »"},
      {"-136,81", "valeur négative refusée : « -136,81 »"},
      {"+136", "signe refusé : « +136 »"},
      {"136,8,1", "un seul séparateur décimal est permis : « 136,8,1 »"},
      {"136,811", "plus de deux décimales : « 136,811 »"},
      {"136,", "aucun chiffre après le séparateur décimal : « 136, »"},
      {",5", "n'est pas une valeur d'indice : « ,5 »"},
      {"1 136,81", "n'est pas une valeur d'indice : « 1 136,81 »"},
      {"1e3", "n'est pas une valeur d'indice : « 1e3 »"},
      {"100000", "valeur trop élevée : « 100000 »"},
  };
  for (const auto& [text, reason] : bad) {
    const IndexNumberResult r = parse_index_number(text);
    EXPECT_FALSE(r.hundredths) << text;
    EXPECT_EQ(r.reason, reason) << text;
  }
  EXPECT_EQ(format_index_number(13681), "136,81");
  EXPECT_EQ(format_index_number(13605), "136,05");
  EXPECT_EQ(format_index_number(213400), "2134,00");
}

TEST(IndexQuarter, ItsTwoWritingsAndNothingElse) {
  const std::pair<const char*, std::optional<IndexQuarter>> cases[] = {
      {"2025-T2", IndexQuarter{2025, 2}}, {"T4 2024", IndexQuarter{2024, 4}}, {" 2025-T1 ", IndexQuarter{2025, 1}},
      {"2025-T5", std::nullopt},          {"2025-T0", std::nullopt},          {"T5 2024", std::nullopt},
      {"2025T2", std::nullopt},           {"2025-t2", std::nullopt},          {"25-T2", std::nullopt},
      {"1949-T4", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [text, quarter] : cases) {
    const std::optional<IndexQuarter> q = IndexQuarter::parse(text);
    EXPECT_EQ(q.has_value(), quarter.has_value()) << text;
    if (q && quarter) {
      EXPECT_EQ(q->label(), quarter->label()) << text;
    }
  }
  // Published at the latest on the last day of the following quarter.
  const std::pair<IndexQuarter, const char*> presumed[] = {
      {{2025, 1}, "30/06/2025"}, {{2025, 2}, "30/09/2025"}, {{2025, 3}, "31/12/2025"}, {{2025, 4}, "31/03/2026"}};
  for (const auto& [quarter, day] : presumed) EXPECT_EQ(quarter.presumed_publication().french(), day);
}

TEST(IndexValues, AddRules) {
  const CalendarDate sept19{2025, 9, 19};
  const IndexValue t1{IndexSeries::ILC, {2025, 1}, 13600, std::nullopt};
  struct Case {
    const char* what;
    IndexValue value;
    bool confirmed;
    IndexAddStatus status;
    const char* message;
    int kept_after;  // the kept hundredths of that quarter afterwards, 0 for none
  };
  const Case cases[] = {
      {"a new quarter", {IndexSeries::ILC, {2025, 2}, 13681, sept19}, false, IndexAddStatus::added, "", 13681},
      {"typed again, the same", {IndexSeries::ILC, {2025, 1}, 13600, std::nullopt}, false,
       IndexAddStatus::already_kept, "ILC 2025-T1 : déjà saisi", 13600},
      {"typed again, otherwise", {IndexSeries::ILC, {2025, 1}, 13610, std::nullopt}, false, IndexAddStatus::differs,
       "ILC 2025-T1 : 136,00 (date de publication non saisie) déjà saisi, 136,10 (date de publication non "
       "saisie) diffère ; la valeur gardée ne change pas",
       13600},
      {"otherwise, even confirmed", {IndexSeries::ILC, {2025, 1}, 13610, std::nullopt}, true,
       IndexAddStatus::differs, nullptr, 13600},
      // 136,00 × 1,1 = 149,60: 149,60 is 10 % exactly, 149,61 more.
      {"10 % exactly", {IndexSeries::ILC, {2025, 2}, 14960, std::nullopt}, false, IndexAddStatus::added, "", 14960},
      {"more than 10 % up", {IndexSeries::ILC, {2025, 2}, 14961, std::nullopt}, false,
       IndexAddStatus::needs_confirmation, "ILC 2025-T2 : 149,61 s'écarte de plus de 10 % de 2025-T1 (136,00)", 0},
      {"more than 10 % down", {IndexSeries::ILC, {2025, 2}, 12239, std::nullopt}, false,
       IndexAddStatus::needs_confirmation, "ILC 2025-T2 : 122,39 s'écarte de plus de 10 % de 2025-T1 (136,00)", 0},
      {"from the quarter after", {IndexSeries::ILC, {2024, 4}, 15000, std::nullopt}, false,
       IndexAddStatus::needs_confirmation, "ILC 2024-T4 : 150,00 s'écarte de plus de 10 % de 2025-T1 (136,00)", 0},
      {"confirmed", {IndexSeries::ILC, {2025, 2}, 14961, std::nullopt}, true, IndexAddStatus::added, "", 14961},
      {"another series", {IndexSeries::ILAT, {2025, 2}, 14961, std::nullopt}, false, IndexAddStatus::added, "", 14961},
      {"zero", {IndexSeries::ILC, {2025, 2}, 0, std::nullopt}, false, IndexAddStatus::refused, nullptr, 0},
      {"negative", {IndexSeries::ILC, {2025, 2}, -13681, std::nullopt}, false, IndexAddStatus::refused, nullptr, 0},
      {"quarter 5", {IndexSeries::ILC, {2025, 5}, 13681, std::nullopt}, false, IndexAddStatus::refused, nullptr, 0},
  };
  for (const Case& c : cases) {
    IndexValues values({t1});
    const IndexAddOutcome outcome = values.add(c.value, c.confirmed);
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.message;
    if (c.message) {
      EXPECT_EQ(outcome.message, c.message) << c.what;
    }
    const IndexValue* kept = values.find(c.value.series, c.value.quarter);
    EXPECT_EQ(kept ? kept->hundredths : 0, c.kept_after) << c.what;
    EXPECT_EQ(values.find(IndexSeries::ILC, {2025, 1})->hundredths, 13600) << c.what;
  }
}

TEST(IndexValues, ADateLearntLaterIsKeptAndAContraryOneRefused) {
  IndexValues values({{IndexSeries::ILC, {2025, 2}, 13681, std::nullopt}});
  EXPECT_EQ(values.add({IndexSeries::ILC, {2025, 2}, 13681, CalendarDate{2025, 9, 19}}).status,
            IndexAddStatus::already_kept);
  EXPECT_EQ(values.find(IndexSeries::ILC, {2025, 2})->published, (CalendarDate{2025, 9, 19}));
  EXPECT_EQ(values.add({IndexSeries::ILC, {2025, 2}, 13681, CalendarDate{2025, 9, 20}}).status,
            IndexAddStatus::differs);
  EXPECT_EQ(values.find(IndexSeries::ILC, {2025, 2})->published, (CalendarDate{2025, 9, 19}));

  // Only a correction changes a kept value, and it says what it replaced.
  std::optional<IndexValue> replaced;
  ASSERT_TRUE(values.correct({IndexSeries::ILC, {2025, 2}, 13690, std::nullopt}, replaced));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->hundredths, 13681);
  EXPECT_EQ(values.find(IndexSeries::ILC, {2025, 2})->hundredths, 13690);
  EXPECT_FALSE(values.correct({IndexSeries::ILC, {2025, 2}, 0, std::nullopt}, replaced));
  EXPECT_EQ(values.find(IndexSeries::ILC, {2025, 2})->hundredths, 13690);
}
