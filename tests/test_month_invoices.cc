// The month's invoices as the window lists and issues them, with no window:
// who is invoiced and who is left out, the totals, and the issuing path
// against a real register file.
#include "billing/billing_type.h"
#include "customer/sqlite_handles.h"
#include "invoices/invoice_page_model.h"
#include "invoices/invoice_pdf.h"
#include "invoices/invoice_text.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const CalendarDate kIssued{2027, 3, 25};

CustomerDataCustomer tenant(const std::string& name, const char* periodicity, const char* review,
                            const char* rent = "12 000", Text provisions = std::string("1200")) {
  CustomerDataCustomer t = sample_tenant(name);
  t.AccountingCoding = "411" + name;
  t.RentPeriodicity = std::string(periodicity);
  t.RentReview = std::string(review);
  t.AnnualRentPreTax = std::string(rent);
  t.ProvisionsForExpenses = provisions;
  return t;
}

std::vector<TenantRow> rows(const std::vector<CustomerDataCustomer>& tenants) {
  std::vector<TenantRow> list;
  for (std::size_t i = 0; i < tenants.size(); ++i)
    list.push_back(TenantRow{RowIdentity{static_cast<std::int64_t>(i + 1), "v"}, tenants[i]});
  return list;
}

std::vector<std::string> names(const MonthInvoices& list) {
  std::vector<std::string> out;
  for (const MonthInvoice& invoice : list.invoices) out.push_back(invoice.tenant_name);
  return out;
}

std::vector<std::string> numbers(const std::vector<Invoice>& invoices) {
  std::vector<std::string> out;
  for (const Invoice& invoice : invoices) out.push_back(invoice.number.value_or("-"));
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string pdf_text(const std::string& path) {
  return command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -");
}

}  // namespace

