// A statement imported through the desk on a real register: another
// account's refused, and the same file twice records nothing the second
// time and says so; through the book the program keeps, what a desk
// reading the accounts afresh proposes.
#include "bank/statement_desk.h"
#include "invoices/amount.h"
#include "invoices/month_invoices.h"
#include "payments/account_records.h"
#include "support/invoice_samples.h"
#include "support/glib_capture.h"
#include "support/register_engines.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// The credit stands first and the bank charge second, and the test below addresses them by that
// position, 0 and 1. A signed amount tells them apart: 1 200,00 comes in, -8,50 goes out.
const char* const kStatement =
    "Date;Libellé;Montant;Référence\n"
    "05/03/2027;VIR LOYER MARS;1 200,00;B1\n"
    "06/03/2027;FRAIS TENUE COMPTE;-8,50;B2\n";

// Counts the payments the register holds. The reversals are read because the call fills both
// lists, then dropped. EXPECT is used since gtest's ASSERT macros cannot stand in a function that
// returns a value, so a failed read marks the test and a count still comes back.
std::size_t payments(TenantRegister& reg) {
  std::vector<Payment> read;
  std::vector<PaymentReversal> reversals;
  EXPECT_TRUE(reg.read_payments(read, reversals).done());
  return read.size();
}

}  // namespace

TEST(StatementDesk, TheSameFileTwiceRecordsNothingTheSecondTime) {
  GlibCapture quiet;
  SqliteEngine engine;
  std::unique_ptr<TenantRegister> reg = engine.open();
  TempDir dir;
  const std::string path = dir.file("releve.csv");
  write_file(path, kStatement);
  CsvColumns columns;
  // Columns count from zero, so 3 is the fourth, Référence. The others keep their defaults, which
  // fit Date;Libellé;Montant.
  columns.reference = 3;

  CustomerDataCustomer alpha = sample_tenant("Alpha Café");
  // This code is what assign takes below to name the tenant.
  alpha.AccountingCoding = "411ALPHA";
  ASSERT_TRUE(reg->add_tenant(alpha).done());

  StatementDesk desk(*reg);
  std::string error;
  ASSERT_TRUE(desk.load(path, 1, columns, error)) << error;
  ASSERT_EQ(desk.proposals().size(), 2u);
  // No invoice was issued in this register, so the credit finds nothing to match and waits for a
  // tenant.
  EXPECT_EQ(desk.proposals()[0].status, MatchStatus::unmatched);
  EXPECT_EQ(desk.proposals()[1].status, MatchStatus::debit);
  desk.assign(0, "411ALPHA");
  desk.assign(1, "411ALPHA");  // a debit is never anyone's payment
  int recorded = 0;
  // One tick per proposal, in the order of proposals(). Both are ticked, yet the count is 1: it
  // tells payments recorded, and the debit makes none.
  const RegisterResult first = desk.confirm({true, true}, recorded);
  ASSERT_TRUE(first.done()) << first.reason;
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(payments(*reg), 1u);

  // A second desk on the same register: what it knows of the first import can only come from what
  // was stored, not from the first desk's memory.
  StatementDesk again(*reg);
  ASSERT_TRUE(again.load(path, 1, columns, error)) << error;
  ASSERT_EQ(again.proposals().size(), 2u);
  // The debit is known again too, though no payment was made of it: confirm stored its line as
  // well.
  for (const LineProposal& p : again.proposals()) EXPECT_EQ(p.status, MatchStatus::already_imported);
  // recorded still holds 1 from the first import, so the zero checked below shows that a refused
  // confirm sets the count as well.
  const RegisterResult second = again.confirm({true, true}, recorded);
  EXPECT_EQ(second.outcome, RegisterOutcome::refused);
  EXPECT_EQ(second.reason, "aucune ligne nouvelle à enregistrer dans ce relevé");
  EXPECT_EQ(recorded, 0);
  EXPECT_EQ(payments(*reg), 1u);
}

