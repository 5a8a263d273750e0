#include "invoices/invoice_rule.h"

#include "invoices/invoice_page_model.h"

#include "support/glib_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const kPeriodicities[] = {"Mensuelle", "Trimestrielle", "Semestrielle"};
const int kMonthsOf[] = {1, 3, 6};
const char* const kReviewWords[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const CalendarDate kIssued{2027, 3, 25};

CompanyRecord company(const char* rate = "20") {
  CompanyRecord c = CompanyRecord::new_record();
  c.company_name = "SCI des Tilleuls";
  c.legal_form_and_capital = "SCI";
  c.share_capital = "1 000";
  c.rcs_city = "Lyon";
  c.address = "3 rue des Lilas";
  c.postal_code = "69003";
  c.city = "Lyon";
  c.siret = "73282932000074";
  c.vat_number = "FR44732829320";
  c.rent_vat_rate = rate;
  c.account1_holder = "SCI des Tilleuls";
  c.account1_bank = "Banque Une";
  c.account1_iban = "fr7630006000011234567890189";
  c.account1_bic = "bnpafrpp";
  c.account2_holder = "SCI des Tilleuls (2)";
  c.account2_bank = "Banque Deux";
  c.account2_iban = "BE68539007547034";
  c.account2_bic = "GEBABEBB";
  return c;
}

CustomerDataCustomer tenant(const char* periodicity = "Trimestrielle", const char* review = "APRIL",
                            Text rent = std::string("12000.0"), Text provisions = std::string("1200")) {
  CustomerDataCustomer t;
  t.AccountingCoding = "411ALPHA";
  t.CompanyName = "Alpha Café";
  t.ResponsibleName = "Mme Durand";
  t.TenantAddress = "10 place Bellecour";
  t.TenantPostalCode = "69002";
  t.RentedPropertyAddress = "12 quai Saint-Antoine, Lyon";
  t.RentPeriodicity = std::string(periodicity);
  t.RentReview = std::string(review);
  t.AnnualRentPreTax = rent;
  t.ProvisionsForExpenses = provisions;
  t.RentBeginning = "01/01/20";
  t.RentEnding = "";
  t.IbanCode = "Code IBAN 1";
  return t;
}

// The year's share from month `from` to `to`, rounded half up on cents,
// written apart from the code under test.
Cents share(Cents annual, int from, int to) {
  const auto r = [&](int k) { return (2 * annual * k + 12) / 24; };
  return r(to) - r(from);
}

}  // namespace

TEST(InvoiceRule, BilledMonthsFollowTheGridsRule) {
  for (int p = 0; p < 3; ++p) {
    for (int review = 1; review <= 12; ++review) {
      for (int month = 1; month <= 12; ++month) {
        GlibCapture quiet;
        const InvoiceOutcome out =
            make_invoice(tenant(kPeriodicities[p], kReviewWords[review - 1]), company(), month, 2027, kIssued);
        const bool billed = (month - review) % kMonthsOf[p] == 0;
        EXPECT_EQ(out.kind, billed ? InvoiceOutcomeKind::invoiced : InvoiceOutcomeKind::not_billed)
            << kPeriodicities[p] << " " << review << " " << month << " " << out.reason;
        EXPECT_EQ(quiet.out, "");  // the grid's trace is not the invoices'
        if (!billed) {
          EXPECT_EQ(out.reason.rfind("« Alpha Café » : pas facturé en ", 0), 0u) << out.reason;
          continue;
        }
        const Invoice& inv = *out.invoice;
        EXPECT_EQ(inv.period_months, kMonthsOf[p]);
        EXPECT_EQ(inv.period_first, (CalendarDate{2027, month, 1}));
        EXPECT_EQ(inv.period_last, CalendarDate(inv.period_first).first_of_month_plus(kMonthsOf[p]).plus_days(-1));
        // Issued on 25/03 with no payment term: the periods begun by then
        // are due on receipt.
        EXPECT_EQ(inv.due_date, month > 3 ? inv.period_first : kIssued);
        EXPECT_EQ(inv.issue_date, kIssued);
        EXPECT_TRUE(inv.is_draft());
        const int from = ((month - review) % 12 + 12) % 12;
        EXPECT_EQ(inv.lines.at(0).pre_tax, share(1200000, from, from + kMonthsOf[p]));
        EXPECT_EQ(inv.lines.at(1).pre_tax, share(120000, from, from + kMonthsOf[p]));
      }
    }
  }
}

