#include "payments/tenant_account.h"

#include "invoices/invoice_text.h"
#include "support/invoice_samples.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

AccountDocument invoice(const std::string& number, CalendarDate due, Cents with_tax) {
  AccountDocument d;
  d.number = number;
  d.issue_date = due.plus_days(-5);
  d.due_date = due;
  d.tenant_code = "411ALPHA";
  d.company_name = "Alpha Café";
  d.period_year = due.year;
  d.period_month = due.month;
  d.rent = with_tax;
  return d;
}

AccountDocument credit(const std::string& number, const std::string& on, CalendarDate issued, Cents with_tax) {
  AccountDocument d = invoice(number, issued, with_tax);
  d.kind = AccountDocument::Kind::credit_note;
  d.issue_date = issued;
  d.credited_number = on;
  return d;
}

Payment payment(const std::string& id, CalendarDate date, Cents amount, const std::string& chosen = "") {
  Payment p;
  p.id = id;
  p.tenant_code = "411ALPHA";
  p.date = date;
  p.amount = amount;
  p.chosen_invoice = chosen;
  return p;
}

// "A:paid/open" for each invoice by due date, then "credit N".
std::string summary(const AccountState& s) {
  std::ostringstream out;
  for (const InvoiceBalance& i : s.invoices) out << i.number << ':' << i.paid << '/' << i.open() << ' ';
  out << "credit " << s.credit;
  return out.str();
}

constexpr CalendarDate kJan{2027, 1, 1}, kFeb{2027, 2, 1}, kMar{2027, 3, 1};

}  // namespace

TEST(TenantAccount, AllocatesAsTheRuleSays) {
  struct Case {
    const char* what;
    std::vector<AccountDocument> documents;
    std::vector<Payment> payments;
    std::vector<PaymentReversal> reversals;
    CalendarDate date;
    const char* expected;
  };
  const CalendarDate end{2027, 12, 31};
  const Case cases[] = {
      {"exact", {invoice("A", kJan, 100000)}, {payment("p1", kJan, 100000)}, {}, end, "A:100000/0 credit 0"},
      {"partial", {invoice("A", kJan, 100000)}, {payment("p1", kJan, 40000)}, {}, end, "A:40000/60000 credit 0"},
      {"over-payment", {invoice("A", kJan, 100000)}, {payment("p1", kJan, 150000)}, {}, end,
       "A:100000/0 credit 50000"},
      {"the credit goes to the next invoice",
       {invoice("A", kJan, 100000), invoice("B", kFeb, 80000)}, {payment("p1", kJan, 150000)}, {}, end,
       "A:100000/0 B:50000/30000 credit 0"},
      {"before the next invoice is issued, it is credit",
       {invoice("A", kJan, 100000), invoice("B", kFeb, 80000)}, {payment("p1", kJan, 150000)}, {},
       CalendarDate{2027, 1, 20}, "A:100000/0 credit 50000"},
      {"several invoices, oldest due first whatever their numbers",
       {invoice("A", kFeb, 100000), invoice("B", kJan, 100000), invoice("C", kMar, 100000)},
       {payment("p1", kMar, 150000)}, {}, end, "B:100000/0 A:50000/50000 C:0/100000 credit 0"},
      {"the invoice chosen first, then the oldest",
       {invoice("A", kJan, 100000), invoice("B", kFeb, 100000)}, {payment("p1", kMar, 150000, "B")}, {}, end,
       "A:50000/50000 B:100000/0 credit 0"},
      {"payments in the order of their dates",
       {invoice("A", kJan, 100000), invoice("B", kFeb, 100000)},
       {payment("late", kMar, 30000, "B"), payment("early", kFeb, 120000)}, {}, end,
       "A:100000/0 B:50000/50000 credit 0"},
      {"at a date, the payments made until then, in whatever order recorded",
       {invoice("A", kJan, 100000), invoice("B", kFeb, 100000)},
       {payment("late", kMar, 30000, "B"), payment("early", kFeb, 120000)}, {}, CalendarDate{2027, 2, 28},
       "A:100000/0 B:20000/80000 credit 0"},
      {"a reversal undoes its allocation", {invoice("A", kJan, 100000)},
       {payment("p1", kJan, 60000), payment("p2", kFeb, 40000)}, {{"p1", kMar, "chèque impayé"}}, end,
       "A:40000/60000 credit 0"},
      {"not before the reversal's date", {invoice("A", kJan, 100000)}, {payment("p1", kJan, 60000)},
       {{"p1", kMar, "chèque impayé"}}, CalendarDate{2027, 2, 28}, "A:60000/40000 credit 0"},
      {"a credit note lowers what the invoice holds",
       {invoice("A", kJan, 100000), credit("AV", "A", kFeb, 30000)}, {payment("p1", kFeb, 70000)}, {}, end,
       "A:70000/0 credit 0"},
      {"after a full credit note, what was paid is credit",
       {invoice("A", kJan, 100000), credit("AV", "A", kFeb, 100000)}, {payment("p1", kJan, 100000)}, {}, end,
       "A:0/0 credit 100000"},
      {"without invoices, all is credit", {}, {payment("p1", kJan, 25000)}, {}, end, "credit 25000"},
  };
  for (const Case& c : cases) {
    const TenantAccount account("411ALPHA", c.documents, c.payments, c.reversals);
    EXPECT_EQ(summary(account.state(c.date)), c.expected) << c.what;
  }
}