// April 2027, one tenant of each kind: who is on the list, in the
// register's order, who is left out and why, who is simply not billed.
TEST(MonthInvoices, TheMonthListsItsInvoicesTotalsAndTheTenantsLeftOut) {
  CustomerDataCustomer ended = tenant("Ended", "Mensuelle", "JANUARY");
  ended.RentEnding = "31/03/27";
  CustomerDataCustomer later = tenant("Later", "Trimestrielle", "APRIL");
  later.RentBeginning = "01/07/2027";
  CustomerDataCustomer partial = tenant("Partial", "Mensuelle", "JANUARY");
  partial.RentBeginning = "16/04/2027";
  const std::vector<CustomerDataCustomer> tenants = {
      tenant("Monthly", "Mensuelle", "SEPTEMBER"),
      tenant("QuarterApril", "Trimestrielle", "APRIL"),
      tenant("QuarterJanuary", "Trimestrielle", "JANUARY"),
      tenant("QuarterFebruary", "Trimestrielle", "FEBRUARY"),  // May, August…: not April
      tenant("HalfOctober", "Semestrielle", "OCTOBER"),
      tenant("HalfMay", "Semestrielle", "MAY"),
      ended,
      later,
      partial,
      tenant("BadRent", "Mensuelle", "JANUARY", "12,5,0"),
      tenant("NoProvisions", "Mensuelle", "JANUARY", "1200", std::nullopt),
  };
  const MonthInvoices list = make_month_invoices(rows(tenants), sample_company().to_fields(), true,
                                                 {}, 4, 2027, kIssued);
  EXPECT_EQ(names(list), (std::vector<std::string>{"Monthly", "QuarterApril", "QuarterJanuary",
                                                   "HalfOctober", "Partial"}));
  EXPECT_EQ(list.not_billed, 2);
  ASSERT_EQ(list.left_out.size(), 4u);
  const std::pair<const char*, const char*> left[] = {
      {"Ended", "bail terminé le 31/03/2027"},
      {"Later", "bail commençant le 01/07/2027"},
      {"BadRent", "« Loyer base Annuel H.T »"},
      {"NoProvisions", "« Provisions pour charges »"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.left_out[i].tenant_name, left[i].first);
    EXPECT_TRUE(contains(list.left_out[i].reason, std::string("« ") + left[i].first + " »"))
        << list.left_out[i].reason;
    EXPECT_TRUE(contains(list.left_out[i].reason, left[i].second)) << list.left_out[i].reason;
  }
  EXPECT_EQ(list.left_out[0].kind, InvoiceOutcomeKind::outside_lease);
  EXPECT_EQ(list.left_out[2].kind, InvoiceOutcomeKind::refused);

  // 12 000 € and 1 200 € a year: 1 000 + 100 a month, 20 % of VAT.
  const MonthInvoice& monthly = list.invoices[0];
  EXPECT_EQ(monthly.period_text, "du 01/04/2027 au 30/04/2027");
  EXPECT_EQ(monthly.pre_tax, 110000);
  EXPECT_EQ(monthly.vat, 22000);
  EXPECT_EQ(monthly.with_tax, 132000);
  EXPECT_EQ(monthly.number_text(), "à émettre");
  EXPECT_EQ(list.invoices[1].period_text, "du 01/04/2027 au 30/06/2027");
  EXPECT_EQ(list.invoices[1].with_tax, 396000);
  EXPECT_EQ(list.invoices[3].period_text, "du 01/04/2027 au 30/09/2027");
  EXPECT_EQ(list.invoices[3].with_tax, 792000);
  // 15 days of April's 30.
  EXPECT_EQ(list.invoices[4].with_tax, 66000);
  Cents pre_tax = 0, vat = 0, with_tax = 0;
  for (const MonthInvoice& invoice : list.invoices) {
    pre_tax += invoice.pre_tax;
    vat += invoice.vat;
    with_tax += invoice.with_tax;
    EXPECT_EQ(invoice.with_tax, invoice.pre_tax + invoice.vat);
  }
  EXPECT_EQ(list.pre_tax, pre_tax);
  EXPECT_EQ(list.vat, vat);
  EXPECT_EQ(list.with_tax, with_tax);
  EXPECT_EQ(list.with_tax, 132000 + 396000 + 396000 + 792000 + 66000);
  EXPECT_EQ(list.totals_text(),
            "5 factures : 14\u00a0850,00\u00a0€ HT, 2\u00a0970,00\u00a0€ de TVA, 17\u00a0820,00\u00a0€ TTC "
            "(0 émise, 5 à émettre)");
  EXPECT_EQ(list.title(), "Avril 2027");
  EXPECT_FALSE(list.company_refusal);
  EXPECT_FALSE(list.issue_refusal());
  EXPECT_EQ(list.index_of(tenant_key(tenants[4])), 3);
  EXPECT_EQ(list.index_of("personne"), -1);

  Invoice page;
  std::string error;
  ASSERT_TRUE(list.invoices[0].page(page, error));
  EXPECT_TRUE(page.is_draft());
  EXPECT_EQ(page.issue_date, kIssued);
}