TEST(InvoiceRule, TheYearsPeriodsAddUpToTheAnnualAmountsExactly) {
  const std::pair<const char*, Cents> amounts[] = {
      {"0,01", 1},          {"100 000,01", 10000001}, {"7", 700},       {"0.05", 5},
      {"1 000,01 €", 100001}, {"12000.0", 1200000},    {"0,11", 11},     {"999 999 999 999,99", 99999999999999},
  };
  for (const auto& [text, annual] : amounts) {
    for (int p = 0; p < 3; ++p) {
      for (int review = 1; review <= 12; ++review) {
        // The lease year from the review month, and the calendar year: both sum up.
        Cents lease_rent = 0, lease_provisions = 0, calendar_rent = 0;
        for (int k = 0; k < 12; k += kMonthsOf[p]) {
          const int month = (review - 1 + k) % 12 + 1;
          const int year = review + k > 12 ? 2028 : 2027;
          const InvoiceOutcome out = make_invoice(
              tenant(kPeriodicities[p], kReviewWords[review - 1], std::string(text), std::string(text)),
              company(), month, year, kIssued);
          ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << out.reason;
          const Invoice& inv = *out.invoice;
          lease_rent += inv.lines.at(0).pre_tax;
          if (inv.lines.size() > 1) lease_provisions += inv.lines[1].pre_tax;
          // Each period is within a cent of its exact share.
          const Cents exact_times_12 = annual * kMonthsOf[p];
          EXPECT_LE(std::abs(inv.lines[0].pre_tax * 12 - exact_times_12), 12) << text;
        }
        for (int month = 1; month <= 12; ++month) {
          const InvoiceOutcome out = make_invoice(
              tenant(kPeriodicities[p], kReviewWords[review - 1], std::string(text), std::string("0")),
              company(), month, 2027, kIssued);
          if (out.kind == InvoiceOutcomeKind::invoiced) calendar_rent += out.invoice->lines.at(0).pre_tax;
        }
        EXPECT_EQ(lease_rent, annual) << text << " " << kPeriodicities[p] << " " << review;
        EXPECT_EQ(lease_provisions, annual) << text << " " << kPeriodicities[p] << " " << review;
        EXPECT_EQ(calendar_rent, annual) << text << " " << kPeriodicities[p] << " " << review;
      }
    }
  }
}

