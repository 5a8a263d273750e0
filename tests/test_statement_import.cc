/*
 * Checks the work between a bank's file and the register without opening a register: a file is
 * read into lines, the lines are compared with the account they are meant for, and ticked
 * proposals become imports with or without a payment. IBANs of earlier imports are also turned
 * into a guide to who pays. Proposals and lines are built by hand, while the reading test writes
 * real files to a temporary directory, so the tests share no state and run in any order.
 */
#include "bank/statement_import.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds a line of 42,00 with the parts that decide its fate left to the caller. The key joins
// status, code and reference, which keeps the proposals of the table below distinct. The IBAN is
// in lower case with a space so that the import has to normalise it.
LineProposal proposal(MatchStatus status, bool credit, const std::string& code, const std::string& invoice,
                      const std::string& reference) {
  LineProposal p;
  p.status = status;
  p.key = "K" + std::to_string(static_cast<int>(status)) + code + reference;
  p.line.booking_date = {2027, 3, 5};
  p.line.amount = 4200;
  p.line.credit = credit;
  p.line.remittance = "VIR LOYER";
  p.line.bank_reference = reference;
  p.line.debtor_iban = "fr76 1010";
  p.tenant_code = code;
  p.invoice_number = invoice;
  return p;
}

}  // namespace

TEST(StatementImport, ConfirmedCreditsBecomePaymentsAndDebitsAreKeptApart) {
  const std::vector<LineProposal> proposals = {
      proposal(MatchStatus::matched, true, "A", "2027-0001", "R1"),      // confirmed
      proposal(MatchStatus::to_confirm, true, "B", "", ""),              // confirmed, no reference
      proposal(MatchStatus::to_confirm, true, "C", "2027-0003", "R3"),   // left
      proposal(MatchStatus::unmatched, true, "", "", "R4"),              // confirmed without a tenant
      proposal(MatchStatus::debit, false, "", "", "R5"),                 // a debit, whatever is ticked
      proposal(MatchStatus::already_imported, true, "A", "", "R6"),      // confirmed but known
  };
  // Tick i belongs to proposal i, and 2 is the account. Of the six, the first two and the debit
  // survive: the others are unticked, without a tenant or already known.
  const std::vector<StatementImport> imports = imports_of(proposals, {true, true, false, true, true, true}, 2);
  ASSERT_EQ(imports.size(), 3u);
  struct Want {
    // The second import expects the label VIR LOYER as its reference, because its line has no bank
    // reference to give.
    std::string key, tenant, invoice, reference;
    bool paid;
  } wants[] = {{proposals[0].key, "A", "2027-0001", "R1", true},
               {proposals[1].key, "B", "", "VIR LOYER", true},
               {proposals[4].key, "", "", "", false}};
  for (std::size_t i = 0; i < imports.size(); ++i) {
    SCOPED_TRACE(i);
    const StatementImport& got = imports[i];
    EXPECT_EQ(got.line.key, wants[i].key);
    EXPECT_EQ(got.line.account, 2);
    EXPECT_EQ(got.line.debtor_iban, "FR761010");
    EXPECT_EQ(got.line.tenant_code, wants[i].tenant);
    // A debit is imported as a line without a payment, so the loop stops here for it; reading the
    // payment's fields would be undefined.
    ASSERT_EQ(got.payment.has_value(), wants[i].paid);
    if (!got.payment) continue;
    EXPECT_EQ(got.payment->tenant_code, wants[i].tenant);
    EXPECT_EQ(got.payment->amount, 4200);
    EXPECT_EQ(got.payment->date, (CalendarDate{2027, 3, 5}));
    EXPECT_EQ(got.payment->account, 2);
    EXPECT_EQ(got.payment->mode, PaymentMode::transfer);
    EXPECT_EQ(got.payment->chosen_invoice, wants[i].invoice);
    EXPECT_EQ(got.payment->reference, wants[i].reference);
  }
}

TEST(StatementImport, IbansKnownForOneTenantOnly) {
  auto line = [](const std::string& iban, const std::string& code) {
    ImportedLine l;
    l.debtor_iban = iban;
    l.tenant_code = code;
    return l;
  };
  // FR1 and "FR 1" are one IBAN once spaces are dropped, and both say A. FR2 paid for two tenants
  // and so points to neither; a line lacking its tenant or its IBAN teaches nothing.
  EXPECT_EQ(tenant_of_iban({line("FR1", "A"), line("FR 1", "A"), line("FR2", "B"), line("FR2", "C"), line("FR3", ""),
                            line("", "D")}),
            (std::map<std::string, std::string>{{"FR1", "A"}}));
}

