#include "register/overview_rows.h"

#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

bool in_order(const TenantRow& a, const TenantRow& b) { return tenant_order_less(a, b); }

std::vector<std::pair<std::int64_t, Text>> shown(const std::vector<TenantRow>& rows) {
  std::vector<std::pair<std::int64_t, Text>> out;
  for (const TenantRow& row : rows) out.emplace_back(row.identity.key, row.record.CompanyName);
  return out;
}

}  // namespace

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
  std::sort(sorted.begin(), sorted.end(), in_order);
  EXPECT_EQ(shown(sorted), shown(read));
}
