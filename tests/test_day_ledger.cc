// Each day of a lease billed once, whatever the corrections: random
// schedules, corrections, credit notes and the days left invoiced, over two
// years, checked against a day-by-day count of what the issued pages print.
#include "billing/billing_type.h"
#include "invoices/invoice_text.h"
#include "invoices/month_invoices.h"
#include "payments/credit_note_issue.h"
#include "support/invoice_samples.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

// Plays two years of random billing on each engine and compares the register with a simple model
// that counts days one by one. Each month a lease may change, an invoice may be credited, the
// month is invoiced, and sometimes the days left over are invoiced too. The journal is then read
// back, and the days printed on every page still standing are added to a map kept per tenant. No
// day may be counted twice, and the gaps in that map must equal the uncovered days the month's
// list reports. The order within a month matters, because a change or a credit note decides what
// the issue that follows may bill.
const char* const kPeriodicities[] = {"Mensuelle", "Trimestrielle", "Semestrielle"};

// The test's own view of a lease. Its dates repeat those typed into the record, in a form the
// model can compute with, so whoever changes one must change the other.
struct Lease {
  CustomerDataCustomer record;
  CalendarDate begin;
  std::optional<CalendarDate> end;
};

std::string typed(const CalendarDate& date) { return date.french(); }

// The days a page bills, as its first line prints them: "Loyer du … au …".
bool printed_days(const JournalEntry& entry, long& first, long& last) {
  Invoice page;
  std::string error;
  // The page is rebuilt from the journal entry, so the days come from what was printed and not
  // from the lease's present schedule, which may have changed since.
  if (!invoice_from_journal(entry, page, error) || page.lines.empty()) return false;
  CalendarDate a, b;
  if (std::sscanf(page.lines[0].label.c_str(), "Loyer du %d/%d/%d au %d/%d/%d", &a.day, &a.month, &a.year,
                  &b.day, &b.month, &b.year) != 6)
    return false;
  // Both ends are billed: a page from 01/04 to 30/04 counts 30 days.
  first = a.day_number();
  last = b.day_number();
  return true;
}

template <typename Engine>
class DayLedgerTest : public testing::Test {};

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(DayLedgerTest, Engines, EngineNames);

