// The index values and the rent revisions' history on every engine: a kept
// value never changes by an add, a revision is written with its tenant in
// one transaction, never twice for one year, and every desk hears of both.
#include "register/register_tables.h"
#include "support/register_engines.h"

#include <glib.h>
#include <sigc++/connection.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

CustomerDataCustomer tenant(const std::string& code) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = "Atelier " + code;
  record.AccountingCoding = code;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Avril";
  record.AnnualRentPreTax = "36000";
  record.NewIndex = "136,72";
  return record;
}

IndexValue value(IndexSeries series, int year, int quarter, int hundredths) {
  return IndexValue{series, IndexQuarter{year, quarter}, hundredths, std::nullopt};
}

RevisionEntry revision(const std::string& code, int year, RevisionKind kind = RevisionKind::revision) {
  RevisionEntry e;
  e.tenant = code;
  e.year = year;
  e.kind = kind;
  e.recorded = CalendarDate{2027, 3, 15};
  e.effective = CalendarDate{year, 4, 1};
  e.old_rent = 3'600'000;
  e.new_rent = 3'602'370;
  e.series = IndexSeries::ILC;
  e.new_quarter = IndexQuarter{year - 1, 4};
  e.current_index = 13672;
  e.new_index = 13681;
  return e;
}

template <typename Engine>
class IndexationStore : public testing::Test {
 protected:
  void SetUp() override {
    desk = engine.open();
    other_desk = engine.open();
  }

  TenantRow add(const CustomerDataCustomer& record) {
    EXPECT_TRUE(desk->add_tenant(record).done());
    std::vector<TenantRow> rows;
    EXPECT_TRUE(desk->read_tenants(rows).done());
    for (TenantRow& row : rows)
      if (row.record.AccountingCoding == record.AccountingCoding) return row;
    ADD_FAILURE() << "the new tenant was not read back";
    return TenantRow{};
  }

  std::vector<IndexValue> values_elsewhere() {
    std::vector<IndexValue> values;
    EXPECT_TRUE(other_desk->read_index_values(values).done());
    return values;
  }

  std::vector<RevisionEntry> revisions_elsewhere() {
    std::vector<RevisionEntry> entries;
    EXPECT_TRUE(other_desk->read_revisions(entries).done());
    return entries;
  }

  // Whether the other desk is told of a change of the index values or the
  // history within a few seconds.
  bool other_desk_hears(const std::function<void()>& write) {
    bool heard = false;
    sigc::connection c = other_desk->signal_changed.connect(
        [&](const RegisterChange& change) { heard = heard || change.indexation; });
    other_desk->watch();
    write();
    const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!heard && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
    c.disconnect();
    return heard;
  }

