#include "bank/camt_statement.h"
#include "bank/csv_statement.h"
#include "bank/ofx_statement.h"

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
  auto dated = [&](const char* format) {
    CsvColumns c = signed_amount;
    c.date_format = format;
    return c;
  };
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
      {"JJ/MM/AA", "h\n03/02/27;VIR;12,00;\n", dated("JJ/MM/AA"), {2027, 2, 3}, 1200, true, "VIR", ""},
      {"JJ-MM-AAAA", "h\n03-02-2027;VIR;12,00;\n", dated("JJ-MM-AAAA"), {2027, 2, 3}, 1200, true, "VIR", ""},
      {"JJ.MM.AAAA", "h\n03.02.2027;VIR;12,00;\n", dated("JJ.MM.AAAA"), {2027, 2, 3}, 1200, true, "VIR", ""},
      {"AAAAMMJJ", "h\n20270203;VIR;12,00;\n", dated("AAAAMMJJ"), {2027, 2, 3}, 1200, true, "VIR", ""},
      {"AAAA-MM-JJ", "h\n2027-02-03;VIR;12,00;\n", dated("AAAA-MM-JJ"), {2027, 2, 3}, 1200, true, "VIR", ""},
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
      // The format named is the only one read.
      {"another format", "Date;Libellé;Montant\r\n2027-02-03;A;1,00\r\n", "ligne 2 : date illisible « 2027-02-03 » (attendue JJ/MM/AAAA)"},
      {"day out of the month", "Date;Libellé;Montant\r\n30/02/2027;A;1,00\r\n", "ligne 2 : date illisible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CsvColumns columns;
    columns.date_format = "JJ/MM/AAAA";
    const StatementRead read = read_csv_statement(c.bytes, columns);
    EXPECT_FALSE(read.done());
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.error.rfind(c.start, 0), 0u) << read.error;
  }
}

namespace {

// An OFX 1.0.2 statement as SGML, its header naming `charset` ("NONE":
// UTF-8), or 2.1.1 as XML; each transaction a line of its own.
std::string ofx_sgml(const std::string& charset, const std::string& account, const std::string& transactions,
                     const std::string& currency = "EUR") {
  const std::string encoding = charset == "NONE" ? "UTF-8" : "USASCII";
  return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:" + encoding + "\r\nCHARSET:" + charset +
         "\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20270306<LANGUAGE>FRA</SONRS>"
         "</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
         "<STMTRS><CURDEF>" + currency + "<BANKACCTFROM>" + account + "<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n"
         "<BANKTRANLIST><DTSTART>20270301<DTEND>20270331\r\n" + transactions +
         "</BANKTRANLIST><LEDGERBAL><BALAMT>100<DTASOF>20270331</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>"
         "</OFX>\r\n";
}

std::string ofx_xml(const std::string& account, const std::string& transactions) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
         "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
         "<DTSERVER>20270306</DTSERVER><LANGUAGE>FRA</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
         "<STMTRS><CURDEF>EUR</CURDEF><BANKACCTFROM>" + account + "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
         "<BANKTRANLIST><DTSTART>20270301</DTSTART><DTEND>20270331</DTEND>\n" + transactions +
         "</BANKTRANLIST><LEDGERBAL><BALAMT>100</BALAMT><DTASOF>20270331</DTASOF></LEDGERBAL></STMTRS>"
         "</STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

const char* const kFrenchAccount = "<BANKID>30006<BRANCHID>00001<ACCTID>1234567890189";

}  // namespace

