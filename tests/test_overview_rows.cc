#include "register/overview_rows.h"

#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

TenantRow tenant(std::int64_t key, Text name, const char* review = "MAY") {
  TenantRow row;
  row.identity = RowIdentity{key, "version " + std::to_string(key)};
  row.record.CompanyName = std::move(name);
  row.record.RentReview = std::string(review);
  row.record.PhoneNumber = std::string("01");  // not the grid's
  return row;
}

std::vector<std::pair<std::int64_t, Text>> shown(const std::vector<TenantRow>& rows) {
  std::vector<std::pair<std::int64_t, Text>> out;
  for (const TenantRow& row : rows) out.emplace_back(row.identity.key, row.record.CompanyName);
  return out;
}

}  // namespace

// Any changes applied to the rows give what a read of the whole register
// in its order gives: names absent, equal, accented, moved, and keys gone,
// come back or never seen.
TEST(OverviewRows, ChangedRowsAppliedGiveWhatAWholeReadGives) {
  const std::vector<Text> names = {std::nullopt, std::string(""),  std::string("Épicerie"),
                                   std::string("epicerie"), std::string("L'Abeille"),
                                   std::string("SARL Zinc"), std::string("garage Martin"),
                                   std::string("Tabac")};
  std::mt19937 random(7);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 200; ++round) {
    std::map<std::int64_t, TenantRow> stored;
    for (std::int64_t key = 1; key <= static_cast<std::int64_t>(pick(12)); ++key)
      stored[key] = tenant(key, names[pick(names.size())]);
    auto whole_read = [&stored] {
      std::vector<TenantRow> rows;
      for (const auto& [key, row] : stored) rows.push_back(overview_row(row));
      std::sort(rows.begin(), rows.end(), tenant_order_less);
      return rows;
    };
    std::vector<TenantRow> rows = whole_read();
    std::vector<std::pair<std::int64_t, std::optional<TenantRow>>> now;
    for (std::size_t change = 0, changes = 1 + pick(4); change < changes; ++change) {
      const std::int64_t key = 1 + static_cast<std::int64_t>(pick(16));
      if (std::any_of(now.begin(), now.end(), [key](const auto& told) { return told.first == key; }))
        continue;  // a key is told once
      if (pick(3) == 0)
        stored.erase(key);
      else
        stored[key] = tenant(key, names[pick(names.size())], pick(2) ? "MAY" : "JUNE");
      auto found = stored.find(key);
      now.emplace_back(key, found == stored.end() ? std::nullopt
                                                  : std::optional<TenantRow>(found->second));
    }
    apply_row_changes(rows, now);
    const std::vector<TenantRow> expected = whole_read();
    ASSERT_EQ(shown(rows), shown(expected)) << "round " << round;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].record.RentReview, expected[i].record.RentReview);
      EXPECT_FALSE(rows[i].record.PhoneNumber.has_value());
      EXPECT_TRUE(rows[i].identity.version.empty());
    }
  }
}

// The order rows are put in is the one the file register reads them in.
TEST(OverviewRows, TheOrderIsTheFileRegistersOrder) {
  TempDir dir;
  const std::string path = dir.file("registre.db");
  SqliteRegister file{path};
  GlibCapture quiet;
  ASSERT_EQ(file.create(), 0);
  std::string error;
  ASSERT_TRUE(exec_sql(path,
                       "INSERT INTO Customer (CompanyName) VALUES ('Tabac'), (NULL), ('épicerie'), "
                       "('Épicerie'), (''), ('L''Abeille'), ('garage'), (NULL), ('SARL'), ('Tabac');",
                       &error))
      << error;
  std::vector<TenantRow> read;
  ASSERT_TRUE(file.read_overview(read).done());
  std::vector<TenantRow> sorted = read;
  std::shuffle(sorted.begin(), sorted.end(), std::mt19937(3));
  std::sort(sorted.begin(), sorted.end(), tenant_order_less);
  EXPECT_EQ(shown(sorted), shown(read));
}
