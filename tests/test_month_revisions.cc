// A month's revisions applied on every engine: each chosen lease written on
// its own, the others left with their reason, and one applied by mistake
// undone by a new entry of the history.
#include "indexation/month_revisions.h"
#include "register/register_wording.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

namespace {

// Sets each listed column to an empty string before filling in what a revision needs. The rent of
// 36000 and the index 136,72 are the base of the revised rent.
CustomerDataCustomer lease(const std::string& code, const std::string& series) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = "Atelier " + code;
  record.AccountingCoding = code;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Avril";
  record.AnnualRentPreTax = "36000";
  record.IndexType = series;
  record.QuarterReview = "4eme Trimestre";
  record.NewIndex = "136,72";
  return record;
}

template <typename Engine>
class MonthRevisionsStore : public testing::Test {
 protected:
  // Month 4 matches the "Avril" that lease() puts in each record. A failed read is noted with
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  MonthRevisions month() {
    MonthRevisions list;
    const RegisterResult read = read_month_revisions(*desk, 4, 2027, list);
    EXPECT_TRUE(read.done()) << read.reason;
    return list;
  }
  Engine engine;
  // Declared after the engine because it is opened from it; it is also destroyed first.
  std::unique_ptr<TenantRegister> desk = engine.open();
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
struct EngineNames {
  template <typename T>
  static std::string GetName(int) {
    return T::kName;
  }
};
TYPED_TEST_SUITE(MonthRevisionsStore, Engines, EngineNames);

// The ILC of 2026-T4, out on 20 March 2027, is the latest before 1 April:
// 36 000,00 € × 136,81 / 136,72 = 36 023,70 €. No ILAT value is kept.
TYPED_TEST(MonthRevisionsStore, EachLeaseIsWrittenOnItsOwnAndAMistakeUndoneByANewEntry) {
  // Only the first pair spells out its type, from which the element type of the list is deduced.
  for (const auto& [code, series] : {std::pair<const char*, const char*>{"411A", "ILC"}, {"411B", "ILAT"}, {"411C", "ILC"}})
    ASSERT_TRUE(this->desk->add_tenant(lease(code, series)).done());
  // The value is in hundredths: 13681 is 136,81.
  IndexValue ilc{IndexSeries::ILC, IndexQuarter{2026, 4}, 13681, CalendarDate{2027, 3, 20}};
  ASSERT_TRUE(this->desk->add_index_values({ilc}).done());
  MonthRevisions list = this->month();
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].new_rent, "36\u00a0023,70\u00a0€");
  EXPECT_EQ(list.rows[1].note, "ILAT 2026-T4 non saisi");
  // Changed by another program since the list was read.
  this->engine.write_behind(list.rows[2].tenant.identity.key, "PhoneNumber", std::string("02 98"));

  const CalendarDate march15{2027, 3, 15};
  // The list dates from before the PhoneNumber write, so row 2 carries an outdated record and is
  // refused as a conflict. Row 1 is refused for want of an index value, and neither refusal holds
  // back row 0.
  const auto outcomes = apply_month_revisions(*this->desk, list, {0, 1, 2}, march15);
  EXPECT_EQ(applied_text(outcomes, "Appliquée", "Non appliquée"),
            std::string("Appliquée : Atelier 411A. Non appliquée : Atelier 411B (ILAT 2026-T4 non saisi), "
                        "Atelier 411C (") + register_wording::kTenantConflict + ").");
  std::vector<RevisionEntry> kept;
  ASSERT_TRUE(this->desk->read_revisions(kept).done());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tenant, "411A");

  // Read again because the old list still shows row 0 as it was before the revision, and the undo
  // needs the row that shows it applied.
  list = this->month();
  EXPECT_EQ(list.rows[0].tenant.record.AnnualRentPreTax, "36023,70");
  EXPECT_FALSE(list.rows[0].revision);
  EXPECT_EQ(list.rows[0].note, "Révision 2027 déjà appliquée (enregistrée le 15/03/2027)");
  ASSERT_TRUE(list.rows[0].applied);

  const auto undone = undo_month_revisions(*this->desk, list, {0}, CalendarDate{2027, 3, 16});
  EXPECT_EQ(applied_text(undone, "Annulée", "Non annulée"), "Annulée : Atelier 411A.");
  ASSERT_TRUE(this->desk->read_revisions(kept).done());
  ASSERT_EQ(kept.size(), 2u);
  // Rents in the history are in cents: 3602370 is 36 023,70 €.
  EXPECT_EQ(kept[0].new_rent, 3602370);  // never rewritten
  EXPECT_EQ(kept[1].kind, RevisionKind::undo);
  EXPECT_EQ(kept[1].note, "Annulation de la révision 2027 enregistrée le 15/03/2027");
  list = this->month();
  EXPECT_EQ(list.rows[0].tenant.record.AnnualRentPreTax, "36000,00");
  // The index must be back at 136,72 along with the rent, so that the next revision multiplies by
  // 136,81 / 136,72 again and offers the same 36 023,70 €.
  EXPECT_EQ(list.rows[0].tenant.record.NewIndex, "136,72");
  ASSERT_TRUE(list.rows[0].revision);  // to be revised again, rightly
  EXPECT_EQ(list.rows[0].revision->new_rent, 3602370);
}

}  // namespace