TEST(TenantAccount, PreviewTellsWhereThePaymentGoes) {
  const TenantAccount none("411ALPHA", {}, {}, {});
  const AllocationPreview alone = none.preview(payment("new", kJan, 25000));
  EXPECT_EQ(alone.credit, 25000);
  EXPECT_EQ(alone.summary, "Ce locataire n'a aucune facture : le paiement de 250,00\u00a0€ reste au crédit de son "
                           "compte, pour ses prochaines factures.");

  const TenantAccount two("411ALPHA", {invoice("A", kJan, 100000), invoice("B", kFeb, 100000)},
                          {payment("p1", kJan, 60000)}, {});
  const AllocationPreview p = two.preview(payment("new", kMar, 150000));
  ASSERT_EQ(p.settlements.size(), 2u);
  EXPECT_EQ(p.settlements[0].invoice_number, "A");
  EXPECT_EQ(p.settlements[0].amount, 40000);
  EXPECT_EQ(p.settlements[0].payment_id, "new");
  EXPECT_EQ(p.settlements[1].amount, 100000);
  EXPECT_EQ(p.credit, 10000);
  EXPECT_EQ(p.summary, "400,00\u00a0€ sur la facture A ; 1\u00a0000,00\u00a0€ sur la facture B ; 100,00\u00a0€ au "
                       "crédit du compte, pour les prochaines factures.");

  // Dated before a payment already recorded, it goes where it will go once
  // recorded: to the oldest invoice, the later payment then to the next.
  const AllocationPreview earlier = two.preview(payment("new", CalendarDate{2026, 12, 31}, 100000));
  ASSERT_EQ(earlier.settlements.size(), 1u);
  EXPECT_EQ(earlier.settlements[0].invoice_number, "A");
  EXPECT_EQ(earlier.settlements[0].amount, 100000);
}

TEST(TenantAccount, CreditNotesAndInvoicingAgain) {
  const TenantAccount account("411ALPHA", {invoice("A", kJan, 100000), credit("AV1", "A", kFeb, 30000)}, {}, {});
  struct Case {
    const char* number;
    const char* amount;
    const char* reason;
    const char* field;  // empty when accepted
  };
  const Case cases[] = {
      {"A", "700,00", "erreur de loyer", ""},      {"A", "700,01", "erreur de loyer", "Montant"},
      {"A", "0", "erreur", "Montant"},             {"A", "-10", "erreur", "Montant"},
      {"A", "dix", "erreur", "Montant"},           {"Z", "10", "erreur", "Facture"},
      {"A", "10", "  ", "Motif"},
  };
  for (const Case& c : cases) {
    const auto check = account.check_credit_note(c.number, c.amount, c.reason);
    if (*c.field == 0) {
      EXPECT_EQ(check.amount, 70000) << c.amount;
      EXPECT_FALSE(check.refusal) << c.amount;
    } else {
      ASSERT_TRUE(check.refusal) << c.amount;
      EXPECT_EQ(check.refusal->field, c.field) << c.amount;
      EXPECT_EQ(check.refusal->message.rfind(std::string("« ") + c.field + " » : ", 0), 0u) << check.refusal->message;
      EXPECT_FALSE(check.amount);
    }
  }
  EXPECT_FALSE(account.may_invoice_again(2027, 1));
  const TenantAccount full("411ALPHA",
                           {invoice("A", kJan, 100000), credit("AV1", "A", kFeb, 30000), credit("AV2", "A", kFeb, 70000)},
                           {}, {});
  EXPECT_TRUE(full.may_invoice_again(2027, 1));
  EXPECT_FALSE(full.check_credit_note("A", "0,01", "encore").amount);
}