TEST(InvoiceRule, LeaseDatesAmountsPeriodicitiesAndReviewMonths) {
  struct Lease {
    const char* name;
    const char* begin;
    const char* end;
    InvoiceOutcomeKind kind;
    bool partial;
  };
  // For a period starting on the 1st of the review month of 2027.
  const auto leases = [](int month, int length) {
    const CalendarDate first{2027, month, 1};
    const CalendarDate last = first.first_of_month_plus(length).plus_days(-1);
    const auto fr = [](const CalendarDate& d) { return d.french(); };
    static std::vector<std::string> keep;
    keep = {fr(first.plus_days(-1)), fr(last.plus_days(1)), fr(first.plus_days(14)),
            fr(last.plus_days(-9)), fr(first), fr(last)};
    return std::vector<Lease>{
        {"none", "", "", InvoiceOutcomeKind::invoiced, false},
        {"inside", "01/01/20", "31/12/40", InvoiceOutcomeKind::invoiced, false},
        {"exactly", keep[4].c_str(), keep[5].c_str(), InvoiceOutcomeKind::invoiced, false},
        {"ended before", "01/01/20", keep[0].c_str(), InvoiceOutcomeKind::outside_lease, false},
        {"begins after", keep[1].c_str(), "", InvoiceOutcomeKind::outside_lease, false},
        {"begins inside", keep[2].c_str(), "", InvoiceOutcomeKind::invoiced, true},
        {"ends inside", "01/01/2020", keep[3].c_str(), InvoiceOutcomeKind::invoiced, true},
        {"both inside", keep[2].c_str(), keep[3].c_str(), InvoiceOutcomeKind::invoiced, true},
        {"ends on the first day", "01/01/20", keep[4].c_str(), InvoiceOutcomeKind::invoiced, true},
        {"begins on the last day", keep[5].c_str(), "", InvoiceOutcomeKind::invoiced, true},
        {"end before begin", "01/01/30", "01/01/25", InvoiceOutcomeKind::refused, false},
        {"bad begin", "31/02/27", "", InvoiceOutcomeKind::refused, false},
        {"bad end", "", "demain", InvoiceOutcomeKind::refused, false},
    };
  };
  struct Amount {
    Text text;
    std::optional<Cents> cents;
  };
  const Amount amounts[] = {
      {std::string("12000.0"), 1200000}, {std::string("1 250,50 €"), 125050}, {std::string("0.01"), 1},
      {std::string(""), std::nullopt},   {std::nullopt, std::nullopt},      {std::string("-12"), std::nullopt},
      {std::string("12,5,0"), std::nullopt}, {std::string("abc"), std::nullopt}, {std::string("Inf"), std::nullopt},
      {std::string("1e3"), std::nullopt},
  };
  int cases = 0;
  for (int p = 0; p < 3; ++p) {
    for (int review = 1; review <= 12; ++review) {
      for (const Lease& lease : leases(review, kMonthsOf[p])) {
        for (const Amount& amount : amounts) {
          for (bool rent_field : {true, false}) {
            CustomerDataCustomer t = tenant(kPeriodicities[p], kReviewWords[review - 1]);
            t.RentBeginning = std::string(lease.begin);
            t.RentEnding = std::string(lease.end);
            (rent_field ? t.AnnualRentPreTax : t.ProvisionsForExpenses) = amount.text;
            const InvoiceOutcome out = make_invoice(t, company(), review, 2027, kIssued);
            ++cases;
            const std::string where = std::string(kPeriodicities[p]) + " " + kReviewWords[review - 1] +
                                      " " + lease.name + " " + amount.text.value_or("(absent)") +
                                      (rent_field ? " loyer" : " provisions") + ": " + out.reason;
            InvoiceOutcomeKind expected = lease.kind;
            if (expected == InvoiceOutcomeKind::invoiced && !amount.cents) expected = InvoiceOutcomeKind::refused;
            ASSERT_EQ(out.kind, expected) << where;
            if (out.kind != InvoiceOutcomeKind::invoiced) {
              EXPECT_EQ(out.reason.rfind("« Alpha Café » : ", 0), 0u) << where;
              if (lease.kind == InvoiceOutcomeKind::invoiced) {
                const char* field = rent_field ? "« Loyer base Annuel H.T »" : "« Provisions pour charges »";
                EXPECT_NE(out.reason.find(field), std::string::npos) << where;
              }
              if (std::string(lease.name) == "bad begin") {
                EXPECT_NE(out.reason.find("« Debut bail »"), std::string::npos) << where;
              }
              if (std::string(lease.name) == "bad end") {
                EXPECT_NE(out.reason.find("« Fin bail »"), std::string::npos) << where;
              }
              continue;
            }
            const Invoice& inv = *out.invoice;
            const Cents rent = rent_field ? *amount.cents : 1200000;
            const Cents provisions = rent_field ? 120000 : *amount.cents;
            Cents period_rent = share(rent, 0, kMonthsOf[p]);
            Cents period_provisions = share(provisions, 0, kMonthsOf[p]);
            EXPECT_EQ(inv.partial, lease.partial) << where;
            if (lease.partial) {
              const auto prorata = [&](Cents c) {
                return (2 * c * inv.covered_days + inv.period_days) / (2 * inv.period_days);
              };
              period_rent = prorata(period_rent);
              period_provisions = prorata(period_provisions);
              EXPECT_LT(inv.covered_days, inv.period_days);
              // Issued on 25/03, no payment term: due on receipt when later.
              EXPECT_EQ(inv.due_date, inv.covered_first < kIssued ? kIssued : inv.covered_first) << where;
              EXPECT_NE(inv.mentions.at(0).find("Période partielle"), std::string::npos);
              EXPECT_NE(inv.mentions.at(0).find(std::to_string(inv.covered_days) + " jours sur " +
                                                std::to_string(inv.period_days)),
                        std::string::npos);
            } else {
              EXPECT_EQ(inv.covered_days, inv.period_days);
              EXPECT_EQ(inv.due_date, inv.period_first < kIssued ? kIssued : inv.period_first);
            }
            EXPECT_EQ(inv.lines.at(0).pre_tax, period_rent) << where;
            const Cents provisions_line = inv.lines.size() > 1 ? inv.lines[1].pre_tax : 0;
            EXPECT_EQ(provisions_line, period_provisions) << where;
            EXPECT_EQ(inv.lines.size(), provisions > 0 ? 2u : 1u) << where;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 3 * 12 * 13 * 10 * 2);
}

TEST(InvoiceRule, PartialPeriodProRataOfItsDays) {
  CustomerDataCustomer t = tenant("Trimestrielle", "APRIL", std::string("12 000"), std::string("1 200"));
  t.RentBeginning = "15/05/2027";  // 47 of the 91 days of April to June
  const InvoiceOutcome out = make_invoice(t, company(), 4, 2027, kIssued);
  ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << out.reason;
  const Invoice& inv = *out.invoice;
  EXPECT_EQ(inv.period_days, 91);
  EXPECT_EQ(inv.covered_days, 47);
  EXPECT_EQ(inv.lines[0].pre_tax, 154945);  // 3 000,00 × 47 / 91 = 1 549,45
  EXPECT_EQ(inv.lines[1].pre_tax, 15495);   // 300,00 × 47 / 91 = 154,945
  EXPECT_EQ(inv.lines[0].label, "Loyer du 15/05/2027 au 30/06/2027");
  EXPECT_EQ(inv.due_date, (CalendarDate{2027, 5, 15}));
  EXPECT_EQ(inv.mentions[0],
            "Période partielle : le bail couvre du 15/05/2027 au 30/06/2027, soit 47 jours sur 91 ; "
            "loyer et provisions au prorata de ces jours");
}

// April to June 2027 is 91 days: 3 000,00 of rent and 300,00 of provisions
// for the quarter, each × the days covered / 91, to the nearest cent, worked
// by hand. Both ends of the lease count, whichever ends inside the period.
TEST(InvoiceRule, ALeaseBeginningOrEndingInsideAPeriodIsBilledEachOfItsDays) {
  const struct {
    const char* begin;
    const char* end;
    int days;
    Cents rent;
    Cents provisions;
    const char* label;
  } cases[] = {
      {"15/05/2027", "", 47, 154945, 15495, "Loyer du 15/05/2027 au 30/06/2027"},       // 1 549,450 ; 154,945
      {"01/01/2020", "15/05/2027", 45, 148352, 14835, "Loyer du 01/04/2027 au 15/05/2027"},  // 1 483,516 ; 148,352
      {"01/01/2020", "01/04/2027", 1, 3297, 330, "Loyer du 01/04/2027 au 01/04/2027"},      // 32,967 ; 3,297
      {"01/05/2027", "31/05/2027", 31, 102198, 10220, "Loyer du 01/05/2027 au 31/05/2027"},  // 1 021,978 ; 102,198
      {"01/04/2027", "30/06/2027", 91, 300000, 30000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " - " + c.end);
    CustomerDataCustomer t = tenant("Trimestrielle", "APRIL", std::string("12 000"), std::string("1 200"));
    t.RentBeginning = std::string(c.begin);
    t.RentEnding = std::string(c.end);
    const InvoiceOutcome out = make_invoice(t, company(), 4, 2027, kIssued);
    ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << out.reason;
    const Invoice& inv = *out.invoice;
    EXPECT_EQ(inv.period_days, 91);
    EXPECT_EQ(inv.covered_days, c.days);
    EXPECT_EQ(inv.partial, c.days < 91);
    EXPECT_EQ(inv.lines.at(0).pre_tax, c.rent);
    EXPECT_EQ(inv.lines.at(1).pre_tax, c.provisions);
    if (c.label) {
      EXPECT_EQ(inv.lines[0].label, c.label);
    }
  }
}

// The VAT of a rate is the rate applied to the total before tax at that
// rate, halves away from zero; the cases are those where rounding each line
// first would give one cent more. Worked by hand: 1 001,00 × 5,5 % =
// 55,055 and 101,00 × 5,5 % = 5,555 round up to 55,06 and 5,56 (61,62),
// but 1 102,00 × 5,5 % = 60,61 exactly.
TEST(InvoiceRule, VatIsTheRateAppliedToTheTotalBeforeTax) {
  const struct {
    const char* rate;
    const char* annual_rent;
    const char* annual_provisions;
    Cents line_rent, line_provisions, vat;
  } cases[] = {
      {"5,5", "12 012", "1 212", 100100, 10100, 6061},     // 1 102,00 × 5,5 %: 60,61
      {"19,6", "12 015", "1 215", 100125, 10125, 21609},   // 1 102,50 × 19,6 %: 216,09
      {"8,5", "12 012", "1 212", 100100, 10100, 9367},     // 1 102,00 × 8,5 %: 93,67
      {"5,5", "12 036", "0", 100300, 0, 5517},             // 55,165: the half goes up
      {"20", "10 000", "1200", 83333, 10000, 18667},       // 933,33 × 20 % = 186,666
      {"0", "10 000", "1200", 83333, 10000, 0},
  };
  for (const auto& c : cases) {
    const InvoiceOutcome out = make_invoice(tenant("Mensuelle", "JANUARY", std::string(c.annual_rent),
                                                   std::string(c.annual_provisions)),
                                            company(c.rate), 4, 2027, kIssued);
    ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << out.reason;
    const Invoice& inv = *out.invoice;
    ASSERT_EQ(inv.lines.size(), c.line_provisions ? 2u : 1u) << c.rate;
    EXPECT_EQ(inv.lines[0].pre_tax, c.line_rent) << c.rate;
    if (c.line_provisions) {
      EXPECT_EQ(inv.lines[1].pre_tax, c.line_provisions) << c.rate;
    }
    EXPECT_EQ(inv.pre_tax, c.line_rent + c.line_provisions) << c.rate;
    EXPECT_EQ(inv.vat, c.vat) << c.rate;
    EXPECT_EQ(inv.with_tax, c.line_rent + c.line_provisions + c.vat) << c.rate;
    // The page's lines show amounts before tax; the VAT is printed once.
    const std::vector<std::string> texts = invoice_page::page_texts(invoice_page::page_model(inv));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), format_amount(c.vat)), c.vat ? 1 : 0) << c.rate;
    const bool no_vat_mention =
        std::find(inv.mentions.begin(), inv.mentions.end(), invoice_mentions::kNoVat) != inv.mentions.end();
    EXPECT_EQ(no_vat_mention, c.vat == 0);
  }
}

TEST(InvoiceRule, TheCompanysRateAndTheTenantsAccount) {
  EXPECT_EQ(make_invoice(tenant(), company("vingt"), 4, 2027, kIssued).reason,
            "« Alpha Café » : « Taux de TVA des loyers (%) » de la société : un nombre de 0 à 100 est "
            "attendu (Société > Modification donnée)");
  CompanyRecord without_rate = company();
  without_rate.rent_vat_rate.reset();
  EXPECT_EQ(make_invoice(tenant(), without_rate, 4, 2027, kIssued).kind, InvoiceOutcomeKind::refused);
  // No company yet: a draft still comes, with the new record's 20 %.
  const InvoiceOutcome draft = make_invoice(tenant(), CompanyRecord::new_record(), 4, 2027, kIssued);
  ASSERT_EQ(draft.kind, InvoiceOutcomeKind::invoiced);
  EXPECT_EQ(draft.invoice->vat_rate, 2000);
  EXPECT_EQ(draft.invoice->account.iban, "");

  CustomerDataCustomer t = tenant();
  const Invoice one = *make_invoice(t, company(), 4, 2027, kIssued).invoice;
  EXPECT_EQ(one.account.code, "Code IBAN 1");
  EXPECT_EQ(one.account.iban, "FR76 3000 6000 0112 3456 7890 189");
  EXPECT_EQ(one.account.bic, "BNPAFRPP");
  EXPECT_EQ(one.account.bank, "Banque Une");
  t.IbanCode = "Code IBAN 2";
  const Invoice two = *make_invoice(t, company(), 4, 2027, kIssued).invoice;
  EXPECT_EQ(two.account.code, "Code IBAN 2");
  EXPECT_EQ(two.account.iban, "BE68 5390 0754 7034");
  EXPECT_EQ(two.account.holder, "SCI des Tilleuls (2)");
  t.IbanCode.reset();
  EXPECT_EQ(make_invoice(t, company(), 4, 2027, kIssued).invoice->account.code, "Code IBAN 1");
  t.IbanCode = "";
  EXPECT_EQ(make_invoice(t, company(), 4, 2027, kIssued).invoice->account.code, "Code IBAN 1");
  EXPECT_FALSE(invoice_issue_refusal(two).has_value());
  CompanyRecord one_account = company();
  one_account.account2_iban.reset();
  t.IbanCode = "Code IBAN 2";
  const InvoiceOutcome undefined = make_invoice(t, one_account, 4, 2027, kIssued);
  ASSERT_EQ(undefined.kind, InvoiceOutcomeKind::invoiced);  // previewed all the same
  EXPECT_EQ(*invoice_issue_refusal(*undefined.invoice),
            "« Alpha Café » : le compte « Code IBAN 2 » n'a pas d'IBAN ; renseignez-le dans Société > "
            "Modification donnée");
  t.IbanCode = "Code IBAN 3";
  EXPECT_EQ(make_invoice(t, company(), 4, 2027, kIssued).reason,
            "« Alpha Café » : « Code IBAN de la banque » : « Code IBAN 3 » n'est ni Code IBAN 1 ni Code IBAN 2");
}

TEST(InvoiceRule, BlocksOfThePage) {
  const Invoice inv = *make_invoice(tenant(), company(), 4, 2027, kIssued).invoice;
  EXPECT_EQ(inv.landlord.name, "SCI des Tilleuls");
  EXPECT_EQ(inv.landlord.siret, "73282932000074");
  EXPECT_EQ(inv.landlord.vat_number, "FR44732829320");
  EXPECT_EQ(inv.tenant.company, "Alpha Café");
  EXPECT_EQ(inv.tenant.contact, "Mme Durand");
  EXPECT_EQ(inv.tenant.postal_code, "69002");
  EXPECT_EQ(inv.property_address, "12 quai Saint-Antoine, Lyon");
  EXPECT_EQ(inv.accounting_code, "411ALPHA");
  EXPECT_EQ(inv.period_text, "du 01/04/2027 au 30/06/2027");
  EXPECT_EQ(inv.tenant_key, "411ALPHA");
  // Bytes another program left that are not UTF-8 are repaired for the page.
  CustomerDataCustomer t = tenant();
  t.CompanyName = std::string("Caf\xe9");
  const InvoiceOutcome repaired = make_invoice(t, company(), 4, 2027, kIssued);
  EXPECT_TRUE(g_utf8_validate(repaired.invoice->tenant.company.c_str(), -1, nullptr));
}

TEST(InvoiceRule, PeriodicityAndMonthRefused) {
  CustomerDataCustomer t = tenant();
  t.RentPeriodicity = "Annuelle";
  EXPECT_EQ(make_invoice(t, company(), 4, 2027, kIssued).reason,
            "« Alpha Café » : « Périodicité loyer » : « Annuelle » n'est ni Mensuelle, ni Trimestrielle, ni Semestrielle");
  t.RentPeriodicity.reset();
  EXPECT_EQ(make_invoice(t, company(), 4, 2027, kIssued).kind, InvoiceOutcomeKind::refused);
  EXPECT_EQ(make_invoice(tenant(), company(), 13, 2027, kIssued).kind, InvoiceOutcomeKind::refused);
  // A review month the grid cannot read counts as January there and here.
  t = tenant("Trimestrielle", "NULL");
  EXPECT_EQ(make_invoice(t, company(), 1, 2027, kIssued).kind, InvoiceOutcomeKind::invoiced);
  EXPECT_EQ(make_invoice(t, company(), 2, 2027, kIssued).kind, InvoiceOutcomeKind::not_billed);
  t.CompanyName = "";
  EXPECT_EQ(make_invoice(t, company(), 2, 2027, kIssued).reason.rfind("« (locataire sans nom) »", 0), 0u);
  // A half-yearly period runs into the next year.
  const Invoice late = *make_invoice(tenant("Semestrielle", "NOVEMBER"), company(), 11, 2027, kIssued).invoice;
  EXPECT_EQ(late.period_last, (CalendarDate{2028, 4, 30}));
  EXPECT_EQ(late.period_days, 182);
}

TEST(TenantKey, StableAndUnambiguous) {
  CustomerDataCustomer a = tenant();
  EXPECT_EQ(tenant_key(a), "8:411ALPHA|11:Alpha Café|27:12 quai Saint-Antoine, Lyon");
  CustomerDataCustomer b = a;
  b.AnnualRentPreTax = "1";  // other fields do not count
  EXPECT_EQ(tenant_key(a), tenant_key(b));
  b.AccountingCoding = "411ALPHA|11:Alpha";
  b.CompanyName = " Café";
  EXPECT_NE(tenant_key(a), tenant_key(b));
  CustomerDataCustomer absent, empty;
  empty.AccountingCoding = empty.CompanyName = empty.RentedPropertyAddress = "";
  EXPECT_EQ(tenant_key(absent), "-|-|-");
  EXPECT_NE(tenant_key(absent), tenant_key(empty));
}

TEST(InvoiceNumber, YearAndSequence) {
  EXPECT_EQ(format_invoice_number(2027, 1), "2027-0001");
  EXPECT_EQ(format_invoice_number(2027, 42), "2027-0042");
  EXPECT_EQ(format_invoice_number(2027, 9999), "2027-9999");
  EXPECT_EQ(format_invoice_number(2027, 10000), "2027-10000");
  for (int sequence : {1, 2, 999, 9999, 10000, 123456}) {
    int year = 0, read = 0;
    ASSERT_TRUE(parse_invoice_number(format_invoice_number(2031, sequence), year, read));
    EXPECT_EQ(year, 2031);
    EXPECT_EQ(read, sequence);
  }
  int y, s;
  for (const char* bad : {"2027-001", "2027-00001", "27-0001", "2027-0000", "2027/0001", "2027-00a1", ""})
    EXPECT_FALSE(parse_invoice_number(bad, y, s)) << bad;
  EXPECT_EQ(format_vat_rate(2000), "20\u00a0%");
  EXPECT_EQ(format_vat_rate(550), "5,5\u00a0%");
  EXPECT_EQ(format_vat_rate(1), "0,01\u00a0%");
  EXPECT_EQ(format_vat_rate(0), "0\u00a0%");
}

// A revised rent bills the periods from its effective day on; the periods
// before it keep the rent it replaced, and one that straddles it is billed
// in two lines, each pro rata of its days. Worked by hand for a quarterly
// lease reviewed in April, 36 023,70 € in the record: a quarter of it is
// 9 005,925, so 9 005,93; of 36 000,00, 9 000,00. April to June is 91 days:
// a change on 1 May leaves 30 at the old rent, 61 at the new, in all
// (9 000,00 × 30 + 9 005,93 × 61) / 91 = 9 003,975 → 9 003,98, of which
// the first line is 9 000,00 × 30 / 91 = 2 967,03.
TEST(InvoiceRule, ARevisedRentBillsThePeriodsFromItsEffectiveDayOn) {
  struct Case {
    const char* name;
    int month, year;
    std::vector<RentChange> changes;
    std::vector<std::pair<std::string, Cents>> lines;
  };
  const RentChange april_2027{CalendarDate{2027, 4, 1}, 3600000};
  const Case cases[] = {
      {"no revision", 4, 2027, {}, {{"Loyer du 01/04/2027 au 30/06/2027", 900593}}},
      {"before it", 1, 2027, {april_2027}, {{"Loyer du 01/01/2027 au 31/03/2027", 900000}}},
      {"from it", 4, 2027, {april_2027}, {{"Loyer du 01/04/2027 au 30/06/2027", 900593}}},
      {"straddled",
       4,
       2027,
       {{CalendarDate{2027, 5, 1}, 3600000}},
       {{"Loyer du 01/04/2027 au 30/04/2027 (30 jours)", 296703},
        {"Loyer révisé du 01/05/2027 au 30/06/2027 (61 jours)", 603695}}},
      {"before two", 1, 2026, {{CalendarDate{2026, 4, 1}, 3500000}, april_2027},
       {{"Loyer du 01/01/2026 au 31/03/2026", 875000}}},
      {"between two", 1, 2027, {{CalendarDate{2026, 4, 1}, 3500000}, april_2027},
       {{"Loyer du 01/01/2027 au 31/03/2027", 900000}}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const InvoiceOutcome out = make_invoice(tenant("Trimestrielle", "APRIL", std::string("36023,70"), std::string("0")),
                                            company(), one.month, one.year, kIssued, nullptr, one.changes);
    ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << out.reason;
    std::vector<std::pair<std::string, Cents>> lines;
    for (const InvoiceLine& line : out.invoice->lines) lines.emplace_back(line.label, line.pre_tax);
    EXPECT_EQ(lines, one.lines);
  }
}
