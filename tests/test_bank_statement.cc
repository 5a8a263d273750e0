#include "bank/camt_statement.h"
#include "bank/csv_statement.h"

#include <gtest/gtest.h>

namespace {

// A statement as the two versions write it: .08 puts the debtor's name
// under Pty and may give the booking date as a DtTm.
std::string camt(const std::string& version, const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001." + version + "\">\n"
         "<BkToCstmrStmt><GrpHdr><MsgId>M1</MsgId></GrpHdr>\n"
         "<Stmt><Id>S1</Id><Acct><Id><IBAN>FR7630006000011234567890189</IBAN></Id></Acct>\n" +
         entries + "</Stmt></BkToCstmrStmt></Document>\n";
}

std::string entry(const std::string& version, const std::string& amount, const std::string& direction,
                  const std::string& reference, const std::string& text, const std::string& debtor) {
  const bool v8 = version == "08";
  return "<Ntry><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + direction + "</CdtDbtInd>" +
         "<Sts>BOOK</Sts><BookgDt>" + (v8 ? "<DtTm>2027-02-03T09:15:00</DtTm>" : "<Dt>2027-02-03</Dt>") +
         "</BookgDt>" + (reference.empty() ? "" : "<AcctSvcrRef>" + reference + "</AcctSvcrRef>") +
         "<NtryDtls><TxDtls><RltdPties><Dbtr>" + (v8 ? "<Pty><Nm>" + debtor + "</Nm></Pty>" : "<Nm>" + debtor + "</Nm>") +
         "</Dbtr><DbtrAcct><Id><IBAN>FR7610107001011234567890129</IBAN></Id></DbtrAcct></RltdPties>"
         "<RmtInf><Ustrd>" + text + "</Ustrd><Ustrd>loyer</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
}

}  // namespace

TEST(CamtStatement, BothVersionsReadBack) {
  for (const std::string version : {"02", "08"}) {
    SCOPED_TRACE(version);
    const StatementRead read = read_camt_statement(
        camt(version, entry(version, "1250.5", "CRDT", "REF-1", "Facture 2027-0001", "Épicerie Dupont") +
                          entry(version, "12.00", "DBIT", "", "Frais", "Banque")));
    ASSERT_TRUE(read.done()) << read.error;
    ASSERT_EQ(read.lines.size(), 2u);
    const StatementLine& l = read.lines[0];
    EXPECT_EQ(l.account_iban, "FR7630006000011234567890189");
    EXPECT_EQ(l.booking_date, (CalendarDate{2027, 2, 3}));
    EXPECT_EQ(l.amount, 125050);
    EXPECT_TRUE(l.credit);
    EXPECT_EQ(l.bank_reference, "REF-1");
    EXPECT_EQ(l.remittance, "Facture 2027-0001 loyer");
    EXPECT_EQ(l.debtor_name, "Épicerie Dupont");
    EXPECT_EQ(l.debtor_iban, "FR7610107001011234567890129");
    EXPECT_EQ(l.source_line, 5);
    EXPECT_EQ(read.lines[1].amount, 1200);
    EXPECT_FALSE(read.lines[1].credit);
    EXPECT_EQ(read.lines[1].bank_reference, "");
  }
}

TEST(CamtStatement, BadFilesRefusedWholeWithTheLine) {
  const std::string good = entry("02", "10.00", "CRDT", "R1", "x", "y");
  const std::string whole = camt("02", good + good);
  struct Case {
    std::string name, bytes, line;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() - 40), "ligne 6 "},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "ligne 1 "},
      {"other message", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\"/>", "ligne 1 "},
      {"no amount", camt("02", good + "<Ntry><CdtDbtInd>CRDT</CdtDbtInd></Ntry>\n"), "ligne 6 "},
      {"dollars", camt("02", good + "<Ntry>\n<Amt Ccy=\"USD\">1.00</Amt></Ntry>\n"), "ligne 7 "},
      {"negative", camt("02", good + entry("02", "-5.00", "CRDT", "", "", "")), "ligne 6 "},
      {"no direction", camt("02", good + entry("02", "5.00", "", "", "", "")), "ligne 6 "},
      {"bad date", camt("02", good + "<Ntry><Amt Ccy=\"EUR\">1</Amt><CdtDbtInd>CRDT</CdtDbtInd>\n"
                                     "<BookgDt><Dt>2027-02-30</Dt></BookgDt></Ntry>\n"), "ligne 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementRead read = read_camt_statement(c.bytes);
    EXPECT_FALSE(read.done());
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.error.rfind(c.line, 0), 0u) << read.error;
  }
}

