/*
 * Checks rent revision from the bare calculation up to the tenant's record, then the split of a
 * billing period between two rents. compute_revision works on a lease clause and a set of index
 * values, and returns either a revision or the reason there is none. revise_tenant reaches the
 * same kind of outcome from the text fields of a tenant and the history of past revisions. The
 * history accepts one revision in force per account and year, and an undo adds an entry and frees
 * the year. Recording in the history and applying to the tenant are separate calls, so a caller
 * needs both to keep them in step. Rents are in cents and indices in hundredths throughout.
 */
#include "indexation/pro_rata.h"
#include "indexation/tenant_revision.h"
#include "invoices/invoice_rule.h"

#include <gtest/gtest.h>

namespace {

// Indices are whole hundredths, so 13681 is 136,81 and no floating point enters the expected
// rents. Leaving out the publication date means it is unknown, and the calculation then takes a
// date that depends on the quarter.
IndexValue value(IndexSeries series, int year, int quarter, int hundredths,
                 std::optional<CalendarDate> published = std::nullopt) {
  return IndexValue{series, {year, quarter}, hundredths, published};
}

// Giving no quarter for the current index sets from_new_index, as for a lease whose record holds
// the figure alone. The calculation can then not tell that an index has already been used: the row
// with 12000 on both sides still gives a revision, at an unchanged rent.
LeaseClause clause(IndexSeries series, int quarter, int current, std::optional<IndexQuarter> of = std::nullopt) {
  LeaseClause c;
  c.series = series;
  c.revision_quarter = quarter;
  c.current_index = current;
  c.current_quarter = of;
  c.from_new_index = !of;
  return c;
}

constexpr auto ILC = IndexSeries::ILC;
constexpr auto ILAT = IndexSeries::ILAT;
constexpr auto ICC = IndexSeries::ICC;
constexpr auto IRL = IndexSeries::IRL;

}  // namespace