TEST(StatementImport, AStatementOfAnotherAccountIsRefused) {
  StatementRead read;
  // The first line names no account. The IBAN is put on the second, so a check that stopped at the
  // first line would miss it.
  read.lines.resize(2);
  read.lines[1].account_iban = "FR76 3000 6000";
  EXPECT_FALSE(other_account(read, "fr7630006000"));
  EXPECT_TRUE(other_account(read, "FR7610107001"));
  // A statement that names its account is refused when the register has no IBAN to compare it
  // with.
  EXPECT_TRUE(other_account(read, ""));
  read.lines[1].account_iban.clear();
  // With neither IBAN nor number in the file there is nothing to compare, so it is accepted.
  EXPECT_FALSE(other_account(read, "FR7610107001"));
  // Without an IBAN, the bank, branch and account numbers inside it.
  read.lines[1].account_number = "3000600001123";
  // Without spaces and the leading FR76, the IBAN reads 3000600001123456, which contains
  // 3000600001123.
  EXPECT_FALSE(other_account(read, "FR76 3000 6000 0112 3456"));
  EXPECT_TRUE(other_account(read, "FR76 1010 7001 0112 3456"));
  EXPECT_TRUE(other_account(read, ""));
}

namespace {

// Printable noise in lines, the same at every run.
std::string noise(std::size_t size) {
  std::string made(size, ' ');
  unsigned state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps by definition, so the fixed seed gives the same sequence
    // everywhere. The higher bits are used because the low ones of such a generator repeat
    // quickly.
    state = state * 1103515245u + 12345u;
    // About one character in 61 ends a line; the rest run from space to '~', codes 32 to 126.
    made[i] = (state >> 16) % 61 == 0 ? '\n' : static_cast<char>(' ' + (state >> 16) % 95);
  }
  return made;
}

// Every third entry, from the first, is a debit, and amounts run from 1.50 to 900.50 before
// starting over. The references differ throughout: entry 1 is a credit of 2.50 with reference R1.
std::string camt_of(int entries) {
  std::string made = "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt>\n";
  for (int i = 0; i < entries; ++i)
    made += "<Ntry><Amt Ccy=\"EUR\">" + std::to_string(1 + i % 900) + ".50</Amt><CdtDbtInd>" +
            (i % 3 ? "CRDT" : "DBIT") + "</CdtDbtInd><BookgDt><Dt>2027-03-05</Dt></BookgDt><AcctSvcrRef>R" +
            std::to_string(i) + "</AcctSvcrRef></Ntry>\n";
  return made + "</Stmt></BkToCstmrStmt></Document>\n";
}

}  // namespace

TEST(StatementImport, TheFileSaysItsFormat) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool done;
    std::string error_start;
    // No extension by default, so the format has to be found in the content. The last case shows
    // that a .QFX name outweighs it.
    const char* file = "releve";
    // Zero means the usual count for a file that is read, one line.
    std::size_t lines = 0;
  } cases[] = {
      {"a CAMT of 10,000 entries", camt_of(10000), true, "", "releve", 10000},
      {"50 MB of noise", noise(50u << 20), false, "ligne 2 : date"},
      {"xml after a BOM", "\xEF\xBB\xBF\n  <Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
                          "<BkToCstmrStmt><Stmt/></BkToCstmrStmt></Document>", false, "le relevé ne contient aucune"},
      {"csv", "Date;Libellé;Montant\n05/03/2027;VIR;12,00\n", true, ""},
      {"header only", "Date;Libellé;Montant\r\n", false, "le relevé ne contient aucune"},
      {"noise", std::string(4096, 'z') + "\n" + std::string(4096, 'y'), false, "ligne 2 : date"},
      {"ofx unnamed", "OFXHEADER:100\r\n\r\n<OFX></OFX>\r\n", false, "le relevé ne contient aucune"},
      {"csv named .QFX", "Date;Libellé;Montant\n05/03/2027;VIR;12,00\n", false, "ligne 1 : ce fichier n'est pas un relevé OFX",
       "releve.QFX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // read. Binary mode keeps \r\n as written.
    std::ofstream(path, std::ios::binary) << c.bytes;
    const StatementRead read = read_statement_file(path, CsvColumns{});
    EXPECT_EQ(read.done(), c.done) << read.error;
    // rfind from position 0 tests for a prefix; an empty error_start fits every message.
    EXPECT_EQ(read.error.rfind(c.error_start, 0), 0u) << read.error;
    if (c.done) {
      EXPECT_EQ(read.lines.size(), c.lines ? c.lines : 1u);
    }
  }
  EXPECT_FALSE(read_statement_file(dir.file("absent"), CsvColumns{}).done());
  // Beyond any bank's statement: refused before it is read.
  const std::string huge = dir.file("enorme.csv");
  std::ofstream(huge, std::ios::binary) << "Date;Libellé;Montant\n";
  // Lengthens the file to one byte past the limit without writing the content.
  std::filesystem::resize_file(huge, kMaxStatementBytes + 1);
  EXPECT_EQ(read_statement_file(huge, CsvColumns{}).error, "le relevé « " + huge + " » est trop volumineux pour un relevé bancaire");
}