TEST(StatementDesk, AnotherAccountsStatementIsRefused) {
  GlibCapture quiet;
  SqliteEngine engine;
  std::unique_ptr<TenantRegister> reg = engine.open();
  CompanyFields shown;
  bool exists = false;
  ASSERT_TRUE(reg->read_company(shown, exists).done());
  // write_company takes the fields as they were read, then the edited ones; here they differ by
  // the IBAN alone.
  CompanyFields edited = shown;
  edited["account1_iban"] = "FR7630006000011234567890189";
  ASSERT_TRUE(reg->write_company(shown, edited).done());
  TempDir dir;
  const std::string path = dir.file("releve.xml");
  // The entry is an ordinary credit of 10.00 EUR booked on a valid day. What sets the file apart
  // is the IBAN in its Acct element, which is not the one just written for account 1.
  write_file(path,
             "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><BkToCstmrStmt><Stmt>"
             "<Acct><Id><IBAN>FR7610107001011234567890129</IBAN></Id></Acct>"
             "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2027-03-05</Dt></BookgDt>"
             "</Ntry></Stmt></BkToCstmrStmt></Document>");
  StatementDesk desk(*reg);
  std::string error;
  EXPECT_FALSE(desk.load(path, 1, CsvColumns{}, error));
  // The message must quote the IBAN found in the file, so that the user can tell which account the
  // statement belongs to.
  EXPECT_NE(error.find("FR7610107001011234567890129"), std::string::npos) << error;
  EXPECT_TRUE(desk.proposals().empty());
}

TEST(StatementDesk, AnAccountsCsvLayoutIsKeptOnceReadAndFoundByAnyDesk) {
  GlibCapture quiet;
  SqliteEngine engine;
  std::unique_ptr<TenantRegister> reg = engine.open();
  // Two registers opened from one engine share their data: what a desk keeps through the first is
  // looked up through the second.
  std::unique_ptr<TenantRegister> other = engine.open();
  TempDir dir;
  const std::string path = dir.file("releve.csv");
  // A bank that exports debit and credit apart, dates first after a
  // reference, under two lines of heading.
  write_file(path, "Compte 2\nRéf,Date,Débit,Crédit,Libellé\nB1,2027.03.05,,\"1 200,00\",VIR LOYER\n");
  CsvColumns layout;
  // With a comma as separator, the amount 1 200,00 has to be quoted in the file, or its decimals
  // would be read as the next column.
  layout.separator = ',';
  // Two heading lines make the third line of the file the first one of data, hence the "ligne 3"
  // in the error below.
  layout.header_lines = 2;
  layout.reference = 0;
  layout.date = 1;
  // -1 stands for no such column: the amount comes from the debit and credit columns instead of a
  // single signed one.
  layout.amount = -1;
  layout.debit = 2;
  layout.credit = 3;
  layout.label = 4;
  // Copied before layout gets its own date format, so the two differ by that field alone and are
  // refused for different reasons.
  CsvColumns wrong_format = layout;
  wrong_format.date_format = "JJ/MM/AAAA";
  layout.date_format = "AAAA.MM.JJ";  // not a format offered: refused
  StatementDesk desk(*reg);
  std::string error;
  EXPECT_FALSE(desk.load(path, 2, layout, error));
  EXPECT_FALSE(desk.load(path, 2, wrong_format, error));
  EXPECT_EQ(error, "ligne 3 : date illisible « 2027.03.05 » (attendue JJ/MM/AAAA)");
  EXPECT_EQ(StatementDesk(*other).columns_for(2), CsvColumns{});  // nothing kept from a refusal
  layout.date_format = "";
  // The same statement with its date written day first; it replaces the file at the same path, and
  // the columns stay as they were.
  write_file(path, "Compte 2\nRéf,Date,Débit,Crédit,Libellé\nB1,05/03/2027,,\"1 200,00\",VIR LOYER\n");
  ASSERT_TRUE(desk.load(path, 2, layout, error)) << error;
  EXPECT_EQ(desk.notice(), "");
  ASSERT_EQ(desk.proposals().size(), 1u);
  // Amounts are whole cents: "1 200,00" in the credit column becomes 120000.
  EXPECT_EQ(desk.proposals()[0].line.amount, 120000);
  EXPECT_EQ(desk.proposals()[0].line.bank_reference, "B1");
  // This desk has read no file, so the layout it finds for account 2 was stored by the other one.
  // Account 1 still has the defaults: a layout belongs to one account.
  StatementDesk elsewhere(*other);
  EXPECT_EQ(elsewhere.columns_for(2), layout);
  EXPECT_EQ(elsewhere.columns_for(1), CsvColumns{});
}