// Issued invoices come from the journal, whatever the record says now; one
// whose tenant is gone stays in the month, after the others.
TEST(MonthInvoices, IssuedInvoicesAreTakenFromTheJournalAsTheyWere) {
  const CustomerDataCustomer alpha = tenant("Alpha", "Mensuelle", "JANUARY");
  Invoice issued = *make_invoice(alpha, sample_company(), 4, 2027, kIssued).invoice;
  issued.number = "2027-0007";
  JournalEntry entry = journal_request(issued);
  Invoice gone_invoice =
      *make_invoice(tenant("Gone", "Mensuelle", "JANUARY"), sample_company(), 4, 2027, kIssued).invoice;
  gone_invoice.number = "2027-0008";
  const JournalEntry gone = journal_request(gone_invoice);
  JournalEntry other_month = entry;
  other_month.period_month = 5;

  CustomerDataCustomer changed = alpha;
  changed.AnnualRentPreTax = "24000";  // raised since: the issued invoice stays
  changed.RentEnding = "01/01/2021";   // and even ended
  const MonthInvoices list =
      make_month_invoices(rows({changed, tenant("Beta", "Mensuelle", "JANUARY")}), {}, false,
                          {gone, other_month, entry}, 4, 2027, kIssued);
  EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha", "Beta", "Gone"}));
  EXPECT_EQ(list.invoices[0].number_text(), "2027-0007");
  EXPECT_EQ(list.invoices[0].with_tax, issued.with_tax);
  EXPECT_EQ(list.invoices[1].number_text(), "à émettre");
  EXPECT_EQ(list.invoices[2].number_text(), "2027-0008");
  EXPECT_TRUE(contains(list.invoices[2].note, "réimprimée telle quelle"));
  EXPECT_EQ(list.invoices[2].row_key, 0);
  EXPECT_EQ(list.issued, 2);
  EXPECT_EQ(list.to_issue(), 1);
  Invoice page;
  std::string error;
  ASSERT_TRUE(list.invoices[0].page(page, error)) << error;
  EXPECT_EQ(page, issued);

  // No company: the draft is previewed, issuing it is refused with where
  // to fill the company; the issued ones alone would be reprinted.
  ASSERT_TRUE(list.company_refusal);
  ASSERT_TRUE(list.issue_refusal());
  EXPECT_TRUE(contains(*list.issue_refusal(), "la société n'est pas renseignée"))
      << *list.issue_refusal();
  EXPECT_TRUE(contains(*list.issue_refusal(), "Société > Modification donnée"));
  const MonthInvoices reprint =
      make_month_invoices(rows({changed}), {}, false, {entry}, 4, 2027, kIssued);
  EXPECT_FALSE(reprint.issue_refusal());
}

// An invoice issued under the earlier rules (its VAT the sum of its lines
// rounded one by one, the exemption cited as 261 D 1°) is reprinted as it
// was issued; only new ones follow the rules of today.
TEST(MonthInvoices, AnInvoiceIssuedUnderEarlierRulesReprintsAsIssued) {
  CompanyRecord company = sample_company("5,5");
  const CustomerDataCustomer alpha = tenant("Alpha", "Mensuelle", "JANUARY", "12 012", std::string("1 212"));
  Invoice earlier = *make_invoice(alpha, company, 4, 2027, kIssued).invoice;
  // 1 001,00 and 101,00 at 5,5 %: 55,06 + 5,56 line by line.
  earlier.vat = 6062;
  earlier.with_tax = 110200 + 6062;
  earlier.number = "2027-0001";
  CompanyRecord exempt = sample_company("0");
  const CustomerDataCustomer beta = tenant("Beta", "Mensuelle", "JANUARY");
  Invoice exempted = *make_invoice(beta, exempt, 4, 2027, kIssued).invoice;
  for (std::string& m : exempted.mentions)
    if (m == invoice_mentions::kNoVat) m = "TVA non applicable, article 261 D 1° du CGI";
  exempted.number = "2027-0002";

  const MonthInvoices list = make_month_invoices(rows({alpha, beta}), company.to_fields(), true,
                                                 {journal_request(earlier), journal_request(exempted)},
                                                 4, 2027, kIssued);
  ASSERT_EQ(list.invoices.size(), 2u);
  EXPECT_EQ(list.invoices[0].vat, 6062);
  Invoice page;
  std::string error;
  ASSERT_TRUE(list.invoices[0].page(page, error)) << error;
  EXPECT_EQ(page, earlier);
  std::vector<std::string> texts = invoice_page::page_texts(invoice_page::page_model(page));
  EXPECT_NE(std::find(texts.begin(), texts.end(), format_amount(6062)), texts.end());
  ASSERT_TRUE(list.invoices[1].page(page, error)) << error;
  texts = invoice_page::page_texts(invoice_page::page_model(page));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "TVA non applicable, article 261 D 1° du CGI"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), invoice_mentions::kNoVat), texts.end());
  // A new one today: the rate's VAT on the total, 60,61.
  EXPECT_EQ(make_invoice(alpha, company, 5, 2027, kIssued).invoice->vat, 6061);
}