TEST(TenantAccount, CreditNoteSplitsAsTheInvoice) {
  // Rent 3 750,00, provisions 300,00, VAT 20 %: 810,00; 4 860,00 with tax.
  JournalEntry entry = journal_request(sample_invoice("2027-0007"));
  AccountDocument issued;
  std::string error;
  ASSERT_TRUE(account_document_from_journal(entry, issued, error)) << error;
  EXPECT_EQ(issued.rent, 375000);
  EXPECT_EQ(issued.provisions, 30000);
  EXPECT_EQ(issued.vat, 81000);
  EXPECT_EQ(issued.due_date, (CalendarDate{2027, 4, 1}));
  EXPECT_EQ(issued.tenant_code, "411ALPHA");

  const AccountDocument whole = credit_note_on(issued, 486000, "2027-0009", kMar, "bail résilié");
  EXPECT_EQ(whole.rent, 375000);
  EXPECT_EQ(whole.provisions, 30000);
  EXPECT_EQ(whole.vat, 81000);
  EXPECT_EQ(whole.credited_number, "2027-0007");
  // 1 000,00 with tax: 833,33 before tax (1000 / 1,2), of which rent
  // 833,33 × 3750 / 4050 = 771,60, provisions 61,73; VAT 166,67.
  const AccountDocument part = credit_note_on(issued, 100000, "2027-0010", kMar, "remise");
  EXPECT_EQ(part.rent, 77160);
  EXPECT_EQ(part.provisions, 6173);
  EXPECT_EQ(part.vat, 16667);

  // Lines that do not make the amounts beside them; a negative invoice,
  // which would be a credit note without the invoice it corrects.
  JournalEntry changed = entry;
  changed.with_tax_cents += 1;
  Invoice negative = sample_invoice("2027-0007");
  for (InvoiceLine& line : negative.lines) {
    line.pre_tax = -line.pre_tax;
    line.vat = -line.vat;
  }
  negative.pre_tax = -negative.pre_tax;
  negative.vat = -negative.vat;
  negative.with_tax = -negative.with_tax;
  for (const JournalEntry& wrong : {changed, journal_request(negative)}) {
    EXPECT_FALSE(account_document_from_journal(wrong, issued, error)) << wrong.with_tax_cents;
    EXPECT_NE(error.find("2027-0007"), std::string::npos);
  }
}

// Whatever the sequence, the balance is what was invoiced less what was
// credited and paid, and the allocation accounts for every cent of it.
TEST(TenantAccount, BalancesHoldForRandomSequences) {
  std::mt19937 random(20270101);
  for (int round = 0; round < 300; ++round) {
    std::vector<AccountDocument> documents;
    std::vector<Payment> payments;
    std::vector<PaymentReversal> reversals;
    Cents invoiced = 0, credited = 0, paid = 0;
    const int events = 1 + static_cast<int>(random() % 30);
    for (int e = 0; e < events; ++e) {
      const CalendarDate day = CalendarDate{2027, 1, 1}.plus_days(static_cast<long>(random() % 365));
      const Cents amount = 1 + static_cast<Cents>(random() % 200000);
      const std::string n = std::to_string(e);
      switch (random() % 4) {
        case 0:
          documents.push_back(invoice("F" + n, day, amount));
          invoiced += amount;
          break;
        case 1: {
          if (documents.empty()) break;
          const AccountDocument& target = documents[random() % documents.size()];
          if (target.is_credit_note()) break;
          const TenantAccount so_far("411ALPHA", documents, {}, {});
          const Cents held = *so_far.holds(target.number);
          if (held == 0) break;
          const Cents part = 1 + static_cast<Cents>(random() % held);
          documents.push_back(credit("AV" + n, target.number, day, part));
          credited += part;
          break;
        }
        case 2: {
          std::string chosen;
          if (!documents.empty() && random() % 3 == 0) chosen = documents[random() % documents.size()].number;
          payments.push_back(payment("p" + n, day, amount, chosen));
          paid += amount;
          break;
        }
        default:
          if (payments.empty()) break;
          const Payment& p = payments[random() % payments.size()];
          bool already = false;
          for (const auto& r : reversals) already |= r.payment_id == p.id;
          if (already) break;
          reversals.push_back({p.id, p.date, "annulé"});
          paid -= p.amount;
      }
    }
    const AccountState s = TenantAccount("411ALPHA", documents, payments, reversals).state();
    ASSERT_EQ(s.invoiced, invoiced);
    ASSERT_EQ(s.credited, credited);
    ASSERT_EQ(s.paid, paid);
    ASSERT_EQ(s.balance(), invoiced - credited - paid);
    Cents open = 0, settled = 0;
    for (const InvoiceBalance& i : s.invoices) {
      ASSERT_GE(i.open(), 0) << i.number;
      open += i.open();
      settled += i.paid;
    }
    for (const Settlement& part : s.settlements) settled -= part.amount;
    ASSERT_EQ(settled, 0);
    ASSERT_EQ(open - s.credit, s.balance()) << "round " << round;
    // Credit stays only where no invoice is open.
    if (s.credit > 0) {
      ASSERT_EQ(open, 0) << "round " << round;
    }
  }
}
