// "Révisions des loyers" follows a change of the register: a tenant's only
// by reading that tenant again, a value's by reading the month again, and
// nothing for what the list does not show.
#include "windows/rent_revisions_window.h"

#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

CustomerDataCustomer lease(const std::string& code, const char* review, const char* rent) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = "Atelier " + code;
  record.AccountingCoding = code;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = review;
  record.AnnualRentPreTax = rent;
  record.IndexType = "ILC";
  record.QuarterReview = "4eme Trimestre";
  record.NewIndex = "136,72";
  return record;
}

struct CountingRegister : SqliteRegister {
  using SqliteRegister::SqliteRegister;
  int lists_read = 0, tenants_read = 0;
  RegisterResult read_tenants(std::vector<TenantRow>& rows) override {
    ++lists_read;
    return SqliteRegister::read_tenants(rows);
  }
  RegisterResult read_tenant(std::int64_t key, std::optional<TenantRow>& row) override {
    ++tenants_read;
    return SqliteRegister::read_tenant(key, row);
  }
};

}  // namespace

// The ILC of 2026-T4 (136,81), out on 20 March 2027, revises April's leases
// from 136,72: 36 000,00 € gives 36 023,70 €, 40 000,00 € gives
// 40 026,33 € and 12 000,00 € gives 12 007,90 €.
TEST(RentRevisionsWindowTest, AChangeIsFollowedByReadingOnlyWhatItChanged) {
  GlibCapture capture;
  TempDir dir;
  CountingRegister shared{dir.file("registre.db")};
  ASSERT_EQ(shared.create(), 0);
  for (const auto& [code, review] : {std::pair<const char*, const char*>{"411A", "Avril"}, {"411B", "Avril"},
                                     {"411C", "Mai"}})
    ASSERT_TRUE(shared.add_tenant(lease(code, review, "36000")).done());
  ASSERT_TRUE(shared.add_index_values({{IndexSeries::ILC, {2026, 4}, 13681, CalendarDate{2027, 3, 20}}}).done());
  RentRevisionsWindow window;
  window.set_register(shared);
  window.show_month(4, 2027);
  drain_events();

  const auto tenant = [&](const std::string& name) {
    std::vector<TenantRow> rows;
    EXPECT_TRUE(shared.SqliteRegister::read_tenants(rows).done());
    for (const TenantRow& row : rows)
      if (row.record.CompanyName == name) return row;
    ADD_FAILURE() << name;
    return TenantRow{};
  };
  const auto edit = [&](const std::string& name, std::function<void(CustomerDataCustomer&)> change) {
    TenantRow row = tenant(name);
    CustomerDataCustomer edited = row.record;
    change(edited);
    ASSERT_TRUE(shared.update_tenant(row.identity, row.record, edited).done());
  };
  const std::string a = "36\u00a0023,70\u00a0€", raised = "40\u00a0026,33\u00a0€", small = "12\u00a0007,90\u00a0€";
  struct Row {
    std::string name, new_rent;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    int lists_read, tenants_read;
    std::vector<Row> shown;
  } cases[] = {
      {"a rent of the month raised", [&] { edit("Atelier 411A", [](auto& r) { r.AnnualRentPreTax = "40000"; }); },
       0, 1, {{"Atelier 411A", raised}, {"Atelier 411B", a}}},
      {"a review moved into the month", [&] { edit("Atelier 411C", [](auto& r) { r.RentReview = "Avril"; }); },
       0, 1, {{"Atelier 411A", raised}, {"Atelier 411B", a}, {"Atelier 411C", a}}},
      {"a review moved out of it", [&] { edit("Atelier 411B", [](auto& r) { r.RentReview = "Juin"; }); },
       0, 1, {{"Atelier 411A", raised}, {"Atelier 411C", a}}},
      {"a tenant added", [&] { ASSERT_TRUE(shared.add_tenant(lease("411D", "Avril", "12000")).done()); },
       0, 1, {{"Atelier 411A", raised}, {"Atelier 411C", a}, {"Atelier 411D", small}}},
      {"a review moved back, in its place",
       [&] { edit("Atelier 411B", [](auto& r) { r.RentReview = "Avril"; }); }, 0, 1,
       {{"Atelier 411A", raised}, {"Atelier 411B", a}, {"Atelier 411C", a}, {"Atelier 411D", small}}},
      {"a tenant deleted",
       [&] {
         const TenantRow row = tenant("Atelier 411A");
         ASSERT_TRUE(shared.delete_tenant(row.identity, row.record.CompanyName).done());
       },
       0, 1, {{"Atelier 411B", a}, {"Atelier 411C", a}, {"Atelier 411D", small}}},
      {"the company", [&] { ASSERT_TRUE(shared.write_company({}, {{"Nom", "SCI"}}).done()); },
       0, 0, {{"Atelier 411B", a}, {"Atelier 411C", a}, {"Atelier 411D", small}}},
      {"an index value",
       [&] {
         ASSERT_TRUE(
             shared.add_index_values({{IndexSeries::ILAT, {2026, 4}, 13500, CalendarDate{2027, 3, 20}}}).done());
       },
       1, 0, {{"Atelier 411B", a}, {"Atelier 411C", a}, {"Atelier 411D", small}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shared.lists_read = shared.tenants_read = 0;
    c.change();
    drain_events();
    EXPECT_EQ(shared.lists_read, c.lists_read);
    EXPECT_EQ(shared.tenants_read, c.tenants_read);
    std::vector<Row> shown;
    for (const MonthRevisionRow& row : window.shown().rows) shown.push_back({row.name, row.new_rent});
    ASSERT_EQ(shown.size(), c.shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].name, c.shown[i].name) << i;
      EXPECT_EQ(shown[i].new_rent, c.shown[i].new_rent) << i;
    }
    EXPECT_EQ(window.view_revisions.get_model()->children().size(), c.shown.size());
  }
}
