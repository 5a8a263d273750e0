// The overview's rules, with no display: rows, counters, totals and what a
// rebuild prints.
#include "register/sqlite_register.h"
#include "register/overview_rows.h"
#include "shell/overview_model.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Each test seeds a temporary SQLite register, reads it back through the store and checks the
// model made from the rows: their order, month cells, totals and printed lines. The rules and
// counters are fixture members, so successive rebuilds in one test share them, and a count left
// over from an earlier rebuild would show. The randomised test at the end stands apart from the
// fixture: it keeps its rows in a map and compares an updated model with a freshly made one.
class OverviewModelTest : public testing::Test {
 protected:
  // Tenants in their stored form: name, periodicity word, review month word.
  void seed(const std::vector<std::array<const char*, 3>>& tenants) {
    const std::string path = dir.file("tenants.db");
    GlibCapture quiet;
    // An ASSERT in a helper returns from seed alone, not from the test that called it. The words
    // below go between single quotes as they are, so a seed must not hold an apostrophe.
    ASSERT_EQ(store.create(), 0);
    for (const auto& [name, periodicity, review] : tenants)
      ASSERT_TRUE(exec_sql(path, std::string("INSERT INTO Customer (CompanyName, RentPeriodicity, "
                                             "RentReview) VALUES ('") +
                                     name + "','" + periodicity + "','" + review + "');"));
  }

  OverviewModel rebuild() {
    GlibCapture quiet;
    std::vector<TenantRow> rows;
    const bool read = store.read_tenants(rows).done();
    // The identities are noted before the rows are moved into the model, and cleared first so that
    // they describe the latest read alone. Tests compare them with the model by index.
    read_identities.clear();
    for (const TenantRow& row : rows) read_identities.push_back(row.identity);
    return make_overview(std::move(rows), read, rules, counters);
  }

  // Declared before the store, whose initialiser calls dir.file. Members are destroyed in reverse
  // order, so the store also goes before the directory that holds its database.
  TempDir dir;
  SqliteRegister store{dir.file("tenants.db")};
  std::vector<RowIdentity> read_identities;
  BillableMonths rules;
  BillingTypeCustomerByMonth counters;
};

}  // namespace

// The review column shows every stored month word in French; the stored
// "NULL" shows nothing, and a text the form never writes shows as it is.
TEST_F(OverviewModelTest, TheReviewMonthShowsInFrench) {
  // Here "NULL" is four letters of stored text, since seed quotes it, and not an SQL null. The
  // lower-case "january" shows that the match is case-sensitive.
  const std::pair<const char*, const char*> cases[] = {
      {"JANUARY", "Janvier"}, {"FEBRUARY", "Février"},    {"MARCH", "Mars"},
      {"APRIL", "Avril"},     {"MAY", "Mai"},             {"JUNE", "Juin"},
      {"JULY", "Juillet"},    {"AUGUST", "Août"},         {"SEPTEMBER", "Septembre"},
      {"OCTOBER", "Octobre"}, {"NOVEMBER", "Novembre"},   {"DECEMBER", "Décembre"},
      {"NULL", ""},           {"january", "january"},     {"Pâques", "Pâques"},
  };
  std::vector<std::array<const char*, 3>> tenants;
  std::vector<std::string> names;
  for (const auto& [stored, shown] : cases) names.push_back(std::string("T ") + stored);
  // A second loop, because the tenants hold pointers into these strings. Taking c_str() while
  // names was still growing would leave them dangling once the vector reallocated.
  for (std::size_t i = 0; i < names.size(); ++i)
    tenants.push_back({names[i].c_str(), "MONTHLY", cases[i].first});
  seed(tenants);
  const OverviewModel model = rebuild();
  // A name missing from the map below would read as an empty string, which is just what the "NULL"
  // case expects. The size check stops a lost row from passing that way.
  ASSERT_EQ(model.tenants.size(), std::size(cases));
  std::map<std::string, std::string> shown;
  for (const OverviewTenant& tenant : model.tenants) shown[tenant.name] = tenant.review;
  for (const auto& [stored, french] : cases) EXPECT_EQ(shown[std::string("T ") + stored], french);
}