TYPED_TEST(DayLedgerTest, NoCorrectionBillsADayTwiceAndEveryDayLeftIsSaid) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A fixed seed gives the same draws on every run, so a failure can be replayed from the seed
    // in the trace. pick(n) gives 0 to n - 1 and needs n above zero.
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TypeParam engine;
    std::unique_ptr<TenantRegister> desk = engine.open();
    ASSERT_TRUE(desk->write_company({}, sample_company().to_fields()).done());
    std::vector<Lease> leases;
    for (int i = 0; i < 5; ++i) {
      Lease lease;
      lease.record = sample_tenant("Locataire " + std::to_string(i));
      lease.record.AccountingCoding = "411T" + std::to_string(i);
      lease.record.RentPeriodicity = kPeriodicities[pick(3)];
      lease.record.RentReview = billing_labels::months_fr[pick(12)];
      // From 1 January to 21 March 2027, so that many leases begin inside a billing period.
      lease.begin = CalendarDate{2027, 1, 1}.plus_days(pick(80));
      lease.record.RentBeginning = typed(lease.begin);
      lease.record.RentEnding = "";
      ASSERT_TRUE(desk->add_tenant(lease.record).done());
      leases.push_back(lease);
    }
    const auto change = [&](Lease& lease, const CalendarDate& now) {
      CustomerDataCustomer edited = lease.record;
      const int kind = pick(10);
      // Out of ten draws, three change the periodicity, four the review month, one the name and
      // two the end of the lease. The name plays no part in the schedule, so changing it must move
      // no day.
      switch (kind < 3 ? 0 : kind < 7 ? 1 : kind < 8 ? 2 : 3) {
        case 0: edited.RentPeriodicity = kPeriodicities[pick(3)]; break;
        case 1: edited.RentReview = billing_labels::months_fr[pick(12)]; break;
        case 2: edited.CompanyName = *edited.CompanyName + " bis"; break;
        default:
          // Ended, moved later or sooner, or open again.
          if (pick(3) == 0) {
            lease.end.reset();
            edited.RentEnding = "";
          } else {
            // From 60 days before today to 239 days after, but never before the lease begins. An
            // end in the past falls on days that may already be billed.
            lease.end = std::max(lease.begin, now.plus_days(pick(300) - 60));
            edited.RentEnding = typed(*lease.end);
          }
      }
      std::vector<TenantRow> rows;
      ASSERT_TRUE(desk->read_tenants(rows).done());
      // The identity and the record held are read afresh for the update. The row is found by its
      // accounting code, which no change touches.
      for (TenantRow& row : rows)
        if (row.record.AccountingCoding == lease.record.AccountingCoding) {
          ASSERT_TRUE(desk->update_tenant(row.identity, row.record, edited).done());
        }
      lease.record = edited;
    };

    for (int m = 0; m < 24; ++m) {
      const int year = 2027 + m / 12, month = m % 12 + 1;
      const CalendarDate today{year, month, 1};
      SCOPED_TRACE(today.french());
      if (pick(3) != 0) change(leases[pick(5)], today);
      std::vector<JournalEntry> journal;
      ASSERT_TRUE(desk->read_whole_journal(journal).done());
      if (!journal.empty() && pick(4) == 0) {
        // May fall on a credit note, in which case nothing is credited this month.
        const JournalEntry& chosen = journal[pick(static_cast<int>(journal.size()))];
        if (!chosen.is_credit_note()) {
          const CreditNoteIssue note = issue_credit_note_on(*desk, chosen.number, true, "", "Correction", today);
          // Refused only on an invoice already cancelled.
          if (!note.done()) {
            ASSERT_TRUE(note.refusal) << note.result.reason << " " << chosen.number << " " << chosen.with_tax_cents;
          }
        }
      }
      const MonthIssue issue = issue_month_invoices(*desk, month, year, today);
      ASSERT_TRUE(issue.result.done()) << issue.result.reason;
      if (issue.refusal) {
        // A month may have nothing to bill; a refusal for any other reason fails the test.
        ASSERT_EQ(issue.refusal->rfind("Aucune facture pour", 0), 0u) << *issue.refusal;
      }
      // Now and then the landlord invoices the days the list says are left.
      const bool fill = pick(3) == 0;
      if (fill) {
        const MonthIssue gaps = issue_uncovered_days(*desk, month, year, today);
        ASSERT_TRUE(gaps.result.done()) << gaps.result.reason;
        if (gaps.refusal) {
          ASSERT_EQ(gaps.refusal->rfind("Aucun jour non facturé", 0), 0u) << *gaps.refusal;
        }
      }

      // The model: each day counted once for each standing page that bills it.
      ASSERT_TRUE(desk->read_whole_journal(journal).done());
      std::map<std::string, Cents> credited;
      // A credit note carries a negative total, so subtracting it gives a positive sum. An invoice
      // of 132000 cents with a note of -132000 has 132000 credited, equals its own total, and is
      // left out below: its days are free to be billed again.
      for (const JournalEntry& e : journal)
        if (e.is_credit_note()) credited[e.credited_number] -= e.with_tax_cents;
      std::map<std::string, std::map<long, int>> days;  // by code
      for (const JournalEntry& e : journal) {
        if (e.is_credit_note() || credited[e.number] == e.with_tax_cents) continue;
        long first = 0, last = 0;
        ASSERT_TRUE(printed_days(e, first, last)) << e.number;
        // The count is raised before it is compared, so the second page to bill a day fails at
        // once and is the one named.
        for (long d = first; d <= last; ++d)
          ASSERT_EQ(++days[e.accounting_code][d], 1) << "day " << CalendarDate::from_day_number(d).french()
                                                      << " billed twice, again by " << e.number;
      }
      MonthInvoices list;
      ASSERT_TRUE(read_month_invoices(*desk, month, year, today, list).done());
      for (const Lease& lease : leases) {
        const std::string code = *lease.record.AccountingCoding;
        std::vector<std::string> expected, said;
        const auto& covered = days[code];
        // A tenant with no standing page expects no gap at all: days are counted as left only from
        // the first day billed.
        if (!covered.empty()) {
          // The last day of the month, or the end of the lease if that comes sooner.
          long last = CalendarDate{year, month, 1}.first_of_month_plus(1).plus_days(-1).day_number();
          if (lease.end) last = std::min(last, lease.end->day_number());
          long run = -1;
          // Runs one day past the last so that a gap still open there is closed. With 1 to 10 and
          // 21 to 25 billed in a month of 30 days, day 11 opens a gap that day 21 closes as 11 to
          // 20, and day 26 opens one that day 31 closes as 26 to 30.
          for (long d = std::max(lease.begin.day_number(), covered.begin()->first); d <= last + 1; ++d) {
            const bool free = d <= last && !covered.count(d);
            if (free && run < 0) run = d;
            if (!free && run >= 0) {
              expected.push_back(DayRange{CalendarDate::from_day_number(run), CalendarDate::from_day_number(d - 1)}.french());
              run = -1;
            }
          }
        }
        for (const UncoveredDays& left : list.uncovered)
          if (left.code == code) said.push_back(left.days.french());
        // Compared as lists, so each tenant's gaps must also come in date order.
        EXPECT_EQ(said, expected) << code;
        // Holds only in months where the leftover days were invoiced just before the list was
        // read.
        if (fill) {
          EXPECT_TRUE(said.empty()) << code << " still has days left once they were invoiced";
        }
      }
    }
  }
}

}  // namespace
