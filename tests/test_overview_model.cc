// The overview's rules, with no display: rows, counters, totals and what a
// rebuild prints.
#include "register/sqlite_register.h"
#include "shell/overview_model.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class OverviewModelTest : public testing::Test {
 protected:
  // Tenants in their stored form: name, periodicity word, review month word.
  void seed(const std::vector<std::array<const char*, 3>>& tenants) {
    const std::string path = dir.file("tenants.db");
    GlibCapture quiet;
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
    read_identities.clear();
    for (const TenantRow& row : rows) read_identities.push_back(row.identity);
    return make_overview(std::move(rows), read, rules, counters);
  }

  TempDir dir;
  SqliteRegister store{dir.file("tenants.db")};
  std::vector<RowIdentity> read_identities;
  BillableMonths rules;
  BillingTypeCustomerByMonth counters;
};

}  // namespace

TEST_F(OverviewModelTest, RowsTotalsAndLinesFollowTheStoresOrder) {
  seed({{"Charlie", "UNKNOWN", "APRIL"},
        {"Alpha", "MONTHLY", "JUNE"},
        {"Bravo", "QUARTERLY", "MAY"},
        {"Delta", "BIANNUAL", "MARCH"}});
  const OverviewModel model = rebuild();
  ASSERT_EQ(model.tenants.size(), 4u);
  const std::vector<std::string> names = {"Alpha", "Bravo", "Charlie", "Delta"};
  const std::vector<std::vector<int>> cells = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {2, 5, 8, 11}, {}, {3, 9}};
  const std::vector<std::string> reviews = {"JUNE", "MAY", "APRIL", "MARCH"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const OverviewTenant& row = model.tenants[i];
    EXPECT_EQ(row.name, names[i]);
    EXPECT_EQ(row.cells, cells[i]) << names[i];
    EXPECT_EQ(row.review, reviews[i]) << names[i];
    EXPECT_EQ(row.identity, read_identities[i]);
    EXPECT_NE(row.identity.version, "");
  }
  EXPECT_EQ(model.totals, (std::array<int, 12>{1, 2, 2, 1, 2, 1, 1, 2, 2, 1, 2, 1}));
  EXPECT_EQ(model.totals_row, 6);  // one empty row below the last tenant
  EXPECT_TRUE(model.has_cells());

  // Each tenant's name, then its branch; the count of rows at the end.
  const std::string& lines = model.lines;
  std::vector<std::size_t> at;
  for (const char* line : {"Nom Alpha\nMensuelle\n", "Nom Bravo\nTrimestrielle\nRevision loyer de Bravo : MAY 5\n"
                           "mois =2\nmois =5\nmois =8\nmois =11\n",
                           "Nom Charlie\nPas normal\n", "Nom Delta\nAnnuel\n", "snbC = 4\n"}) {
    at.push_back(lines.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << " in\n" << lines;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << lines;
  EXPECT_EQ(lines.substr(lines.size() - 9), "snbC = 4\n");
}

TEST_F(OverviewModelTest, AnEmptyOrUnreadRegisterHasTheTotalsRowAtThree) {
  seed({});
  OverviewModel model = rebuild();
  EXPECT_TRUE(model.read);
  EXPECT_TRUE(model.tenants.empty());
  EXPECT_EQ(model.totals_row, 3);
  EXPECT_EQ(model.totals, (std::array<int, 12>{}));
  EXPECT_EQ(model.lines, "snbC = 1\n");
  EXPECT_FALSE(model.has_cells());

  ASSERT_TRUE(exec_sql(dir.file("tenants.db"),
                       "INSERT INTO Customer (CompanyName) VALUES ('Alpha');"));
  GlibCapture quiet;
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
  for (int round = 0; round < 3; ++round) EXPECT_EQ(rebuild().totals, once) << round;
  EXPECT_EQ(counters.january, 2);  // the window's counters hold the last rebuild's
}