TEST(OfxStatement, VersionsAndCharacterSetsReadBack) {
  const std::string sgml_credit =
      "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270305<TRNAMT>1250,50<FITID>F1<NAME>VIR SOCI\xC9T\xC9 G\xC9N\xC9RALE"
      "<MEMO>Facture 2027-0001</STMTTRN>\r\n";
  const std::string sgml_debit = "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20270306120000<TRNAMT>-8.50<FITID>F2<NAME>FRAIS"
                                 "</STMTTRN>\r\n";
  struct Case {
    std::string name, bytes, iban, number, label;
    CalendarDate date;
  } cases[] = {
      {"1.0.2, Windows-1252", ofx_sgml("1252", kFrenchAccount, sgml_credit + sgml_debit), "",
       "30006000011234567890189", "VIR SOCIÉTÉ GÉNÉRALE Facture 2027-0001", {2027, 3, 5}},
      {"1.0.2, Windows-1252 under UTF-8", ofx_sgml("NONE", kFrenchAccount, sgml_credit + sgml_debit), "",
       "30006000011234567890189", "VIR SOCIÉTÉ GÉNÉRALE Facture 2027-0001", {2027, 3, 5}},
      {"1.0.2, UTF-8 under Windows-1252",
       ofx_sgml("1252", kFrenchAccount, "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270305<TRNAMT>1250,50<FITID>F1"
                                        "<NAME>VIR SOCIÉTÉ GÉNÉRALE<MEMO>Facture 2027-0001</STMTTRN>\r\n" +
                                            sgml_debit),
       "", "30006000011234567890189", "VIR SOCIÉTÉ GÉNÉRALE Facture 2027-0001", {2027, 3, 5}},
      // Half past midnight in Paris is still the 5th, though the 4th in UTC.
      {"2.1.1, UTF-8",
       ofx_xml("<BANKID>30006</BANKID><BRANCHID>00001</BRANCHID><ACCTID>FR76 3000 6000 0112 3456 7890 189</ACCTID>",
               "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20270305003000[+1:CET]</DTPOSTED>"
               "<TRNAMT>1250.50</TRNAMT><FITID>F1</FITID><NAME>VIR SOCIÉTÉ GÉNÉRALE</NAME>"
               "<MEMO>Facture 2027-0001</MEMO></STMTTRN>\n"
               "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20270306</DTPOSTED><TRNAMT>-8.50</TRNAMT>"
               "<FITID>F2</FITID><NAME>FRAIS</NAME></STMTTRN>\n"),
       "FR7630006000011234567890189", "", "VIR SOCIÉTÉ GÉNÉRALE Facture 2027-0001", {2027, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementRead read = read_ofx_statement(c.bytes);
    ASSERT_TRUE(read.done()) << read.error;
    ASSERT_EQ(read.lines.size(), 2u);
    const StatementLine& l = read.lines[0];
    EXPECT_EQ(l.account_iban, c.iban);
    EXPECT_EQ(l.account_number, c.number);
    EXPECT_EQ(l.booking_date, c.date);
    EXPECT_EQ(l.amount, 125050);
    EXPECT_TRUE(l.credit);
    EXPECT_EQ(l.bank_reference, "F1");
    EXPECT_EQ(l.remittance, c.label);
    EXPECT_EQ(l.debtor_name, "VIR SOCIÉTÉ GÉNÉRALE");
    EXPECT_EQ(l.source_line, 16 - (c.name[0] == '2' ? 9 : 0));
    EXPECT_EQ(read.lines[1].amount, 850);
    EXPECT_FALSE(read.lines[1].credit);
    EXPECT_EQ(read.lines[1].booking_date, (CalendarDate{2027, 3, 6}));
    EXPECT_EQ(read.lines[1].remittance, "FRAIS");
  }
}

TEST(OfxStatement, BadFilesRefusedWholeSayingWhatIsWrong) {
  const std::string good = "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270305<TRNAMT>10.00<FITID>A<NAME>X</STMTTRN>\r\n";
  const std::string whole = ofx_sgml("1252", kFrenchAccount, good + good + good);
  struct Case {
    std::string name, bytes, start;
  } cases[] = {
      {"truncated", whole.substr(0, whole.find("<TRNAMT>", whole.find("<TRNAMT>") + 1)), "ligne 17 : le relevé OFX est incomplet"},
      {"binary", std::string("OFXHEADER:100\r\n\0\x01\x02", 18), "ligne 1 : ce fichier n'est pas un relevé OFX (fichier binaire)"},
      {"not OFX", "Date;Libellé;Montant\n05/03/2027;VIR;12,00\n", "ligne 1 : ce fichier n'est pas un relevé OFX"},
      {"no amount", ofx_sgml("1252", kFrenchAccount, good + "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270305<FITID>B</STMTTRN>\r\n"),
       "ligne 17 : transaction sans montant"},
      {"zero", ofx_sgml("1252", kFrenchAccount, good + "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270305<TRNAMT>0.00<FITID>B</STMTTRN>\r\n"),
       "ligne 17 : transaction sans montant"},
      {"no date", ofx_sgml("1252", kFrenchAccount, good + "<STMTTRN><TRNTYPE>CREDIT<TRNAMT>1.00<FITID>B</STMTTRN>\r\n"),
       "ligne 17 : transaction sans date"},
      {"dollars", ofx_sgml("1252", kFrenchAccount, good, "USD"), "ligne 1 : relevé tenu dans une autre devise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementRead read = read_ofx_statement(c.bytes);
    EXPECT_FALSE(read.done());
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.error.rfind(c.start, 0), 0u) << read.error;
  }
}