// Each field an invoice needs of the landlord, emptied in turn, at a rate
// of VAT and at none: the refusal names it and where it is filled.
TEST(MonthInvoices, ACompanyFieldTheInvoiceNeedsRefusesTheIssueByName) {
  struct Case {
    Text CompanyRecord::*member;
    const char* named;
    bool needed_at_0;
  };
  const Case cases[] = {
      {&CompanyRecord::company_name, "« Raison sociale »", true},
      {&CompanyRecord::address, "« Adresse »", true},
      {&CompanyRecord::postal_code, "« Code postal »", true},
      {&CompanyRecord::city, "« Ville »", true},
      {&CompanyRecord::account1_iban, "« IBAN » du compte 1 (Code IBAN 1)", true},
      {&CompanyRecord::legal_form_and_capital, "« Forme juridique »", false},
      {&CompanyRecord::share_capital, "« Capital social »", false},
      {&CompanyRecord::siret, "« SIRET »", false},
      {&CompanyRecord::rcs_city, "« RCS »", false},
      {&CompanyRecord::vat_number, "« N° TVA intracommunautaire »", false},
  };
  const std::vector<TenantRow> one = rows({tenant("Alpha", "Mensuelle", "JANUARY")});
  for (const char* rate : {"20", "0"}) {
    EXPECT_FALSE(make_month_invoices(one, sample_company(rate).to_fields(), true, {}, 4, 2027, kIssued)
                     .issue_refusal())
        << rate;
    for (const Case& c : cases) {
      for (const Text& emptied : {Text(), Text(std::string(" "))}) {
        CompanyRecord company = sample_company(rate);
        company.*c.member = emptied;
        const MonthInvoices list = make_month_invoices(one, company.to_fields(), true, {}, 4, 2027, kIssued);
        const bool needed = std::string(rate) != "0" || c.needed_at_0;
        ASSERT_EQ(list.issue_refusal().has_value(), needed) << rate << " " << c.named;
        if (!needed) continue;
        EXPECT_TRUE(contains(*list.issue_refusal(), c.named)) << *list.issue_refusal();
        EXPECT_TRUE(contains(*list.issue_refusal(), "Société > Modification donnée"));
        // The preview still shows the month.
        EXPECT_EQ(list.invoices.size(), 1u);
      }
    }
  }
  // All five of the landlord's identity missing: the first is named first.
  CompanyRecord bare = sample_company();
  for (std::size_t i = 5; i < std::size(cases); ++i) bare.*cases[i].member = Text();
  const auto refusal = make_month_invoices(one, bare.to_fields(), true, {}, 4, 2027, kIssued).issue_refusal();
  ASSERT_TRUE(refusal);
  for (std::size_t i = 6; i < std::size(cases); ++i)
    EXPECT_LT(refusal->find("« Forme juridique »"), refusal->find(cases[i].named)) << *refusal;
}

