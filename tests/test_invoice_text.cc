#include "invoices/invoice_text.h"
#include "invoices/journal_csv.h"
#include "support/invoice_samples.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(InvoiceText, RoundTripsExactly) {
  std::vector<Invoice> invoices = {sample_invoice(""), sample_invoice("2027-0001"), long_texts_invoice()};
  Invoice odd = sample_invoice("2027-0002");
  odd.tenant.company = "  leading and trailing spaces  ";
  odd.tenant.address = "line one\nline two\ttab \\ backslash ; semicolon = equals # hash [group]";
  odd.tenant.contact = "";
  odd.property_address = "日本語 ✓ «»";
  odd.lines.push_back(InvoiceLine{"Régularisation", -1250, -250});
  odd.mentions.push_back("");
  invoices.push_back(odd);
  Invoice zero = *make_invoice(sample_tenant(), sample_company("0"), 4, 2027, CalendarDate{2027, 3, 25}).invoice;
  invoices.push_back(zero);
  for (const Invoice& invoice : invoices) {
    Invoice unnumbered = invoice;
    unnumbered.number.reset();
    const std::string text = invoice_to_text(unnumbered);
    Invoice read;
    std::string error;
    ASSERT_TRUE(invoice_from_text(text, read, error)) << error << "\n" << text;
    EXPECT_EQ(read, unnumbered);
    EXPECT_EQ(invoice_to_text(read), text);  // and the text is stable
  }
}

TEST(InvoiceText, TheJournalEntryAndTheReprint) {
  const Invoice invoice = sample_invoice("2027-0042");
  const JournalEntry entry = journal_request(invoice);
  EXPECT_EQ(entry.number, "2027-0042");
  EXPECT_EQ(entry.year, 2027);
  EXPECT_EQ(entry.sequence, 42);
  EXPECT_EQ(entry.issue_date, "2027-03-25");
  EXPECT_EQ(entry.tenant_key, "411ALPHA");
  EXPECT_EQ(entry.period_year, 2027);
  EXPECT_EQ(entry.period_month, 4);
  EXPECT_EQ(entry.accounting_code, "411ALPHA");
  EXPECT_EQ(entry.company_name, "Alpha Café");
  EXPECT_EQ(entry.period_text, "du 01/04/2027 au 30/06/2027");
  EXPECT_EQ(entry.pre_tax_cents, 375000 + 30000);
  EXPECT_EQ(entry.vat_cents, 81000);
  EXPECT_EQ(entry.with_tax_cents, 486000);
  EXPECT_EQ(entry.content.find("2027-0042"), std::string::npos);  // the register keeps the number

  Invoice reprint;
  std::string error;
  ASSERT_TRUE(invoice_from_journal(entry, reprint, error)) << error;
  EXPECT_EQ(reprint, invoice);

  // A draft's request has no number; the register gives it.
  const JournalEntry request = journal_request(sample_invoice(""));
  EXPECT_EQ(request.number, "");
  EXPECT_EQ(request.year, 0);
  EXPECT_EQ(request.content, entry.content);
  EXPECT_FALSE(invoice_from_journal(request, reprint, error));
}

// The journal's text of an invoice issued before the landlord's capital,
// RCS, payment term and VAT on debits were kept: read as it was, those
// left empty.
TEST(InvoiceText, AnInvoiceWrittenBeforeTheLandlordsNewMentionsReadsAsItWas) {
  Invoice invoice = sample_invoice("");
  invoice.landlord.legal_form = "";
  invoice.landlord.share_capital = "";
  invoice.landlord.rcs = "";
  invoice.payment_term_days = 0;
  invoice.vat_on_debits = false;
  std::string text = invoice_to_text(invoice);
  for (const char* key : {"landlord_legal_form=", "landlord_share_capital=", "landlord_rcs=",
                          "payment_term_days=", "vat_on_debits="}) {
    const std::size_t at = text.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << key;
    text.erase(at + 1, text.find('\n', at + 1) - at);
  }
  Invoice read;
  std::string error;
  ASSERT_TRUE(invoice_from_text(text, read, error)) << error << "\n" << text;
  EXPECT_EQ(read, invoice);
}

TEST(InvoiceText, RefusesWhatItDidNotWrite) {
  Invoice invoice;
  std::string error;
  const std::string good = invoice_to_text(sample_invoice(""));
  const std::pair<std::string, const char*> cases[] = {
      {"", "format"},
      {"not a key file", "contenu"},
      {"[Facture]\nformat=3\n", "format 3 inconnu"},
      {good.substr(0, good.find("landlord_name")), "landlord_name"},
      {std::string(good).replace(good.find("issue_date=2027-03-25"), 21, "issue_date=2027-02-30"),
       "issue_date n'est pas une date"},
      {std::string(good).replace(good.find("pre_tax="), 8, "pre_tax=x"), "pre_tax"},
      {std::string(good).replace(good.find("lines=2"), 7, "lines=100000"), "nombre de lignes 100000"},
  };
  for (const auto& [text, reason] : cases) {
    EXPECT_FALSE(invoice_from_text(text, invoice, error));
    EXPECT_NE(error.find(reason), std::string::npos) << reason << ": " << error;
  }
}

TEST(JournalCsv, FrenchSpreadsheetsReadIt) {
  JournalEntry a = journal_request(sample_invoice("2027-0001"));
  JournalEntry b = journal_request(sample_invoice("2027-0002"));
  b.company_name = "Dupont; \"Fils\" & Cie\nParis";
  b.accounting_code = "=HYPERLINK(\"x\")";
  b.pre_tax_cents = 1;
  b.vat_cents = 0;
  b.with_tax_cents = 123456789;
  const std::string csv = journal_csv({a, b});
  EXPECT_EQ(csv,
            "\xef\xbb\xbf"
            "Numéro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC\r\n"
            "2027-0001;25/03/2027;411ALPHA;Alpha Café;du 01/04/2027 au 30/06/2027;4050,00;810,00;4860,00\r\n"
            "2027-0002;25/03/2027;\"'=HYPERLINK(\"\"x\"\")\";\"Dupont; \"\"Fils\"\" & Cie\nParis\";"
            "du 01/04/2027 au 30/06/2027;0,01;0,00;1234567,89\r\n");
  EXPECT_EQ(journal_csv({}), "\xef\xbb\xbfNuméro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC\r\n");
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("a;b"), "\"a;b\"");
  EXPECT_EQ(csv_field("-5"), "'-5");
  EXPECT_EQ(csv_field("@x"), "'@x");
  EXPECT_EQ(csv_field("l\r\n"), "\"l\r\n\"");
}

TEST(JournalCsv, WrittenWholeOrNotAtAll) {
  TempDir dir;
  const std::vector<JournalEntry> entries = {journal_request(sample_invoice("2027-0001"))};
  std::string error;
  ASSERT_TRUE(write_journal_csv(dir.file("Journal-2027.csv"), entries, error)) << error;
  EXPECT_EQ(read_file(dir.file("Journal-2027.csv")), journal_csv(entries));
  EXPECT_FALSE(write_journal_csv(dir.file("none/Journal-2027.csv"), entries, error));
  EXPECT_EQ(error.rfind("Le journal « ", 0), 0u) << error;
  EXPECT_NE(error.find("dossier introuvable"), std::string::npos) << error;
}
