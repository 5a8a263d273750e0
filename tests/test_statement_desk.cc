// A statement imported through the desk on a real register: another
// account's refused, and the same file twice records nothing the second
// time and says so.
#include "bank/statement_desk.h"
#include "support/glib_capture.h"
#include "support/register_engines.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

const char* const kStatement =
    "Date;Libellé;Montant;Référence\n"
    "05/03/2027;VIR LOYER MARS;1 200,00;B1\n"
    "06/03/2027;FRAIS TENUE COMPTE;-8,50;B2\n";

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
  columns.reference = 3;

  StatementDesk desk(*reg);
  std::string error;
  ASSERT_TRUE(desk.load(path, 1, columns, error)) << error;
  ASSERT_EQ(desk.proposals().size(), 2u);
  EXPECT_EQ(desk.proposals()[0].status, MatchStatus::unmatched);
  EXPECT_EQ(desk.proposals()[1].status, MatchStatus::debit);
  desk.assign(0, "411ALPHA");
  desk.assign(1, "411ALPHA");  // a debit is never anyone's payment
  int recorded = 0;
  const RegisterResult first = desk.confirm({true, true}, recorded);
  ASSERT_TRUE(first.done()) << first.reason;
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(payments(*reg), 1u);

  StatementDesk again(*reg);
  ASSERT_TRUE(again.load(path, 1, columns, error)) << error;
  ASSERT_EQ(again.proposals().size(), 2u);
  for (const LineProposal& p : again.proposals()) EXPECT_EQ(p.status, MatchStatus::already_imported);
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
  CompanyFields edited = shown;
  edited["account1_iban"] = "FR7630006000011234567890189";
  ASSERT_TRUE(reg->write_company(shown, edited).done());
  TempDir dir;
  const std::string path = dir.file("releve.xml");
  write_file(path,
             "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><BkToCstmrStmt><Stmt>"
             "<Acct><Id><IBAN>FR7610107001011234567890129</IBAN></Id></Acct>"
             "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2027-03-05</Dt></BookgDt>"
             "</Ntry></Stmt></BkToCstmrStmt></Document>");
  StatementDesk desk(*reg);
  std::string error;
  EXPECT_FALSE(desk.load(path, 1, CsvColumns{}, error));
  EXPECT_NE(error.find("FR7610107001011234567890129"), std::string::npos) << error;
  EXPECT_TRUE(desk.proposals().empty());
}

TEST(StatementDesk, AnAccountsCsvLayoutIsKeptOnceReadAndFoundByAnyDesk) {
  GlibCapture quiet;
  SqliteEngine engine;
  std::unique_ptr<TenantRegister> reg = engine.open();
  std::unique_ptr<TenantRegister> other = engine.open();
  TempDir dir;
  const std::string path = dir.file("releve.csv");
  // A bank that exports debit and credit apart, dates first after a
  // reference, under two lines of heading.
  write_file(path, "Compte 2\nRéf,Date,Débit,Crédit,Libellé\nB1,2027.03.05,,\"1 200,00\",VIR LOYER\n");
  CsvColumns layout;
  layout.separator = ',';
  layout.header_lines = 2;
  layout.reference = 0;
  layout.date = 1;
  layout.amount = -1;
  layout.debit = 2;
  layout.credit = 3;
  layout.label = 4;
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
  write_file(path, "Compte 2\nRéf,Date,Débit,Crédit,Libellé\nB1,05/03/2027,,\"1 200,00\",VIR LOYER\n");
  ASSERT_TRUE(desk.load(path, 2, layout, error)) << error;
  EXPECT_EQ(desk.notice(), "");
  ASSERT_EQ(desk.proposals().size(), 1u);
  EXPECT_EQ(desk.proposals()[0].line.amount, 120000);
  EXPECT_EQ(desk.proposals()[0].line.bank_reference, "B1");
  StatementDesk elsewhere(*other);
  EXPECT_EQ(elsewhere.columns_for(2), layout);
  EXPECT_EQ(elsewhere.columns_for(1), CsvColumns{});
}