// A tenant whose page would lack its account's IBAN or BIC, or whose
// period comes to 0,00 €, is left out with its reason; the others stay.
TEST(MonthInvoices, ATenantLackingWhatItsPageNeedsIsLeftOutAndTheOthersIssued) {
  struct Case {
    const char* what;
    Text CompanyRecord::*emptied;  // of account 2, or nothing
    const char* rent;
    const char* provisions;
    const char* reason;
  };
  const Case cases[] = {
      {"no IBAN", &CompanyRecord::account2_iban, "12 000", "1200", "« Code IBAN 2 » n'a pas d'IBAN"},
      {"no BIC", &CompanyRecord::account2_bic, "12 000", "1200", "« Code IBAN 2 » n'a pas de BIC"},
      {"nothing due", nullptr, "0", "0,00", "0,00 € TTC"},
  };
  for (const Case& c : cases) {
    CompanyRecord company = sample_company();
    if (c.emptied) company.*c.emptied = Text();
    CustomerDataCustomer lacking = tenant("Beta", "Mensuelle", "JANUARY", c.rent, std::string(c.provisions));
    lacking.IbanCode = "Code IBAN 2";
    const MonthInvoices list =
        make_month_invoices(rows({tenant("Alpha", "Mensuelle", "JANUARY"), lacking}),
                            company.to_fields(), true, {}, 4, 2027, kIssued);
    EXPECT_EQ(names(list), std::vector<std::string>{"Alpha"}) << c.what;
    ASSERT_EQ(list.left_out.size(), 1u) << c.what;
    EXPECT_EQ(list.left_out[0].tenant_name, "Beta");
    EXPECT_TRUE(contains(list.left_out[0].reason, "« Beta »")) << list.left_out[0].reason;
    EXPECT_TRUE(contains(list.left_out[0].reason, c.reason)) << list.left_out[0].reason;
    EXPECT_FALSE(list.issue_refusal()) << c.what;
  }
}

TEST(MonthInvoices, TheCellTellsItsPeriodAndAmountOrWhyThereIsNone) {
  const CompanyFields company = sample_company().to_fields();
  CellInvoice cell = cell_invoice(tenant("Alpha", "Trimestrielle", "APRIL"), company, true, {}, 4,
                                  2027, kIssued);
  EXPECT_TRUE(cell.invoiced);
  EXPECT_EQ(cell.period, "Période : du 01/04/2027 au 30/06/2027");
  EXPECT_EQ(cell.amount, "Montant dû TTC : 3\u00a0960,00\u00a0€");

  cell = cell_invoice(tenant("Alpha", "Trimestrielle", "APRIL", "douze mille"), company, true, {},
                      4, 2027, kIssued);
  EXPECT_FALSE(cell.invoiced);
  EXPECT_EQ(cell.period, "Période : du 01/04/2027 au 30/06/2027");
  EXPECT_TRUE(contains(cell.amount, "« Alpha » : « Loyer base Annuel H.T »")) << cell.amount;

  // Without a company the amount is still previewed.
  cell = cell_invoice(tenant("Alpha", "Mensuelle", "APRIL"), {}, false, {}, 4, 2027, kIssued);
  EXPECT_EQ(cell.amount, "Montant dû TTC : 1\u00a0320,00\u00a0€");
}

TEST(MonthInvoices, DefaultFileNames) {
  EXPECT_EQ(month_pdf_name(4, 2027), "Factures-2027-04.pdf");
  EXPECT_EQ(month_pdf_name(12, 2026), "Factures-2026-12.pdf");
  EXPECT_EQ(journal_csv_name(2027), "Journal-2027.csv");
  const CalendarDate today = local_today();
  EXPECT_TRUE(CalendarDate::is_valid(today.year, today.month, today.day));
}

namespace {

// A register file with a company and tenants, as the window issues from it.
class MonthIssueTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  }
  // Added as the form adds it: the review month in its French word.
  void add(CustomerDataCustomer record) {
    const int review =
        billing_labels::position_of(record.RentReview->c_str(), billing_labels::months_stored);
    ASSERT_GE(review, 0);
    record.RentReview = billing_labels::months_fr[review];
    GlibCapture quiet;
    ASSERT_TRUE(shared.add_tenant(record).done());
    ASSERT_EQ(query(path, "SELECT RentReview FROM Customer ORDER BY rowid DESC LIMIT 1"),
              (Rows{{billing_labels::months_stored[review]}}));
  }
  MonthIssue issue(int month, int year, const CalendarDate& on) {
    GlibCapture quiet;
    lock_wait::begin_action();
    return issue_month_invoices(shared, month, year, on);
  }
  int journal_rows() { return std::stoi(query(path, "SELECT count(*) FROM Invoice")[0][0]); }

  TempDir dir;
  std::string path = dir.file("registre.db");
  SqliteRegister shared{path};
};

}  // namespace