// Every expected rent is worked by hand from the rule: rent × new / current
// in cents, the remainder compared with half the divisor.
TEST(RentRevision, TheRuleAsATable) {
  // The two publication dates sit on either side of 1 September, so one index value counts as out
  // for a September revision with the first and not with the second.
  const CalendarDate sept19{2025, 9, 19}, aug28{2025, 8, 28};
  struct Case {
    const char* what;
    std::vector<IndexValue> values;
    LeaseClause clause;
    // The index applies to rent, while last_fixed serves only for the 25 % comparison. A row can
    // therefore warn even when this year's change is small.
    Cents rent, last_fixed;
    bool pme;
    // The revision takes effect on the first of this month, and an index must be published before
    // that day, not on it.
    int year, month;
    const char* expected;  // "new rent quarter [capped] [25 %]" or the reason
  };
  // The quarter is that of the clause, in the latest year whose value is due before the effective
  // date. If that value is not kept, the answer is a reason and not an older index: in October
  // 2026 the missing 2026-T2 is named even though 2025-T2 is there. The earlier year is used only
  // when the newer value is not out yet, as in September 2025 with 2024-T2.
  const Case cases[] = {
      // 3 600 000 × 13 681 = 49 251 600 000 = 13 672 × 3 602 369 + 11 032; 11 032 > 6 836: up.
      {"the worked case, published before October", {value(ILC, 2025, 2, 13681, sept19), value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 10, "3602370 2025-T2"},
      {"published on the 19th: not out before 1 September", {value(ILC, 2025, 2, 13681, sept19), value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 9, "3600000 2024-T2"},
      {"published early, on 28 August: out before 1 September", {value(ILC, 2025, 2, 13681, aug28), value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 9, "3602370 2025-T2"},
      {"published on 1 September: not before it", {value(ILC, 2025, 2, 13681, CalendarDate{2025, 9, 1}),
                                                   value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 9, "3600000 2024-T2"},
      {"date unknown: taken as 30 September, before October", {value(ILC, 2025, 2, 13681), value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 10, "3602370 2025-T2"},
      {"date unknown: not before September", {value(ILC, 2025, 2, 13681), value(ILC, 2024, 2, 13672)},
       clause(ILC, 2, 13672), 3600000, 3600000, true, 2025, 9, "3600000 2024-T2"},
      {"the value due is not kept", {value(ILC, 2025, 2, 13681, sept19)}, clause(ILC, 2, 13681), 3600000, 3600000,
       true, 2026, 10, "ILC 2026-T2 non saisi"},
      {"the year before is not kept either", {}, clause(ILC, 2, 13681), 3600000, 3600000, true, 2026, 9,
       "ILC 2025-T2 non saisi"},
      // 2 000 000 × 12 870 / 13 000 = 1 980 000 exactly.
      {"a decrease, ILAT", {value(ILAT, 2025, 1, 12870, CalendarDate{2025, 6, 20})},
       clause(ILAT, 1, 13000, IndexQuarter{2024, 1}), 2000000, 2000000, true, 2025, 7, "1980000 2025-T1"},
      // 1 234 567 × 2 100 / 2 000 = 1 296 295,35: down.
      {"ICC, T4 2024 out on 20 March: not for March", {value(ICC, 2024, 4, 220000, CalendarDate{2025, 3, 20}),
                                                       value(ICC, 2023, 4, 210000)},
       clause(ICC, 4, 200000, IndexQuarter{2022, 4}), 1234567, 1234567, true, 2025, 3, "1296295 2023-T4"},
      // 1 234 567 × 22 / 20 = 1 358 023,7: up.
      {"ICC, for April", {value(ICC, 2024, 4, 220000, CalendarDate{2025, 3, 20}), value(ICC, 2023, 4, 210000)},
       clause(ICC, 4, 200000, IndexQuarter{2022, 4}), 1234567, 1234567, true, 2025, 4, "1358024 2024-T4"},
      {"IRL T4, date unknown: 31 March, before April", {value(IRL, 2024, 4, 14500)}, clause(IRL, 4, 14500), 100000,
       100000, true, 2025, 4, "100000 2024-T4"},
      {"IRL T4, date unknown: not before March", {value(IRL, 2024, 4, 14500)}, clause(IRL, 4, 14500), 100000, 100000,
       true, 2025, 3, "IRL 2023-T4 non saisi"},
      // 100 001 × 3 / 2 = 150 001,5: a half, away from zero; +50 %.
      {"a half cent goes up; +50 % warns", {value(IRL, 2024, 3, 15000)}, clause(IRL, 3, 10000), 100001, 100001, true,
       2025, 1, "150002 2024-T3 25%"},
      // 100 001 / 2 = 50 000,5: away from zero too; −50 %.
      {"a half cent of a decrease; −50 % warns", {value(IRL, 2024, 3, 5000)}, clause(IRL, 3, 10000), 100001, 100001,
       true, 2025, 1, "50001 2024-T3 25%"},
      // The PME cap: 2022-T2 to 2024-T1 at 3,5 %.
      // 1 000 000 × 12 000 / 11 500 = 1 043 478,26.
      {"PME, 2022-T1: before the window", {value(ILC, 2022, 1, 12000)}, clause(ILC, 1, 11500, IndexQuarter{2021, 1}),
       1000000, 1000000, true, 2022, 7, "1043478 2022-T1"},
      {"PME, 2022-T2: the window's first quarter", {value(ILC, 2022, 2, 12600)}, clause(ILC, 2, 12000, IndexQuarter{2021, 2}),
       1000000, 1000000, true, 2022, 10, "1035000 2022-T2 capped"},
      {"PME, 2023-T1: +5 % capped at 3,5 %", {value(ILC, 2023, 1, 12600)}, clause(ILC, 1, 12000, IndexQuarter{2022, 1}),
       1000000, 1000000, true, 2023, 7, "1035000 2023-T1 capped"},
      {"not a PME: +5 %", {value(ILC, 2023, 1, 12600)}, clause(ILC, 1, 12000, IndexQuarter{2022, 1}), 1000000, 1000000,
       false, 2023, 7, "1050000 2023-T1"},
      {"PME on the ILAT: no cap", {value(ILAT, 2023, 1, 12600)}, clause(ILAT, 1, 12000, IndexQuarter{2022, 1}), 1000000,
       1000000, true, 2023, 7, "1050000 2023-T1"},
      // 120,00 × 1,035 = 124,20: 3,5 % exactly is not capped.
      {"PME, 3,5 % exactly", {value(ILC, 2023, 1, 12420)}, clause(ILC, 1, 12000, IndexQuarter{2022, 1}), 1000000,
       1000000, true, 2023, 7, "1035000 2023-T1"},
      // 1 000 000 × 11 400 / 12 000 = 950 000.
      {"PME, a decrease in the window", {value(ILC, 2023, 1, 11400)}, clause(ILC, 1, 12000, IndexQuarter{2022, 1}),
       1000000, 1000000, true, 2023, 7, "950000 2023-T1"},
      // The next year from the capped rent and the published 126,00: 1 035 000 × 1,035 = 1 071 225.
      {"PME, 2024-T1: the window's last quarter", {value(ILC, 2024, 1, 13230)}, clause(ILC, 1, 12600), 1035000,
       1000000, true, 2024, 7, "1071225 2024-T1 capped"},
      // No catch-up: 1 071 225 × 13 860 / 13 230 = 1 071 225 × 22 / 21 = 1 122 235,71.
      {"PME, 2025-T1: after the window, no catch-up", {value(ILC, 2025, 1, 13860)}, clause(ILC, 1, 13230), 1071225,
       1000000, true, 2025, 7, "1122236 2025-T1"},
      // 25 %: 1 050 000 against 840 000 is 25 % exactly; against 839 999, more.
      {"25 % exactly from the rent last fixed", {value(ILC, 2025, 1, 12600)}, clause(ILC, 1, 12000), 1000000, 840000,
       true, 2025, 7, "1050000 2025-T1"},
      {"more than 25 % from the rent last fixed", {value(ILC, 2025, 1, 12600)}, clause(ILC, 1, 12000), 1000000, 839999,
       true, 2025, 7, "1050000 2025-T1 25%"},
      // 1 000 000 against 1 333 334: 333 334 × 4 > 1 333 334, a fall of more than 25 %.
      {"more than 25 % down from the rent last fixed", {value(ILC, 2025, 1, 12000)}, clause(ILC, 1, 12000), 1000000,
       1333334, true, 2025, 7, "1000000 2025-T1 25%"},
      {"the lease's own index is the latest out", {value(ILC, 2025, 1, 12600)}, clause(ILC, 1, 12600, IndexQuarter{2025, 1}),
       1000000, 1000000, true, 2025, 7, "ILC 2025-T1 est déjà l'indice en cours : rien à réviser"},
      {"an index older than the lease's", {value(ILC, 2024, 1, 12000)}, clause(ILC, 1, 12600, IndexQuarter{2025, 1}),
       1000000, 1000000, true, 2025, 4, "ILC 2024-T1 antérieur à l'indice en cours (2025-T1)"},
  };
  for (const Case& c : cases) {
    // Each row has its own set of values, so an index kept for one case cannot fill a gap in
    // another.
    const IndexValues values(c.values);
    RevisionInput input{c.clause, c.rent, c.last_fixed, c.pme, c.year, c.month};
    const RevisionOutcome outcome = compute_revision(input, values);
    // Starts from the reason and is replaced if there is a revision. One comparison thus covers
    // both outcomes, and a row that expects a rent prints the reason it was refused when it fails.
    std::string got = outcome.reason;
    if (outcome.revision) {
      const Revision& r = *outcome.revision;
      got = std::to_string(r.new_rent) + " " + r.new_quarter.label() + (r.capped ? " capped" : "") +
            (r.judicial_warning ? " 25%" : "");
      // These hold for each row that gives a revision, whatever its figures: the first of the
      // month, the starting rent kept, and a warning text exactly when the flag is set.
      EXPECT_EQ(r.effective, (CalendarDate{c.year, c.month, 1})) << c.what;
      EXPECT_EQ(r.old_rent, c.rent) << c.what;
      EXPECT_EQ(r.judicial_warning, !r.warning.empty()) << c.what;
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(RentRevision, TheWarningAndTheCapAsTheyAreSaid) {
  const IndexValues values({value(ILC, 2023, 1, 12600)});
  // 1 000 000 × 12 600 / 12 000 = 1 050 000, against 800 000 last fixed: +31,25 %, so the warning
  // is given although the year's own change is 5 %. The amount in the sentence is the rent last
  // fixed, written with no-break spaces.
  const RevisionOutcome r =
      compute_revision(RevisionInput{clause(ILC, 1, 12000), 1000000, 800000, false, 2023, 7}, values);
  ASSERT_TRUE(r.revision);
  EXPECT_EQ(r.revision->warning,
            "Le loyer varierait de plus de 25 % depuis le dernier loyer fixé (8\u00a0000,00\u00a0€) : une révision "
            "judiciaire peut être demandée (art. L145-39 du code de commerce)");
  // The same index for a PME, with the rent last fixed equal to the present one: the rise is held
  // to 1 035 000 and no longer comes near 25 %.
  const RevisionOutcome capped =
      compute_revision(RevisionInput{clause(ILC, 1, 12000), 1000000, 1000000, true, 2023, 7}, values);
  ASSERT_TRUE(capped.revision);
  // The rent before the cap is kept beside the capped one, so the difference of 15 000 cents can
  // still be shown.
  EXPECT_EQ(capped.revision->uncapped_rent, 1050000);
  // The lease's index becomes the published one: the next year starts from it.
  EXPECT_EQ(capped.revision->new_index, 12600);
}

TEST(RentRevision, ATenantOnceAYearAndAnUndoAsANewEntry) {
  CustomerDataCustomer tenant;
  tenant.CompanyName = "Alpha Café";
  tenant.AccountingCoding = "411ALPHA";
  tenant.RentedPropertyAddress = "3 rue des Halles";
  // The fields are text as typed. A decimal point is read here and in the index below, while the
  // refusals test further down writes the index with a comma; both are accepted.
  tenant.AnnualRentPreTax = "36000.0";
  tenant.RentReview = "OCTOBER";
  tenant.IndexType = "I.L.C.";
  tenant.QuarterReview = "2eme Trimestre";
  tenant.NewIndex = "136.72";
  const IndexValues values({value(ILC, 2025, 2, 13681, CalendarDate{2025, 9, 19})});
  RevisionHistory history;
  // The history is kept by this key and not by the tenant object, so each call below must use the
  // same one to find its entries.
  const std::string key = account_key(tenant);

  // With an empty history nothing blocks the year. The 36 000 € and 136,72 of the record give the
  // worked case of the table, 3 602 370 cents.
  RevisionOutcome first = revise_tenant(tenant, 2025, true, values, history);
  ASSERT_TRUE(first.revision) << first.reason;
  EXPECT_EQ(first.revision->new_rent, 3602370);
  std::string error;
  ASSERT_TRUE(history.record(key, 2025, *first.revision, CalendarDate{2025, 9, 25}, error));

  // The tenant's fields have not changed, since apply_revision has not been called. The refusal
  // therefore comes from the history alone.
  const RevisionOutcome again = revise_tenant(tenant, 2025, true, values, history);
  EXPECT_FALSE(again.revision);
  EXPECT_EQ(again.reason, "Révision 2025 déjà appliquée (enregistrée le 25/09/2025)");
  // record refuses by itself as well, so a caller that kept an earlier outcome cannot store the
  // year twice. The message still gives the date of the first entry, not the one offered now.
  EXPECT_FALSE(history.record(key, 2025, *first.revision, CalendarDate{2025, 9, 26}, error));
  EXPECT_EQ(error, "Révision 2025 déjà appliquée (enregistrée le 25/09/2025)");

  // The undo is dated by the day it is made and leaves the first entry in place, hence two entries
  // and not none.
  ASSERT_TRUE(history.undo(key, 2025, CalendarDate{2025, 9, 30}, error));
  ASSERT_EQ(history.entries().size(), 2u);
  const RevisionEntry& done = history.entries()[0];
  const RevisionEntry& undone = history.entries()[1];
  EXPECT_EQ(done.kind, RevisionKind::revision);
  EXPECT_EQ(done.new_rent, 3602370);  // never rewritten
  EXPECT_EQ(undone.kind, RevisionKind::undo);
  // The undo runs backwards: its old rent is the revised one, its new rent and index are those
  // from before. It keeps the effective date of the revision it cancels and not its own day.
  EXPECT_EQ(undone.old_rent, 3602370);
  EXPECT_EQ(undone.new_rent, 3600000);
  EXPECT_EQ(undone.new_index, 13672);
  EXPECT_EQ(undone.effective, (CalendarDate{2025, 10, 1}));
  EXPECT_EQ(undone.note, "Annulation de la révision 2025 enregistrée le 25/09/2025");
  // Once undone, the year has nothing in force, so a second undo fails instead of adding another
  // entry.
  EXPECT_FALSE(history.undo(key, 2025, CalendarDate{2025, 9, 30}, error));
  EXPECT_EQ(error, "Aucune révision 2025 à annuler");
  // Undone, the year may be revised again; another tenant's year is its own.
  EXPECT_TRUE(revise_tenant(tenant, 2025, true, values, history).revision);
  // A null pointer is the answer for an account without a revision in force, so callers must test
  // it before use.
  EXPECT_EQ(history.in_force("autre", 2025), nullptr);

  // The 25 % are counted from the rent before the first revision kept.
  RevisionHistory raised;
  // A copy with a lower starting rent, stored for 2024, gives the history an older rent than the
  // one in the tenant's record.
  Revision earlier = *first.revision;
  earlier.old_rent = 2800000;
  ASSERT_TRUE(raised.record(key, 2024, earlier, CalendarDate{2024, 9, 25}, error));
  // The 2025 revision alone is below 0,1 %. It warns only because the comparison goes back to the
  // 2 800 000 of the first entry.
  const RevisionOutcome warned = revise_tenant(tenant, 2025, true, values, raised);
  ASSERT_TRUE(warned.revision);
  EXPECT_EQ(warned.revision->last_fixed_rent, 2800000);
  EXPECT_TRUE(warned.revision->judicial_warning);  // 3 602 370 against 2 800 000: +28,7 %

  // Applied again, the record then holds the new index: the next year knows
  // its quarter from the history, and stops at an index already used.
  ASSERT_TRUE(history.record(key, 2025, *first.revision, CalendarDate{2025, 10, 2}, error));
  // Moves the present rent and index into the Last fields before writing the new ones. Amounts are
  // written with a comma and two decimals, so "36000.0" comes back as "36000,00". Applying the
  // same revision twice would lose the earlier rent.
  apply_revision(tenant, *first.revision);
  EXPECT_EQ(tenant.AnnualRentPreTax, "36023,70");
  EXPECT_EQ(tenant.LastAnnualRentalPreTax, "36000,00");
  EXPECT_EQ(tenant.LastIndex, "136,72");
  EXPECT_EQ(tenant.NewIndex, "136,81");
  // October 2026 calls for 2026-T2, which this set lacks. The year 2025 being recorded does not
  // block 2026.
  const RevisionOutcome next = revise_tenant(tenant, 2026, true, values, history);
  EXPECT_EQ(next.reason, "ILC 2026-T2 non saisi");
  // Works on a copy, so the set without 2026-T2 stays as it was for the check above.
  IndexValues later = values;
  later.add(value(ILC, 2026, 2, 13800, CalendarDate{2026, 9, 18}));
  const RevisionOutcome following = revise_tenant(tenant, 2026, true, later, history);
  ASSERT_TRUE(following.revision) << following.reason;
  // The record holds the figure 136,81 without its quarter. The quarter comes from the 2025 entry
  // in the history, which is what lets the last check recognise an index already used.
  EXPECT_EQ(following.revision->current_quarter->label(), "2025-T2");
  // 3 602 370 × 13 800 = 49 712 706 000 = 13 681 × 3 633 704 + 1 576: down.
  EXPECT_EQ(following.revision->new_rent, 3633704);
  // Published on 18 September, 2026-T2 is too late for a revision on the 1st. The latest one out
  // is then the lease's own index, and the year is refused instead of giving the same rent again.
  tenant.RentReview = "SEPTEMBER";  // 2026-T2 is not out yet: 2025-T2 again
  EXPECT_EQ(revise_tenant(tenant, 2026, true, later, history).reason,
            "ILC 2025-T2 est déjà l'indice en cours : rien à réviser");
}

TEST(RentRevision, WhyATenantCannotBeRevised) {
  const IndexValues values({value(ILC, 2025, 2, 13681, CalendarDate{2025, 9, 19})});
  const RevisionHistory history;
  struct Case {
    Text type, rent, month;
    const char* reason;
    // Last, with a default, so that only the row about the account has to give it.
    Text code = std::string("411ALPHA");
  };
  // Each row spoils one field at most. The rows that end in "non saisi" are the ones whose fields
  // were all read: they got as far as looking for the index, which shows that both "OCTOBER" and
  // "Octobre" pass. A code of one space counts as not filled in.
  const Case cases[] = {
      {"loyer indexé", "36000", "OCTOBER", "Type d'indice non reconnu"},
      {"ILC", "36000", "OCTOBER", "ILC 2026-T2 non saisi"},  // the year asked is 2026
      {"ILC", "douze", "OCTOBER", "Loyer base Annuel H.T : n'est pas un montant : « douze »"},
      {"ILC", "36000", "Octobre", "ILC 2026-T2 non saisi"},  // the form's French name reads too
      {"ILC", "36000", "NULL", "Révision du loyer : mois non reconnu"},
      {"ILC", "0", "OCTOBER", "Loyer base Annuel H.T : montant nul"},
      // The history is kept under the account, as the journal is.
      {"ILC", "36000", "OCTOBER", "« Code Comptable » non renseigné : la révision ne peut être gardée", " "},
  };
  for (const Case& c : cases) {
    CustomerDataCustomer tenant;
    tenant.IndexType = c.type;
    tenant.AnnualRentPreTax = c.rent;
    tenant.RentReview = c.month;
    tenant.QuarterReview = "2eme Trimestre";
    tenant.NewIndex = "136,72";
    tenant.AccountingCoding = c.code;
    // The history is empty, so none of these refusals can come from a year already revised.
    const RevisionOutcome r = revise_tenant(tenant, 2026, true, values, history);
    EXPECT_FALSE(r.revision);
    EXPECT_EQ(r.reason, c.reason);
  }
}

TEST(ProRata, APeriodSplitAtTheEffectiveDate) {
  // Both ends belong to the period: 31 + 31 + 30 = 92 days, the divisor in all the sums below.
  const CalendarDate july1{2025, 7, 1}, sept30{2025, 9, 30};
  struct Case {
    CalendarDate effective;
    Cents old_amount, new_amount;
    const char* expected;  // first-last days amount [new], …
  };
  // The first part is rounded on its own, then the whole period, and the second part is the
  // difference. Rounding both separately could miss the total by a cent: for 46, 15,5 and 30,5
  // would become 16 and 31, which make 47. An effective date on or before the first day gives a
  // single part at the new rent, and one after the last day a single part at the old.
  const Case cases[] = {
      // 92 days; 31 before 1 August: 900 000 × 31 / 92 = 303 260,87 → 303 261;
      // (900 000 × 31 + 918 000 × 61) / 92 = 911 934,78 → 911 935; 911 935 − 303 261 = 608 674.
      {{2025, 8, 1}, 900000, 918000, "01/07/2025-31/07/2025 31 303261, 01/08/2025-30/09/2025 61 608674 new"},
      // The same amount on both sides: the parts add up to it. 100 × 31 / 92 = 33,70 → 34; 100 − 34.
      {{2025, 8, 1}, 100, 100, "01/07/2025-31/07/2025 31 34, 01/08/2025-30/09/2025 61 66 new"},
      // One day at the new rent: 900 000 × 91 / 92 = 890 217,39 → 890 217;
      // (900 000 × 91 + 900 092 × 1) / 92 = 900 001 → 900 001 − 890 217 = 9 784.
      {{2025, 9, 30}, 900000, 900092, "01/07/2025-29/09/2025 91 890217, 30/09/2025-30/09/2025 1 9784 new"},
      // 46 × 31 / 92 = 15,5 → 16, and 46 × 61 / 92 = 30,5: the second part is what is left, 30.
      {{2025, 8, 1}, 46, 46, "01/07/2025-31/07/2025 31 16, 01/08/2025-30/09/2025 61 30 new"},
      {{2025, 7, 1}, 900000, 918000, "01/07/2025-30/09/2025 92 918000 new"},
      {{2025, 6, 1}, 900000, 918000, "01/07/2025-30/09/2025 92 918000 new"},
      {{2025, 10, 1}, 900000, 918000, "01/07/2025-30/09/2025 92 900000"},
      // A decrease: 900 000 × 31 / 92 → 303 261; (27 900 000 + 882 000 × 61) / 92 = 888 065,22 → 888 065.
      {{2025, 8, 1}, 900000, 882000, "01/07/2025-31/07/2025 31 303261, 01/08/2025-30/09/2025 61 584804 new"},
  };
  for (const Case& c : cases) {
    std::string got;
    // Writes the parts in the order returned, separated by commas, so a missing, extra or
    // misplaced part shows in the comparison as well as a wrong amount.
    for (const ProRataPart& p : split_pro_rata(july1, sept30, c.effective, c.old_amount, c.new_amount))
      got += (got.empty() ? "" : ", ") + p.first.french() + "-" + p.last.french() + " " + std::to_string(p.days) +
             " " + std::to_string(p.amount) + (p.new_rent ? " new" : "");
    EXPECT_EQ(got, c.expected) << c.effective.french();
  }
}