TEST(StatementDesk, TheUserChoosesTheTenantAndTheInvoiceOfACredit) {
  GlibCapture quiet;
  SqliteEngine engine;
  std::unique_ptr<TenantRegister> reg = engine.open();
  ASSERT_TRUE(reg->write_company({}, sample_company().to_fields()).done());
  for (const char* code : {"ALPHA", "BETA"}) {
    CustomerDataCustomer tenant = sample_tenant(std::string("Société ") + code);
    tenant.AccountingCoding = code;
    ASSERT_TRUE(reg->add_tenant(tenant).done());
  }
  CustomerDataCustomer without_code = sample_tenant("Sans Code");
  without_code.AccountingCoding = "";
  ASSERT_TRUE(reg->add_tenant(without_code).done());
  // April 2026 is invoiced before the statement is read; the invoice numbers taken below go into
  // the file and into the steps.
  ASSERT_TRUE(issue_month_invoices(*reg, 4, 2026, CalendarDate{2026, 3, 25}).done());
  std::optional<AccountBook> book;
  ASSERT_TRUE(read_account_book(*reg, book).done());
  const std::string alpha = book->account("ALPHA").state().invoices.at(0).number;
  const std::string beta = book->account("BETA").state().invoices.at(0).number;

  TempDir dir;
  const std::string path = dir.file("releve.csv");
  write_file(path, "Date;Libellé;Montant\n05/04/2026;VIR " + alpha + ";100,00\n06/04/2026;VIR INCONNU;99,00\n"
                   "07/04/2026;FRAIS;-8,50\n");
  StatementDesk desk(*reg);
  std::string error;
  ASSERT_TRUE(desk.load(path, 1, CsvColumns{}, error)) << error;
  ASSERT_EQ(desk.tenants().size(), 2u);  // the tenant without a code cannot pay
  EXPECT_EQ(desk.tenants()[0].code, "ALPHA");
  EXPECT_EQ(desk.tenants()[1].company, "Société BETA");
  ASSERT_EQ(desk.proposals()[0].status, MatchStatus::matched);

  enum class Act { assign, invoice };
  struct Step {
    const char* name;
    Act act;
    std::size_t line;
    std::string value;
    bool done;
    std::string tenant, invoice;
    MatchStatus status;
  } steps[] = {
      {"another tenant", Act::assign, 1, "BETA", true, "BETA", "", MatchStatus::to_confirm},
      {"its invoice", Act::invoice, 1, beta, true, "BETA", beta, MatchStatus::to_confirm},
      {"another tenant's invoice", Act::invoice, 1, alpha, false, "BETA", beta, MatchStatus::to_confirm},
      {"no such tenant", Act::assign, 1, "GAMMA", false, "BETA", beta, MatchStatus::to_confirm},
      {"a debit's tenant", Act::assign, 2, "BETA", false, "", "", MatchStatus::debit},
      {"the proposal's tenant left", Act::assign, 0, "", true, "", "", MatchStatus::unmatched},
      {"an invoice without a tenant", Act::invoice, 0, alpha, false, "", "", MatchStatus::unmatched},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Both calls return whether the choice was taken, so one comparison serves either act.
    EXPECT_EQ(step.act == Act::assign ? desk.assign(step.line, step.value) : desk.choose_invoice(step.line, step.value),
              step.done);
    // Looked up again after the call, so that the checks see the line as the desk now holds it.
    const LineProposal& p = desk.proposals()[step.line];
    EXPECT_EQ(p.tenant_code, step.tenant);
    EXPECT_EQ(p.invoice_number, step.invoice);
    EXPECT_EQ(p.status, step.status);
  }
  int recorded = 0;
  ASSERT_TRUE(desk.confirm({true, true, true}, recorded).done());
  EXPECT_EQ(recorded, 1);
  // The book was filled before the confirm, so it is read again to see the payments.
  ASSERT_TRUE(read_account_book(*reg, book).done());
  EXPECT_TRUE(book->account("ALPHA").payments().empty());
  // The credit left without a tenant was not imported: it may be still.
  EXPECT_EQ(desk.proposals()[0].status, MatchStatus::unmatched);
  // The desk brings its own proposals up to date after a confirm; the file is not loaded a second
  // time.
  EXPECT_EQ(desk.proposals()[1].status, MatchStatus::already_imported);
  EXPECT_EQ(desk.proposals()[2].status, MatchStatus::already_imported);
  ASSERT_TRUE(desk.assign(0, "ALPHA"));
  ASSERT_TRUE(desk.confirm({true, true, true}, recorded).done());
  EXPECT_EQ(recorded, 1);
  ASSERT_TRUE(read_account_book(*reg, book).done());
  ASSERT_EQ(book->account("ALPHA").payments().size(), 1u);
  EXPECT_EQ(book->account("ALPHA").payments()[0].amount, 10000);
  ASSERT_EQ(book->account("BETA").payments().size(), 1u);
  EXPECT_EQ(book->account("BETA").payments()[0].amount, 9900);
  // The invoice the user picked is stored with the payment, not just shown in the proposal.
  EXPECT_EQ(book->account("BETA").payments()[0].chosen_invoice, beta);
}