TEST(CsvStatement, BankFormatsRead) {
  CsvColumns signed_amount;  // date;label;amount;reference
  signed_amount.reference = 3;
  CsvColumns headless = signed_amount;
  headless.header_lines = 0;
  CsvColumns two_columns;  // date;label;debit;credit
  two_columns.amount = -1;
  two_columns.debit = 2;
  two_columns.credit = 3;
  struct Case {
    std::string name, bytes;
    CsvColumns columns;
    CalendarDate date;
    Cents amount;
    bool credit;
    std::string label, reference;
  } cases[] = {
      {"BOM, CRLF, comma", "\xEF\xBB\xBF" "03/02/2027;VIR DUPONT;1 250,50;AB1\r\n\r\n", headless, {2027, 2, 3}, 125050, true, "VIR DUPONT", "AB1"},
      {"iso date, dot", "h\n2027-02-03;VIR;1250.5;\n", signed_amount, {2027, 2, 3}, 125050, true, "VIR", ""},
      {"no-break space, debit", "h\n03/02/2027;PRLV;-1\xC2\xA0" "000,00;\n", signed_amount, {2027, 2, 3}, 100000,
       false, "PRLV", ""},
      {"quoted separator", "h\n03/02/2027;\"VIR \"\"A;B\"\"\";12,00;\n", signed_amount, {2027, 2, 3}, 1200, true,
       "VIR \"A;B\"", ""},
      {"Latin-1", "h\n03/02/2027;SOCI\xC9T\xC9;12,00;\n", signed_amount, {2027, 2, 3}, 1200, true, "SOCIÉTÉ", ""},
      {"debit column", "h\n03/02/2027;FRAIS;12,00;\n", two_columns, {2027, 2, 3}, 1200, false, "FRAIS", ""},
      {"credit column", "h\n03/02/2027;VIR;;12,00\n", two_columns, {2027, 2, 3}, 1200, true, "VIR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementRead read = read_csv_statement(c.bytes, c.columns);
    ASSERT_TRUE(read.done()) << read.error;
    ASSERT_EQ(read.lines.size(), 1u);
    const StatementLine& l = read.lines[0];
    EXPECT_EQ(l.booking_date, c.date);
    EXPECT_EQ(l.amount, c.amount);
    EXPECT_EQ(l.credit, c.credit);
    EXPECT_EQ(l.remittance, c.label);
    EXPECT_EQ(l.bank_reference, c.reference);
    EXPECT_EQ(l.source_line, c.columns.header_lines + 1);
  }
}

TEST(CsvStatement, BadLinesRefusedWholeWithTheLine) {
  const std::string head = "Date;Libellé;Montant\r\n01/02/2027;A;1,00\r\n";
  struct Case {
    std::string name, bytes, start;
  } cases[] = {
      {"bad date", head + "31/02/2027;B;1,00\r\n", "ligne 3 : date"},
      {"bad amount", head + "01/02/2027;B;1,005\r\n", "ligne 3 : montant"},
      {"zero", head + "01/02/2027;B;0,00\r\n", "ligne 3 : montant"},
      {"missing amount", head + "01/02/2027;B\r\n", "ligne 3 : montant"},
      {"open quote", head + "01/02/2027;\"B;1,00\r\n", "ligne 3 : guillemet"},
      {"binary", head + std::string("\0\x01", 2), "ce fichier n'est pas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementRead read = read_csv_statement(c.bytes, CsvColumns{});
    EXPECT_FALSE(read.done());
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.error.rfind(c.start, 0), 0u) << read.error;
  }
}