  Engine engine;
  std::unique_ptr<TenantRegister> desk, other_desk;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
struct EngineNames {
  template <typename T>
  static std::string GetName(int) {
    return T::kName;
  }
};
TYPED_TEST_SUITE(IndexationStore, Engines, EngineNames);

TYPED_TEST(IndexationStore, AKeptValueIsNeverChangedByAnAdd) {
  IndexValue published = value(IndexSeries::ILC, 2026, 4, 13681);
  published.published = CalendarDate{2027, 3, 20};
  const std::vector<IndexValue> first{published, value(IndexSeries::ILAT, 2026, 4, 13512)};
  ASSERT_TRUE(this->desk->add_index_values(first).done());
  std::vector<IndexValue> read = this->values_elsewhere();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(std::find(read.begin(), read.end(), published) != read.end());

  // The same again is no change; another value of a kept quarter refuses
  // the whole, the new quarter beside it included.
  EXPECT_TRUE(this->desk->add_index_values({value(IndexSeries::ILAT, 2026, 4, 13512)}).done());
  const RegisterResult differing =
      this->desk->add_index_values({value(IndexSeries::ILC, 2027, 1, 13700), value(IndexSeries::ILC, 2026, 4, 13690)});
  EXPECT_EQ(differing.outcome, RegisterOutcome::refused);
  EXPECT_NE(differing.reason.find("ILC 2026-T4 : 136,81 déjà saisi, 136,90 diffère"), std::string::npos)
      << differing.reason;
  EXPECT_EQ(this->values_elsewhere(), read);

  // A publication day learnt since is kept beside its value; another day
  // than the one kept is refused.
  IndexValue dated = value(IndexSeries::ILAT, 2026, 4, 13512);
  dated.published = CalendarDate{2027, 3, 21};
  ASSERT_TRUE(this->desk->add_index_values({dated}).done());
  IndexValue contrary = published;
  contrary.published = CalendarDate{2027, 3, 27};
  EXPECT_EQ(this->desk->add_index_values({contrary}).outcome, RegisterOutcome::refused);
  read = this->values_elsewhere();
  EXPECT_TRUE(std::find(read.begin(), read.end(), dated) != read.end());
  EXPECT_TRUE(std::find(read.begin(), read.end(), published) != read.end());
}

TYPED_TEST(IndexationStore, ARevisionIsWrittenWithItsTenantOnceAYear) {
  TenantRow row = this->add(tenant("411ATL"));
  CustomerDataCustomer revised = row.record;
  revised.AnnualRentPreTax = "36023,70";
  revised.NewIndex = "136,81";
  const RowIdentity shown = row.identity;

  // A stale row: neither the tenant nor the history is written.
  RowIdentity stale = shown;
  stale.version += "0";
  EXPECT_EQ(this->desk->apply_revision(stale, row.record, revised, revision("411ATL", 2027)).outcome,
            RegisterOutcome::conflict);
  EXPECT_TRUE(this->revisions_elsewhere().empty());

  RowIdentity identity = shown;
  const RegisterResult applied = this->desk->apply_revision(identity, row.record, revised, revision("411ATL", 2027));
  ASSERT_TRUE(applied.done()) << applied.reason;
  std::optional<TenantRow> now;
  ASSERT_TRUE(this->other_desk->read_tenant(row.identity.key, now).done());
  EXPECT_EQ(now->record.AnnualRentPreTax, "36023,70");
  EXPECT_EQ(now->identity, identity);
  std::vector<RevisionEntry> kept = this->revisions_elsewhere();
  ASSERT_EQ(kept.size(), 1u);
  const RevisionEntry wanted = revision("411ATL", 2027);
  EXPECT_EQ(register_tables::revision_values(kept[0], 1), register_tables::revision_values(wanted, 1));

  // The same year again is refused, from a fresh row too, and writes nothing.
  CustomerDataCustomer twice = now->record;
  twice.AnnualRentPreTax = "36047,41";
  RowIdentity again = identity;
  const RegisterResult second = this->desk->apply_revision(again, now->record, twice, revision("411ATL", 2027));
  EXPECT_EQ(second.outcome, RegisterOutcome::refused);
  EXPECT_NE(second.reason.find("Révision 2027 déjà appliquée"), std::string::npos) << second.reason;
  ASSERT_TRUE(this->other_desk->read_tenant(row.identity.key, now).done());
  EXPECT_EQ(now->record.AnnualRentPreTax, "36023,70");
  EXPECT_EQ(this->revisions_elsewhere().size(), 1u);

  // Undone by an entry of its own, the year can be revised again; the
  // history keeps all three.
  CustomerDataCustomer back = now->record;
  back.AnnualRentPreTax = "36000";
  back.NewIndex = "136,72";
  RevisionEntry undo = revision("411ATL", 2027, RevisionKind::undo);
  undo.note = "Annulation";
  ASSERT_TRUE(this->desk->apply_revision(again, now->record, back, undo).done());
  EXPECT_EQ(this->desk->apply_revision(again, back, back, undo).outcome, RegisterOutcome::refused);
  ASSERT_TRUE(this->desk->apply_revision(again, back, revised, revision("411ATL", 2027)).done());
  kept = this->revisions_elsewhere();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].kind, RevisionKind::undo);
  EXPECT_EQ(kept[1].note, "Annulation");
}

TYPED_TEST(IndexationStore, AnotherDeskHearsOfValuesAndRevisions) {
  TenantRow row = this->add(tenant("411ATL"));
  EXPECT_TRUE(this->other_desk_hears(
      [&] { ASSERT_TRUE(this->desk->add_index_values({value(IndexSeries::ILC, 2026, 4, 13681)}).done()); }));
  CustomerDataCustomer revised = row.record;
  revised.AnnualRentPreTax = "36023,70";
  EXPECT_TRUE(this->other_desk_hears([&] {
    ASSERT_TRUE(this->desk->apply_revision(row.identity, row.record, revised, revision("411ATL", 2027)).done());
  }));
}

}  // namespace