namespace {

// Gives the typed tests the engine's name in gtest's output, where the default is the index of the
// type in the list.
struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

// gtest builds a new fixture for each test, so every run starts from an engine of its own.
template <typename Engine>
class KeptBookDesk : public testing::Test {
 protected:
  Engine engine;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(KeptBookDesk, Engines, EngineNames);

// Joins status, tenant, invoice and reason into one string, so that two proposals are compared in
// a single check and a failure prints both in full.
std::string shown(const LineProposal& p) {
  return std::string(match_status_label(p.status)) + "|" + p.tenant_code + "|" + p.invoice_number + "|" + p.reason;
}

}  // namespace

// Another desk issues, is paid and imports a line; nothing of it is
// announced yet when this desk reads a statement through the book it
// keeps: the proposal is the one a desk reading the accounts afresh makes.
TYPED_TEST(KeptBookDesk, ThroughTheKeptBookItProposesWhatAFreshReadProposes) {
  GlibCapture quiet;
  // this-> is required: the fixture is a template base here, and a bare engine would not be looked
  // up in it.
  std::unique_ptr<TenantRegister> own = this->engine.open();
  std::unique_ptr<TenantRegister> other = this->engine.open();
  ASSERT_TRUE(own->write_company({}, sample_company().to_fields()).done());
  // The rents differ so that an amount points to one tenant: 1 000 a month before tax for ALPHA, 1
  // 500 for BETA.
  for (const auto& [code, rent] : {std::pair<const char*, const char*>{"ALPHA", "12 000,00"}, {"BETA", "18 000,00"}}) {
    CustomerDataCustomer tenant = sample_tenant(std::string("Société ") + code);
    tenant.AccountingCoding = code;
    tenant.RentPeriodicity = "Mensuelle";
    tenant.AnnualRentPreTax = rent;
    ASSERT_TRUE(own->add_tenant(tenant).done());
  }
  ASSERT_TRUE(issue_month_invoices(*own, 4, 2026, CalendarDate{2026, 3, 25}).done());
  KeptAccountBook kept;
  // The order matters: the book needs its register before it can be updated, and it is ready once
  // update_now has succeeded. At this point it knows April's invoices and no payment.
  kept.set_register(*own);
  own->watch();
  ASSERT_TRUE(kept.update_now().done());
  ASSERT_TRUE(kept.ready());

  // May is issued through the other register after the kept book was brought up to date, so that
  // book does not hold it yet.
  ASSERT_TRUE(issue_month_invoices(*other, 5, 2026, CalendarDate{2026, 4, 25}).done());
  std::optional<AccountBook> now;
  ASSERT_TRUE(read_account_book(*other, now).done());
  const InvoiceBalance alpha_april = now->account("ALPHA").state().invoices.at(0);
  const InvoiceBalance alpha_may = now->account("ALPHA").state().invoices.at(1);
  const InvoiceBalance beta_may = now->account("BETA").state().invoices.at(1);
  // Confirms that position 1 is May's invoice, which the expectations below rely on.
  ASSERT_EQ(alpha_may.due_date, (CalendarDate{2026, 5, 1}));
  // Pays ALPHA's April invoice in full. It is recorded directly, not from a statement, so line B2
  // with the same date and amount does not count as already imported.
  Payment paid;
  paid.tenant_code = "ALPHA";
  paid.date = CalendarDate{2026, 4, 2};
  paid.amount = alpha_april.amount;
  paid.chosen_invoice = alpha_april.number;
  ASSERT_TRUE(other->record_payment(paid).done());

  TempDir dir;
  const std::string path = dir.file("releve.csv");
  // B1 names its invoice and has its exact amount. B2 names none: its amount is ALPHA's rent,
  // equal for April and May, so which invoice it fits depends on knowing that April is paid.
  write_file(path, "Date;Libellé;Montant;Référence\n"
                   "05/05/2026;VIR " + beta_may.number + ";" + format_amount_plain(beta_may.amount) + ";B1\n"
                   "02/04/2026;VIR LOYER;" + format_amount_plain(alpha_april.amount) + ";B2\n"
                   "06/05/2026;FRAIS;-8,50;B3\n");
  CsvColumns columns;
  columns.reference = 3;
  std::string error;
  StatementDesk elsewhere(*other);
  ASSERT_TRUE(elsewhere.load(path, 1, columns, error)) << error;
  int recorded = 0;
  ASSERT_TRUE(elsewhere.confirm({false, false, false}, recorded).done());  // the charge alone

  // Both desks stand on the same register; this one reads the accounts through the kept book. It
  // loads first, so the fresh read after it cannot have helped.
  StatementDesk through_book(*own, kept);
  ASSERT_TRUE(through_book.load(path, 1, columns, error)) << error;
  StatementDesk afresh(*own);
  ASSERT_TRUE(afresh.load(path, 1, columns, error)) << error;
  ASSERT_EQ(through_book.proposals().size(), 3u);
  ASSERT_EQ(afresh.proposals().size(), 3u);
  const struct {
    MatchStatus status;
    std::string tenant, invoice;
  } expected[] = {
      {MatchStatus::matched, "BETA", beta_may.number},
      // April paid: May is the only open invoice of the amount.
      {MatchStatus::to_confirm, "ALPHA", alpha_may.number},
      {MatchStatus::already_imported, "", ""},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const LineProposal& p = through_book.proposals()[i];
    EXPECT_EQ(p.status, expected[i].status);
    EXPECT_EQ(p.tenant_code, expected[i].tenant);
    EXPECT_EQ(p.invoice_number, expected[i].invoice);
    // Compares the reason as well, which the expected table leaves out.
    EXPECT_EQ(shown(p), shown(afresh.proposals()[i]));
  }
  // The list of open invoices must be current too: two were issued to ALPHA and April's is paid.
  EXPECT_EQ(through_book.open_invoices("ALPHA").size(), 1u);
  EXPECT_EQ(through_book.tenants().size(), 2u);
}
