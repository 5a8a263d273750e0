#include "bank/statement_match.h"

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

StatementLine credit(Cents amount, const std::string& text, const std::string& iban = "",
                     const std::string& reference = "", CalendarDate date = {2027, 3, 5}) {
  StatementLine l;
  l.booking_date = date;
  l.amount = amount;
  l.remittance = text;
  l.debtor_iban = iban;
  l.bank_reference = reference;
  return l;
}

// A owes 0001 (1 000,00, due 1 January) and 0002 (1 000,00, due 1
// February); B owes 0003 (700,00) less a credit note 0005 of 200,00; C owes
// 0004 (500,00) and 0006 (750,00); D owes 0007 (600,00, due 3 March) and
// E 0008 (600,00, due 10 January).
AccountBook book() {
  AccountDocument note = invoice("B", "2027-0005", {2027, 2, 20}, 20000);
  note.kind = AccountDocument::Kind::credit_note;
  note.credited_number = "2027-0003";
  return AccountBook({invoice("A", "2027-0001", {2027, 1, 1}, 100000), invoice("A", "2027-0002", {2027, 2, 1}, 100000),
                      invoice("B", "2027-0003", {2027, 2, 15}, 70000), invoice("C", "2027-0004", {2027, 2, 15}, 50000),
                      invoice("C", "2027-0006", {2027, 3, 1}, 75000), invoice("D", "2027-0007", {2027, 3, 3}, 60000),
                      invoice("E", "2027-0008", {2027, 1, 10}, 60000), note},
                     {}, {});
}

}  // namespace

TEST(StatementMatch, EachLineProposed) {
  const std::map<std::string, std::string> ibans = {{"FR7610107001011234567890129", "B"},
                                                     {"FR7630006000011234567890189", "A"}};
  StatementLine debit = credit(1200, "FRAIS 2027-0001");
  debit.credit = false;
  struct Case {
    const char* name;
    StatementLine line;
    MatchStatus status;
    const char* tenant;
    const char* invoice;
  } cases[] = {
      {"number in the text", credit(100000, "VIR FACT.2027-0002 LOYER"), MatchStatus::matched, "A", "2027-0002"},
      {"partial payment", credit(100, "2027-0004"), MatchStatus::matched, "C", "2027-0004"},
      {"over-payment", credit(999999, "loyer 2027-0006/mars"), MatchStatus::matched, "C", "2027-0006"},
      {"credit note's number", credit(30000, "avoir 2027-0005"), MatchStatus::matched, "B", "2027-0003"},
      {"numbers of two tenants", credit(1, "2027-0001 2027-0004"), MatchStatus::unmatched, "", ""},
      {"IBAN and balance", credit(50000, "loyer", "FR76 1010 7001 0112 3456 7890 129"), MatchStatus::matched, "B", ""},
      {"IBAN, other amount", credit(100000, "loyer", "FR7610107001011234567890129"), MatchStatus::to_confirm, "B", ""},
      {"unknown IBAN", credit(30001, "loyer", "DE89370400440532013000"), MatchStatus::unmatched, "", ""},
      {"amount of one invoice", credit(75000, "loyer"), MatchStatus::to_confirm, "C", "2027-0006"},
      {"one tenant, two invoices of it", credit(100000, "loyer"), MatchStatus::to_confirm, "A", "2027-0001"},
      {"two tenants' invoices", credit(50000, "loyer"), MatchStatus::unmatched, "", ""},
      // The date near a due date picks the invoice and ranks the tenants,
      // never "rapproché" alone.
      {"one tenant's two invoices, paid near the later's due date",
       credit(100000, "loyer", "", "", {2027, 2, 6}), MatchStatus::to_confirm, "A", "2027-0002"},
      {"one tenant's two invoices, paid 6 days after the later's due date",
       credit(100000, "loyer", "", "", {2027, 2, 7}), MatchStatus::to_confirm, "A", "2027-0001"},
      {"IBAN, two invoices of the amount, paid near the later's due date",
       credit(100000, "loyer", "FR7630006000011234567890189", "", {2027, 1, 28}), MatchStatus::matched, "A", "2027-0002"},
      {"two tenants' invoices, one due near the date", credit(60000, "loyer", "", "", {2027, 2, 26}),
       MatchStatus::to_confirm, "D", "2027-0007"},
      {"two tenants' invoices, the later tenant's due near the date", credit(60000, "loyer", "", "", {2027, 1, 6}),
       MatchStatus::to_confirm, "E", "2027-0008"},
      {"two tenants' invoices, both due near the date", credit(50000, "loyer", "", "", {2027, 2, 14}),
       MatchStatus::unmatched, "", ""},
      {"two tenants' invoices, none due near the date", credit(60000, "loyer", "", "", {2027, 2, 10}),
       MatchStatus::unmatched, "", ""},
      {"nothing known", credit(12345, "VIR 2027-0099"), MatchStatus::unmatched, "", ""},
      {"debit", debit, MatchStatus::debit, "", ""},
      {"already imported", credit(100000, "2027-0002", "", "OLD-7"), MatchStatus::already_imported, "", ""},
  };
  std::vector<StatementLine> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<LineProposal> proposals = propose_matches(lines, 1, book(), ibans, {"R|1|OLD-7"});
  ASSERT_EQ(proposals.size(), std::size(cases));
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(proposals[i].status, cases[i].status) << proposals[i].reason;
    EXPECT_EQ(proposals[i].tenant_code, cases[i].tenant);
    EXPECT_EQ(proposals[i].invoice_number, cases[i].invoice);
  }
}

TEST(StatementMatch, KeysKnowALineAgainAndTellTwinsApart) {
  StatementLine a = credit(1000, "VIR  DUPONT");
  StatementLine spaced = credit(1000, "vir dupont");
  StatementLine other_day = a;
  other_day.booking_date = {2027, 3, 6};
  StatementLine referenced = a;
  referenced.bank_reference = "X9";
  const std::vector<std::string> keys = statement_line_keys({a, spaced, other_day, referenced, a}, 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"L|2|2027-03-05|+1000|VIRDUPONT", "L|2|2027-03-05|+1000|VIRDUPONT#2",
                                            "L|2|2027-03-06|+1000|VIRDUPONT", "R|2|X9",
                                            "L|2|2027-03-05|+1000|VIRDUPONT#3"}));
  EXPECT_NE(statement_line_keys({a}, 1)[0], statement_line_keys({a}, 2)[0]);
}