// Numbers follow each other across months and start again with the year of
// issue; issuing a month again reprints it identically and numbers only the
// tenant added since.
TEST_F(MonthIssueTest, NumbersRunOnAcrossMonthsAndStartAgainEachYearOfIssue) {
  add(tenant("Alpha", "Mensuelle", "JANUARY"));
  add(tenant("Bravo", "Trimestrielle", "APRIL"));  // January, April, July, October
  add(tenant("Charlie", "Mensuelle", "JANUARY"));

  MonthIssue april = issue(4, 2027, {2027, 3, 25});
  ASSERT_TRUE(april.done()) << april.result.reason << april.refusal.value_or("");
  EXPECT_EQ(numbers(april.invoices), (std::vector<std::string>{"2027-0001", "2027-0002", "2027-0003"}));
  EXPECT_EQ(april.numbered, numbers(april.invoices));
  EXPECT_EQ(april.invoices[1].tenant.company, "Bravo");
  EXPECT_EQ(april.invoices[0].issue_date, (CalendarDate{2027, 3, 25}));

  MonthIssue may = issue(5, 2027, {2027, 4, 25});
  ASSERT_TRUE(may.done());
  EXPECT_EQ(numbers(may.invoices), (std::vector<std::string>{"2027-0004", "2027-0005"}));

  // January's invoices issued in December carry the old year's numbers;
  // February's, issued in January, start the new year at 1.
  MonthIssue january = issue(1, 2028, {2027, 12, 20});
  ASSERT_TRUE(january.done());
  EXPECT_EQ(numbers(january.invoices),
            (std::vector<std::string>{"2027-0006", "2027-0007", "2027-0008"}));
  MonthIssue february = issue(2, 2028, {2028, 1, 25});
  ASSERT_TRUE(february.done());
  EXPECT_EQ(numbers(february.invoices), (std::vector<std::string>{"2028-0001", "2028-0002"}));

  // The list reads January's invoices back although issued the year before.
  MonthInvoices list;
  ASSERT_TRUE(read_month_invoices(shared, 1, 2028, {2028, 2, 1}, list).done());
  EXPECT_EQ(list.issued, 3);
  EXPECT_EQ(list.invoices[0].number_text(), "2027-0006");

  // April again, later, with a tenant added and one rent raised: the
  // issued pages come back as they were, and only Delta is numbered, in
  // the series of its own date.
  {
    GlibCapture quiet;
    exec_sql(path, "UPDATE Customer SET AnnualRentPreTax='99999' WHERE CompanyName='Alpha'");
  }
  add(tenant("Delta", "Mensuelle", "JANUARY"));
  MonthIssue again = issue(4, 2027, {2028, 1, 28});
  ASSERT_TRUE(again.done());
  EXPECT_EQ(numbers(again.invoices),
            (std::vector<std::string>{"2027-0001", "2027-0002", "2027-0003", "2028-0003"}));
  EXPECT_EQ(again.numbered, (std::vector<std::string>{"2028-0003"}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again.invoices[i], april.invoices[i]);
  EXPECT_EQ(again.invoices[3].issue_date, (CalendarDate{2028, 1, 28}));

  // The reprint's PDF reads as the first one did.
  std::string error;
  ASSERT_TRUE(write_invoices_pdf(dir.file("first.pdf"), april.invoices, error)) << error;
  const std::vector<Invoice> reprinted(again.invoices.begin(), again.invoices.begin() + 3);
  ASSERT_TRUE(write_invoices_pdf(dir.file("reprint.pdf"), reprinted, error)) << error;
  const std::string first = pdf_text(dir.file("first.pdf"));
  EXPECT_TRUE(contains(first, "Facture n° 2027-0002"));
  EXPECT_EQ(pdf_text(dir.file("reprint.pdf")), first);

  std::vector<JournalEntry> journal;
  ASSERT_TRUE(shared.read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 8u);
  for (std::size_t i = 0; i < journal.size(); ++i) EXPECT_EQ(journal[i].sequence, static_cast<int>(i) + 1);
}

// The register locked by another program when the month is issued: refused,
// to be tried again, and no number is used up.
TEST_F(MonthIssueTest, ALockedRegisterRefusesTheIssueAndConsumesNoNumber) {
  add(tenant("Alpha", "Mensuelle", "JANUARY"));
  ASSERT_TRUE(issue(3, 2027, {2027, 2, 25}).done());  // 2027-0001
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const MonthIssue locked = issue(4, 2027, kIssued);
  EXPECT_EQ(locked.result.outcome, RegisterOutcome::unavailable);
  EXPECT_TRUE(locked.result.can_retry());
  EXPECT_TRUE(contains(locked.result.reason, "verrouillé")) << locked.result.reason;
  EXPECT_TRUE(locked.invoices.empty());
  ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(journal_rows(), 1);

  const MonthIssue retried = issue(4, 2027, kIssued);
  ASSERT_TRUE(retried.done()) << retried.result.reason;
  EXPECT_EQ(numbers(retried.invoices), (std::vector<std::string>{"2027-0002"}));
}

// The PDF cannot be written after the issue: no file, the invoices stay
// issued, and the next save prints them with the same numbers, identically.
TEST_F(MonthIssueTest, AFailedPdfWriteLeavesNoFileAndTheInvoicesIssued) {
  add(tenant("Alpha", "Mensuelle", "JANUARY"));
  add(tenant("Bravo", "Mensuelle", "JANUARY"));
  const MonthIssue first = issue(4, 2027, kIssued);
  ASSERT_TRUE(first.done());
  std::string error;
  EXPECT_FALSE(write_invoices_pdf(dir.file("absent/Factures-2027-04.pdf"), first.invoices, error));
  EXPECT_TRUE(contains(error, "n'a pas pu être écrit")) << error;
  EXPECT_FALSE(g_file_test(dir.file("absent").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(journal_rows(), 2);

  const MonthIssue again = issue(4, 2027, {2027, 3, 26});
  ASSERT_TRUE(again.done());
  EXPECT_TRUE(again.numbered.empty());
  EXPECT_EQ(again.invoices, first.invoices);
  ASSERT_TRUE(write_invoices_pdf(dir.file("Factures-2027-04.pdf"), again.invoices, error)) << error;
  const std::string text = pdf_text(dir.file("Factures-2027-04.pdf"));
  EXPECT_TRUE(contains(text, "Facture n° 2027-0001"));
  EXPECT_TRUE(contains(text, "Facture n° 2027-0002"));
  EXPECT_TRUE(contains(text, "Date d'émission : 25/03/2027"));
}

// Through the register: a tenant whose account has no BIC, and one that
// owes nothing, are left out; the others take their numbers.
TEST_F(MonthIssueTest, ATenantLeftOutDoesNotStopTheOthers) {
  CompanyRecord company = sample_company();
  company.account2_bic = "";
  {
    GlibCapture quiet;
    CompanyFields held;
    bool exists = false;
    ASSERT_TRUE(shared.read_company(held, exists).done());
    ASSERT_TRUE(shared.write_company(held, company.to_fields()).done());
  }
  add(tenant("Alpha", "Mensuelle", "JANUARY"));
  CustomerDataCustomer second = tenant("Bravo", "Mensuelle", "JANUARY");
  second.IbanCode = "Code IBAN 2";
  add(second);
  add(tenant("Charlie", "Mensuelle", "JANUARY", "0", std::string("0")));
  add(tenant("Delta", "Mensuelle", "JANUARY"));
  const MonthIssue issued = issue(4, 2027, CalendarDate{2027, 3, 25});
  ASSERT_TRUE(issued.done()) << issued.refusal.value_or(issued.result.reason);
  EXPECT_EQ(numbers(issued.invoices), (std::vector<std::string>{"2027-0001", "2027-0002"}));
  EXPECT_EQ(query(path, "SELECT CompanyName FROM Invoice ORDER BY Sequence"), (Rows{{"Alpha"}, {"Delta"}}));
}

TEST_F(MonthIssueTest, NothingIsIssuedWithoutACompanyOrForAnEmptyMonth) {
  add(tenant("Alpha", "Trimestrielle", "JANUARY"));
  const MonthIssue empty = issue(5, 2027, kIssued);
  ASSERT_TRUE(empty.refusal);
  EXPECT_TRUE(contains(*empty.refusal, "Aucune facture pour Mai 2027")) << *empty.refusal;

  {
    GlibCapture quiet;
    exec_sql(path, "DELETE FROM Company");
  }
  const MonthIssue none = issue(4, 2027, kIssued);
  ASSERT_TRUE(none.refusal);
  EXPECT_TRUE(contains(*none.refusal, "la société n'est pas renseignée")) << *none.refusal;
  EXPECT_TRUE(contains(*none.refusal, "Société > Modification donnée")) << *none.refusal;
  EXPECT_TRUE(none.result.done());
  EXPECT_EQ(query(path, "SELECT count(*) FROM Invoice"), (Rows{{"0"}}));
}

// Two programs issuing two months at once: every number once, none skipped.
TEST_F(MonthIssueTest, TwoProgramsIssuingTwoMonthsAtOnceShareNoNumber) {
  for (int i = 0; i < 30; ++i) add(tenant("T" + std::to_string(100 + i), "Mensuelle", "JANUARY"));
  std::vector<pid_t> children;
  for (int month : {4, 5}) {
    const pid_t child = fork();
    if (child == 0) {
      g_set_print_handler([](const char*) {});
      SqliteRegister mine{path};
      lock_wait::begin_action();
      _exit(issue_month_invoices(mine, month, 2027, kIssued).done() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(shared.read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 60u);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    EXPECT_EQ(journal[i].number, format_invoice_number(2027, static_cast<int>(i) + 1));
    seen.insert(journal[i].tenant_key + "@" + std::to_string(journal[i].period_month));
  }
  EXPECT_EQ(seen.size(), 60u);
}

// The register's lookup by period and the one any engine gets by default
// find the same invoices, whatever their year of issue.
TEST_F(MonthIssueTest, AMonthsInvoicesAreFoundByPeriodWhateverTheirYearOfIssue) {
  add(tenant("Alpha", "Mensuelle", "JANUARY"));
  add(tenant("Bravo", "Mensuelle", "JANUARY"));
  ASSERT_TRUE(issue(1, 2028, {2027, 12, 20}).done());
  ASSERT_TRUE(issue(2, 2028, {2028, 1, 20}).done());
  std::vector<JournalEntry> direct, by_default;
  ASSERT_TRUE(shared.read_journal_period(2028, 1, direct).done());
  ASSERT_TRUE(shared.TenantRegister::read_journal_period(2028, 1, by_default).done());
  ASSERT_EQ(direct.size(), 2u);
  ASSERT_EQ(by_default.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(direct[i].number, by_default[i].number);
    EXPECT_EQ(direct[i].period_month, 1);
  }
  EXPECT_EQ(direct[0].number, "2027-0001");
  EXPECT_EQ(query(path, "SELECT count(*) FROM sqlite_master WHERE name='InvoicePeriod'"), (Rows{{"1"}}));
}