TEST_F(OverviewModelTest, RowsTotalsAndLinesFollowTheStoresOrder) {
  seed({{"Charlie", "UNKNOWN", "APRIL"},
        {"Alpha", "MONTHLY", "JUNE"},
        {"Bravo", "QUARTERLY", "MAY"},
        {"Delta", "BIANNUAL", "MARCH"}});
  const OverviewModel model = rebuild();
  ASSERT_EQ(model.tenants.size(), 4u);
  const std::vector<std::string> names = {"Alpha", "Bravo", "Charlie", "Delta"};
  // Quarterly steps by three from the review month and wraps at the year's end: MAY gives 5, 8,
  // 11, then 2, listed in ascending order. BIANNUAL from MARCH gives 3 and 9, and an unknown
  // periodicity gives no cell.
  const std::vector<std::vector<int>> cells = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {2, 5, 8, 11}, {}, {3, 9}};
  const std::vector<std::string> reviews = {"Juin", "Mai", "Avril", "Mars"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const OverviewTenant& row = model.tenants[i];
    EXPECT_EQ(row.name, names[i]);
    EXPECT_EQ(row.cells, cells[i]) << names[i];
    EXPECT_EQ(row.review, reviews[i]) << names[i];
    EXPECT_EQ(row.identity, read_identities[i]);
    EXPECT_NE(row.identity.version, "");
  }
  // Column sums of the cells above: March has Alpha and Delta, so 2, while January has Alpha
  // alone, so 1.
  EXPECT_EQ(model.totals, (std::array<int, 12>{1, 2, 2, 1, 2, 1, 1, 2, 2, 1, 2, 1}));
  EXPECT_EQ(model.totals_row, 6);  // one empty row below the last tenant
  EXPECT_TRUE(model.has_cells());

  // Each tenant's name, then its branch; the count of rows at the end.
  const std::string lines = overview_lines(model);
  // Start positions of the expected pieces, in the order they should appear. Sorted positions
  // prove the order of the tenants without fixing all the text between them.
  std::vector<std::size_t> at;
  for (const char* line : {"Nom Alpha\nMensuelle\n", "Nom Bravo\nTrimestrielle\nRevision loyer de Bravo : MAY 5\n"
                           "mois =2\nmois =5\nmois =8\nmois =11\n",
                           "Nom Charlie\nPas normal\n", "Nom Delta\nAnnuel\n", "snbC = 4\n"}) {
    at.push_back(lines.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << " in\n" << lines;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << lines;
  // The count line is nine characters long with its newline, so nothing may follow it.
  EXPECT_EQ(lines.substr(lines.size() - 9), "snbC = 4\n");
}

TEST_F(OverviewModelTest, AnEmptyOrUnreadRegisterHasTheTotalsRowAtThree) {
  seed({});
  OverviewModel model = rebuild();
  EXPECT_TRUE(model.read);
  EXPECT_TRUE(model.tenants.empty());
  // An empty register is laid out as if it had one row: the totals row is 1 + 2 = 3, as four
  // tenants give 4 + 2 = 6, and the count printed is 1.
  EXPECT_EQ(model.totals_row, 3);
  EXPECT_EQ(model.totals, (std::array<int, 12>{}));
  EXPECT_EQ(overview_lines(model), "snbC = 1\n");
  EXPECT_FALSE(model.has_cells());

  ASSERT_TRUE(exec_sql(dir.file("tenants.db"),
                       "INSERT INTO Customer (CompanyName) VALUES ('Alpha');"));
  GlibCapture quiet;
  // The rows are passed by hand because rebuild would hand on the read's real result. Alpha is in
  // the register, so it is the false flag, not a lack of rows, that must empty the model.
  std::vector<TenantRow> rows;
  store.read_tenants(rows);
  model = make_overview(std::move(rows), false, rules, counters);  // a read that failed
  EXPECT_TRUE(model.tenants.empty());
  EXPECT_EQ(model.totals, (std::array<int, 12>{}));
}

TEST_F(OverviewModelTest, TotalsCountEachRebuildAfresh) {
  seed({{"Alpha", "MONTHLY", "JUNE"}, {"Bravo", "QUARTERLY", "JANUARY"}});
  const std::array<int, 12> once = rebuild().totals;
  EXPECT_EQ(once, (std::array<int, 12>{2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1}));
  // If the shared counters were not started again, January would climb from 2 to 4, 6 and 8 over
  // these rounds.
  for (int round = 0; round < 3; ++round) EXPECT_EQ(rebuild().totals, once) << round;
  EXPECT_EQ(counters.january, 2);  // the window's counters hold the last rebuild's
}

// A kept model whose changed rows are replaced gives what a rebuild from a
// read of the whole register gives: the rows in their order, their cells,
// the totals and every printed line, the half-yearly ones with the counters
// as they then stand.
TEST(OverviewModelUpdate, ChangedRowsGiveWhatARebuildGives) {
  // Few names for up to a dozen or more rows, so duplicates are common. A missing name, an empty
  // one, and pairs that differ by accent and case put the ordering under strain.
  const std::vector<Text> names = {std::nullopt,           std::string(""),
                                   std::string("Épicerie"), std::string("epicerie"),
                                   std::string("L'Abeille"), std::string("SARL Zinc"),
                                   std::string("garage"),   std::string("Tabac")};
  // As the register gives them back: in French.
  const char* const periodicities[] = {"Mensuelle", "Trimestrielle", "Semestrielle", "Hebdomadaire"};
  const char* const months[] = {"JANUARY", "MAY", "AUGUST", "DECEMBER"};
  // The fixed seed and the plain remainder give the same draws on every platform. Adding, removing
  // or moving a draw changes all the later rounds.
  std::mt19937 random(11);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto tenant = [&](std::int64_t key) {
    TenantRow row;
    row.identity = RowIdentity{key, "version"};
    row.record.CompanyName = names[pick(names.size())];
    row.record.RentPeriodicity = std::string(periodicities[pick(4)]);
    row.record.RentReview = std::string(months[pick(4)]);
    // Lets the comparison notice a row whose new record was not taken over when its name,
    // periodicity and review month happen to match the old ones.
    row.record.AnnualRentPreTax = std::to_string(pick(9000));
    row.record.PhoneNumber = std::string("01");  // not the grid's
    return row;
  };
  GlibCapture quiet;
  BillableMonths rules;
  for (int round = 0; round < 150; ++round) {
    // The reference state of the register for this round. Keys start at 1 and stay at or below 11,
    // and the map may be empty.
    std::map<std::int64_t, TenantRow> stored;
    for (std::int64_t key = 1; key <= static_cast<std::int64_t>(pick(12)); ++key)
      stored[key] = tenant(key);
    auto whole_read = [&stored] {
      std::vector<TenantRow> rows;
      for (const auto& [key, row] : stored) rows.push_back(overview_row(row));
      // std::sort is not stable, so tenant_order_less has to separate rows with the same name.
      // Otherwise the key comparison below could differ between two correct models.
      std::sort(rows.begin(), rows.end(),
                [](const TenantRow& a, const TenantRow& b) { return tenant_order_less(a, b); });
      return rows;
    };
    // Two sets, so that making the fresh model cannot disturb the counters the kept model is
    // updated with.
    BillingTypeCustomerByMonth kept_counters, fresh_counters;
    OverviewModel kept = make_overview(whole_read(), true, rules, kept_counters);
    std::vector<std::pair<std::int64_t, std::optional<TenantRow>>> now;
    for (std::size_t change = 0, changes = 1 + pick(4); change < changes; ++change) {
      // Keys go up to 16, past the 11 that the starting rows can reach, so a change may replace a
      // row, add one, or remove a key the model never held.
      const std::int64_t key = 1 + static_cast<std::int64_t>(pick(16));
      if (std::any_of(now.begin(), now.end(), [key](const auto& told) { return told.first == key; }))
        continue;  // a key is told once
      if (pick(3) == 0)
        stored.erase(key);
      else
        stored[key] = tenant(key);
      auto found = stored.find(key);
      // The full row is passed, phone number included, and an empty optional means the key is
      // gone. The update has to cut the row down itself, which the PhoneNumber check below
      // verifies.
      now.emplace_back(key, found == stored.end() ? std::nullopt
                                                  : std::optional<TenantRow>(found->second));
    }
    update_overview(kept, now, rules, kept_counters);
    const OverviewModel fresh = make_overview(whole_read(), true, rules, fresh_counters);
    SCOPED_TRACE("round " + std::to_string(round));
    // An ASSERT, because the loop indexes both models by the size of the kept one.
    ASSERT_EQ(kept.tenants.size(), fresh.tenants.size());
    for (std::size_t i = 0; i < kept.tenants.size(); ++i) {
      EXPECT_EQ(kept.tenants[i].identity.key, fresh.tenants[i].identity.key);
      EXPECT_EQ(kept.tenants[i].name, fresh.tenants[i].name);
      EXPECT_EQ(kept.tenants[i].review, fresh.tenants[i].review);
      EXPECT_EQ(kept.tenants[i].cells, fresh.tenants[i].cells);
      EXPECT_EQ(kept.tenants[i].record.AnnualRentPreTax, fresh.tenants[i].record.AnnualRentPreTax);
      EXPECT_FALSE(kept.tenants[i].record.PhoneNumber.has_value());
    }
    EXPECT_EQ(kept.totals, fresh.totals);
    EXPECT_EQ(kept.totals_row, fresh.totals_row);
    EXPECT_EQ(overview_lines(kept), overview_lines(fresh));
  }
}
