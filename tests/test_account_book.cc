#include "payments/account_book.h"

#include <gtest/gtest.h>

namespace {

AccountDocument invoice(const std::string& code, const std::string& number, CalendarDate due, Cents with_tax) {
  AccountDocument d;
  d.number = number;
  d.issue_date = due.plus_days(-5);
  d.due_date = due;
  d.tenant_code = code;
  d.company_name = "Société " + code;
  d.rent = with_tax;
  return d;
}

Payment payment(const std::string& code, const std::string& id, CalendarDate date, Cents amount) {
  Payment p;
  p.id = id;
  p.tenant_code = code;
  p.date = date;
  p.amount = amount;
  return p;
}

// A pays January and half of February; B pays nothing; C paid ahead;
// OLD is a code no tenant carries now.
AccountBook book() {
  AccountDocument note = invoice("B", "0005", CalendarDate{2027, 3, 10}, 20000);
  note.kind = AccountDocument::Kind::credit_note;
  note.credited_number = "0003";
  return AccountBook({invoice("A", "0001", {2027, 1, 1}, 100000), invoice("A", "0002", {2027, 2, 1}, 100000),
                      invoice("B", "0003", {2027, 2, 15}, 50000), invoice("OLD", "0004", {2027, 1, 10}, 30000), note},
                     {payment("A", "1", {2027, 1, 3}, 150000), payment("C", "2", {2027, 1, 20}, 40000),
                      payment("B", "3", {2027, 3, 1}, 9999)},
                     {{"3", {2027, 3, 2}, "erreur de locataire"}});
}

const std::vector<TenantIdentity> kTenants = {{"A", "Alpha"}, {"B", "Bêta"}, {"C", "Céleste"}};

}  // namespace

TEST(AccountBook, SituationPerTenantAndTotals) {
  const CalendarDate day{2027, 3, 31};
  const Situation s = book().situation(kTenants, day, false);
  ASSERT_EQ(s.rows.size(), 4u);
  struct Row {
    const char* company;
    Cents invoiced, credited, paid, balance;
    std::optional<CalendarDate> oldest;
    int late;
  };
  // 31/03 less 01/02 is 58 days; less 15/02, 44; less 10/01, 80.
  const Row expected[] = {
      {"Alpha", 200000, 0, 150000, 50000, CalendarDate{2027, 2, 1}, 58},
      {"Bêta", 50000, 20000, 0, 30000, CalendarDate{2027, 2, 15}, 44},
      {"Céleste", 0, 0, 40000, -40000, std::nullopt, 0},
      {"Société OLD", 30000, 0, 0, 30000, CalendarDate{2027, 1, 10}, 80},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const SituationRow& r = s.rows[i];
    EXPECT_EQ(r.company, expected[i].company);
    EXPECT_EQ(r.invoiced, expected[i].invoiced) << r.company;
    EXPECT_EQ(r.credited, expected[i].credited) << r.company;
    EXPECT_EQ(r.paid, expected[i].paid) << r.company;
    EXPECT_EQ(r.balance, expected[i].balance) << r.company;
    EXPECT_EQ(r.oldest_unpaid_due, expected[i].oldest) << r.company;
    EXPECT_EQ(r.days_late, expected[i].late) << r.company;
  }
  EXPECT_EQ(s.totals.invoiced, 280000);
  EXPECT_EQ(s.totals.paid, 190000);
  EXPECT_EQ(s.totals.balance, 70000);
  EXPECT_EQ(s.totals.days_late, 80);

  const Situation late = book().situation(kTenants, day, true);
  ASSERT_EQ(late.rows.size(), 3u);
  EXPECT_EQ(late.totals.balance, 110000);
  // Due on the day itself is not late yet.
  EXPECT_EQ(book().situation(kTenants, CalendarDate{2027, 2, 1}, false).rows[0].days_late, 0);
}

TEST(AccountBook, YearChartMonthByMonth) {
  const auto months = book().year_chart(2027);
  // Issued five days before due: 0001 on 27/12/2026, 0002 on 27/01,
  // 0003 on 10/02, 0004 on 05/01, the credit note on 05/03.
  EXPECT_EQ(months[0].invoiced, 130000);
  EXPECT_EQ(months[1].invoiced, 50000);
  EXPECT_EQ(months[2].invoiced, -20000);
  EXPECT_EQ(months[0].received, 190000);
  EXPECT_EQ(months[2].received, 0);  // 99,99 received and reversed
  // End of January: 0002 holds 50 000 (A's credit went to it) and 0004.
  EXPECT_EQ(months[0].owed, 80000);
  EXPECT_EQ(months[1].owed, 130000);
  EXPECT_EQ(months[2].owed, 110000);
  EXPECT_EQ(months[11].owed, 110000);
}

TEST(AccountBook, RemindersOnlyForWhatIsStillOwed) {
  const std::vector<SentReminder> sent = {{"0002", {2027, 2, 20}}, {"0004", {2027, 2, 1}},
                                          {"0004", {2027, 3, 1}}, {"0004", {2027, 4, 1}}};
  const auto lines = book().reminders(kTenants, sent, CalendarDate{2027, 3, 31});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].invoice_number, "0004");
  EXPECT_EQ(lines[0].days_late, 80);
  EXPECT_EQ(lines[0].reminders_sent, 2);  // the one of April is not yet sent on 31/03
  EXPECT_EQ(lines[0].next_step, "Mise en demeure");
  EXPECT_EQ(lines[1].invoice_number, "0002");
  EXPECT_EQ(lines[1].open, 50000);
  EXPECT_EQ(lines[1].next_step, "2e relance");
  EXPECT_EQ(lines[1].last_sent, (CalendarDate{2027, 2, 20}));
  EXPECT_EQ(lines[2].invoice_number, "0003");
  EXPECT_EQ(lines[2].open, 30000);
  EXPECT_EQ(lines[2].next_step, "1re relance");

  // Paid in full, or covered by a credit note, it is never offered.
  AccountDocument note = invoice("B", "0006", {2027, 3, 20}, 30000);
  note.kind = AccountDocument::Kind::credit_note;
  note.credited_number = "0003";
  const AccountBook covered({invoice("A", "0001", {2027, 1, 1}, 100000), invoice("B", "0003", {2027, 2, 15}, 30000),
                             note},
                            {payment("A", "1", {2027, 1, 3}, 100000)}, {});
  EXPECT_TRUE(covered.reminders(kTenants, {}, CalendarDate{2027, 12, 31}).empty());
}
