// SEPA direct debits on every engine: the mandate as the form takes it, the
// month's collections, the pain.008 file against the ISO 20022 schema and
// read back, the invoices marked once, and a returned collection reopening
// its invoice.
#include "bank/collection_desk.h"
#include "bank/sepa_mandate.h"
#include "bank/statement_desk.h"
#include "billing/billing_type.h"
#include "invoices/month_invoices.h"
#include "payments/account_records.h"
#include "payments/kept_account_book.h"
#include "register/postgres_register.h"
#include "register/tenant_details_write.h"
#include "support/glib_capture.h"
#include "support/invoice_samples.h"
#include "support/register_engines.h"
#include "support/temp_dir.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

namespace {

// Follows a SEPA direct debit from the typed mandate to the bank's answer, on SQLite and on
// PostgreSQL. A mandate is normalised, then stored with the tenant; CollectionDesk loads a month's
// unpaid invoices, writes the pain.008 file and records each collection in the register, which
// stops the invoice being collected twice. StatementDesk later reads the bank's camt.053 entry and
// settles the invoice or, on a return, opens it again. The file is checked against the schema and
// then value by value through XPath. A desk must be loaded before it can write, and the invoices
// must be issued before either.
const CalendarDate kToday{2027, 4, 2};

std::string schema() { return std::string(PAIN008_SCHEMA_DIR) + "/pain.008.001.02.xsd"; }

// xmllint's verdict on the file against the schema: empty when valid.
std::string schema_errors(const std::string& path) {
  // xmllint reports on its error stream, so that stream is joined to the one the pipe reads.
  const std::string command = std::string(XMLLINT) + " --noout --schema " + schema() + " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "xmllint";
  std::string output;
  char buffer[4096];
  // Read to the end before pclose, so that a long report cannot leave xmllint blocked on a full
  // pipe.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  // The exit status decides, not the text: xmllint prints a line for a valid file too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : output;
}

// The texts of the nodes `path` names, in document order.
std::vector<std::string> xpath(const std::string& xml, const std::string& path) {
  std::vector<std::string> texts;
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "pain.xml", nullptr, 0);
  // A value no expectation holds, so a broken file shows up as a clear mismatch rather than as an
  // empty list.
  if (!doc) return {"(unreadable)"};
  xmlXPathContext* context = xmlXPathNewContext(doc);
  // XPath 1.0 has no default namespace: names without a prefix would match nothing in this
  // document, so the paths in the tests all carry p.
  xmlXPathRegisterNs(context, BAD_CAST "p", BAD_CAST "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02");
  xmlXPathObject* found = xmlXPathEvalExpression(BAD_CAST path.c_str(), context);
  // A wrong expression or an empty result gives no node set; both end as an empty list.
  for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
    // Works for elements and attributes alike, which the currency check needs. libxml2 returns a
    // copy that must be freed here.
    xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
    texts.emplace_back(reinterpret_cast<const char*>(content));
    xmlFree(content);
  }
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
  return texts;
}

using Texts = std::vector<std::string>;

// Fills the mandate as a user might type it: a French date, an IBAN in groups of four, a BIC in
// small letters. Callers therefore normalise it before storing it. The reference drops the code's
// first three characters, so 411BETA gives RUM-BETA, and a shorter code would make substr throw.
TenantDetails mandate(const std::string& code, const char* scheme, const char* sequence) {
  TenantDetails d;
  d.accounting_code = code;
  d.mandate_reference = "RUM-" + code.substr(3);
  d.mandate_signed = "15/01/2026";
  d.mandate_scheme = scheme;
  d.mandate_sequence = sequence;
  d.debtor_iban = "FR76 3000 4000 0312 3456 7890 143";
  d.debtor_bic = "bnpafrpp";
  return d;
}

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

}  // namespace

TEST(SepaMandate, RefusalsNameTheirFieldAndAGoodMandateIsStoredPlain) {
  const CalendarDate today{2027, 4, 2};
  TenantDetails good = mandate("411BETA", "CORE", "");
  // Normalising rewrites the mandate in place and returns a problem only when it refuses. The
  // sequence is passed empty here, to show that it falls back to FRST.
  ASSERT_EQ(sepa_mandate::normalise(good, today), std::nullopt);
  EXPECT_EQ(good.mandate_signed, "2026-01-15");
  EXPECT_EQ(good.mandate_sequence, "FRST");
  EXPECT_EQ(good.debtor_iban, "FR7630004000031234567890143");
  EXPECT_EQ(good.debtor_bic, "BNPAFRPP");
  // A tenant with no mandate field filled in is accepted: paying by direct debit is optional.
  TenantDetails none;
  EXPECT_EQ(sepa_mandate::normalise(none, today), std::nullopt);

  // Each case spoils a good mandate in one way and names the label the refusal must open with. The
  // reference of 36 characters is one over the limit of 35, and the wrong IBAN has its last two
  // digits swapped. The last case clears everything but the IBAN: one filled field is enough to
  // make the mandate required, and the reference is the first one found missing.
  struct Case {
    const char* name;
    void (*change)(TenantDetails&);
    const char* field;
  } cases[] = {
      {"no reference", [](TenantDetails& d) { d.mandate_reference = " "; }, "« Référence du mandat (RUM) »"},
      {"36 characters", [](TenantDetails& d) { d.mandate_reference = std::string(36, 'A'); },
       "« Référence du mandat (RUM) »"},
      {"an accent", [](TenantDetails& d) { d.mandate_reference = "RUM-É1"; }, "« Référence du mandat (RUM) »"},
      {"a star", [](TenantDetails& d) { d.mandate_reference = "RUM*1"; }, "« Référence du mandat (RUM) »"},
      {"no date", [](TenantDetails& d) { d.mandate_signed = ""; }, "« Date de signature du mandat »"},
      {"no such day", [](TenantDetails& d) { d.mandate_signed = "31/02/2026"; }, "« Date de signature du mandat »"},
      {"signed tomorrow", [](TenantDetails& d) { d.mandate_signed = "03/04/2027"; },
       "« Date de signature du mandat »"},
      {"no scheme", [](TenantDetails& d) { d.mandate_scheme = ""; }, "« Type de prélèvement (CORE ou B2B) »"},
      {"another scheme", [](TenantDetails& d) { d.mandate_scheme = "COR1"; }, "« Type de prélèvement (CORE ou B2B) »"},
      {"another sequence", [](TenantDetails& d) { d.mandate_sequence = "OOFF"; }, "« Séquence du prélèvement »"},
      {"no IBAN", [](TenantDetails& d) { d.debtor_iban = ""; }, "« IBAN du locataire »"},
      {"a wrong IBAN key", [](TenantDetails& d) { d.debtor_iban = "FR7630004000031234567890134"; },
       "« IBAN du locataire »"},
      {"a wrong BIC", [](TenantDetails& d) { d.debtor_bic = "BNPA"; }, "« BIC du locataire »"},
      {"only an IBAN", [](TenantDetails& d) { d = TenantDetails{}; d.debtor_iban = "FR7630004000031234567890143"; },
       "« Référence du mandat (RUM) »"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's damage does not reach the next.
    TenantDetails d = mandate("411BETA", "CORE", "RCUR");
    c.change(d);
    const auto problem = normalise_details(d);
    ASSERT_TRUE(problem);
    // Found at position 0, so the message must begin with the label and not merely mention it.
    EXPECT_EQ(problem->rfind(c.field, 0), 0u) << *problem;
  }
}

// Opens a register with five tenants, each invoiced 1 320,00 € for April and each in a different
// position. Beta has a CORE mandate and owes everything. Gamma has a B2B mandate and has paid
// 320,00 €. Delta has no mandate, Epsilon's has lost its IBAN, and Zeta has paid in full. Only
// Beta and Gamma can therefore be collected, and the tests below count on that.
template <typename Engine>
class DirectDebitDesk : public testing::Test {
 protected:
  void SetUp() override {
    reg = engine.open();
    CompanyRecord company = sample_company();
    // Typed with spaces; the file must carry it without them.
    company.creditor_identifier = "FR72 ZZZ 123456";
    ASSERT_TRUE(reg->write_company({}, company.to_fields()).done());
    // 1 000 € of rent and 100 € of provisions a month, 1 320 € with tax.
    for (const char* name : {"Beta", "Delta", "Epsilon", "Gamma", "Zeta"}) {
      CustomerDataCustomer tenant = sample_tenant(name);
      tenant.AccountingCoding = std::string("411") + name;
      tenant.RentPeriodicity = "Mensuelle";
      tenant.RentReview = billing_labels::months_fr[0];
      tenant.AnnualRentPreTax = "12000";
      ASSERT_TRUE(reg->add_tenant(tenant).done());
    }
    std::vector<TenantRow> rows;
    ASSERT_TRUE(reg->read_tenants(rows).done());
    for (TenantRow& row : rows) {
      const std::string code = row.record.AccountingCoding.value_or("");
      if (code == "411Delta") continue;
      TenantDetails details = mandate(code, code == "411Gamma" ? "B2B" : "CORE", code == "411Gamma" ? "RCUR" : "FRST");
      ASSERT_EQ(normalise_details(details), std::nullopt);
      // The record is passed unchanged on both sides, so only the details are written. The empty
      // optional says that no details were held before.
      const RegisterResult written =
          reg->update_tenant_and_details(row.identity, row.record, row.record, std::nullopt, details);
      ASSERT_TRUE(written.done()) << written.reason;
    }
    // A mandate another program left without its account.
    ASSERT_TRUE(engine.exec_behind("UPDATE TenantDetails SET DebtorIban='' WHERE AccountingCoding='411Epsilon'"));
    ASSERT_TRUE(issue_month_invoices(*reg, 4, 2027, kToday).done());
    std::vector<JournalEntry> april;
    ASSERT_TRUE(reg->read_journal_period(2027, 4, april).done());
    // Invoice numbers are looked up by accounting code, so no test depends on the order in which
    // the tenants were invoiced.
    for (const JournalEntry& entry : april) number[entry.accounting_code] = entry.number;
    ASSERT_EQ(number.size(), 5u);
    // Leaves Gamma with 132000 - 32000 = 100000 cents to collect, and Zeta with nothing. No
    // invoice is named in either payment.
    pay("411Gamma", 32000, "");
    pay("411Zeta", 132000, "");
  }
  std::string pay(const std::string& code, Cents amount, const std::string& invoice) {
    Payment payment;
    payment.tenant_code = code;
    payment.date = kToday;
    payment.amount = amount;
    payment.mode = PaymentMode::direct_debit;
    payment.account = 1;
    payment.chosen_invoice = invoice;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(reg->record_payment(payment).done());
    return payment.id;
  }
  std::vector<DirectDebit> asked() {
    std::vector<DirectDebit> read;
    // Read through a second connection, so the tests see what was stored and not what the first
    // register object may remember.
    EXPECT_TRUE(engine.open()->read_direct_debits(read).done());
    return read;
  }
  // Declared before the register: members are destroyed in reverse order, so the register closes
  // while its engine still exists.
  Engine engine;
  std::unique_ptr<TenantRegister> reg;
  std::map<std::string, std::string> number;
  TempDir dir;
  GlibCapture quiet;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(DirectDebitDesk, Engines, EngineNames);

TYPED_TEST(DirectDebitDesk, TheMonthsFileIsValidAddsUpAndMarksItsInvoicesOnce) {
  CollectionDesk desk(*this->reg);
  std::string error;
  ASSERT_TRUE(desk.load(2027, 4, error)) << error;
  std::vector<std::string> listed, left;
  for (const CollectionItem& item : desk.batch().items) listed.push_back(item.company);
  for (const CollectionLeftOut& out : desk.batch().left_out) left.push_back(out.company + ": " + out.reason);
  EXPECT_EQ(listed, (Texts{"Beta", "Gamma"}));
  // Epsilon and Zeta, each with its reason. Delta, which has no mandate at all, is neither
  // collected nor reported.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NE(left[0].find("Epsilon: mandat incomplet : « IBAN du locataire »"), std::string::npos) << left[0];
  EXPECT_EQ(left[1], "Zeta: rien à prélever : la facture est réglée");

  // The message identifier and the creation time are passed in, so the contents of the file can be
  // foretold.
  const CollectionDesk::Written written =
      desk.write(this->dir.file("prelevements-avril"), "05/04/2027", kToday, "V20270402101500000001",
                 "2027-04-02T10:15:00");
  ASSERT_TRUE(written.done()) << written.refusal;
  EXPECT_EQ(written.path, this->dir.file("prelevements-avril.xml"));
  // The schema only vouches for the structure; the amounts, names and dates are checked one by one
  // below.
  EXPECT_EQ(schema_errors(written.path), "");
  const std::string xml = read_file(written.path);
  const std::string beta = this->number["411Beta"], gamma = this->number["411Gamma"];
  // Beta owes 1 320,00 €, Gamma 1 320,00 - 320,00 = 1 000,00 €.
  const std::string head = "/p:Document/p:CstmrDrctDbtInitn/p:GrpHdr/";
  EXPECT_EQ(xpath(xml, head + "p:MsgId"), (Texts{"V20270402101500000001"}));
  EXPECT_EQ(xpath(xml, head + "p:NbOfTxs"), (Texts{"2"}));
  // The sum of both collections, 1320.00 + 1000.00, written with a point and two decimals.
  EXPECT_EQ(xpath(xml, head + "p:CtrlSum"), (Texts{"2320.00"}));
  const std::string batch = "/p:Document/p:CstmrDrctDbtInitn/p:PmtInf/";
  // The scheme and the sequence belong to the payment block, not to the single collection, so
  // Beta's CORE and FRST and Gamma's B2B and RCUR need a block each. The lists that follow hold
  // one value per block, in that order.
  EXPECT_EQ(xpath(xml, batch + "p:PmtTpInf/p:LclInstrm/p:Cd"), (Texts{"CORE", "B2B"}));
  EXPECT_EQ(xpath(xml, batch + "p:PmtTpInf/p:SeqTp"), (Texts{"FRST", "RCUR"}));
  EXPECT_EQ(xpath(xml, batch + "p:NbOfTxs"), (Texts{"1", "1"}));
  EXPECT_EQ(xpath(xml, batch + "p:CtrlSum"), (Texts{"1320.00", "1000.00"}));
  EXPECT_EQ(xpath(xml, batch + "p:ReqdColltnDt"), (Texts{"2027-04-05", "2027-04-05"}));
  EXPECT_EQ(xpath(xml, batch + "p:CdtrAcct/p:Id/p:IBAN"), (Texts{"FR7630006000011234567890189", "FR7630006000011234567890189"}));
  EXPECT_EQ(xpath(xml, batch + "p:CdtrSchmeId/p:Id/p:PrvtId/p:Othr/p:Id"), (Texts{"FR72ZZZ123456", "FR72ZZZ123456"}));
  const std::string tx = batch + "p:DrctDbtTxInf/";
  // The invoice number travels as the end-to-end reference. The bank sends it back in its
  // statement, and that is how a return finds its invoice.
  EXPECT_EQ(xpath(xml, tx + "p:PmtId/p:EndToEndId"), (Texts{beta, gamma}));
  EXPECT_EQ(xpath(xml, tx + "p:InstdAmt"), (Texts{"1320.00", "1000.00"}));
  EXPECT_EQ(xpath(xml, tx + "p:InstdAmt/@Ccy"), (Texts{"EUR", "EUR"}));
  EXPECT_EQ(xpath(xml, tx + "p:DrctDbtTx/p:MndtRltdInf/p:MndtId"), (Texts{"RUM-Beta", "RUM-Gamma"}));
  EXPECT_EQ(xpath(xml, tx + "p:DrctDbtTx/p:MndtRltdInf/p:DtOfSgntr"), (Texts{"2026-01-15", "2026-01-15"}));
  EXPECT_EQ(xpath(xml, tx + "p:DbtrAcct/p:Id/p:IBAN"), (Texts{"FR7630004000031234567890143", "FR7630004000031234567890143"}));

  std::vector<DirectDebit> kept = this->asked();
  ASSERT_EQ(kept.size(), 2u);
  for (const DirectDebit& d : kept) {
    // Neither collected nor returned yet: the file has only been written.
    EXPECT_FALSE(d.cleared);
    EXPECT_EQ(d.message_id, "V20270402101500000001");
    EXPECT_EQ(d.collection_date, (CalendarDate{2027, 4, 5}));
  }

  // The month's list and the situation tell it.
  MonthInvoices month;
  ASSERT_TRUE(read_month_invoices(*this->reg, 4, 2027, kToday, month).done());
  std::vector<std::string> numbers;
  for (const MonthInvoice& invoice : month.invoices) numbers.push_back(invoice.listed_number());
  for (const std::string& code : {beta, gamma})
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), code + " (prélèvement demandé)"), numbers.end()) << code;
  // Zeta's number stands without the mention, since nothing was asked of it.
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), this->number["411Zeta"]), numbers.end());
  KeptAccountBook book;
  book.set_register(*this->reg);
  ASSERT_TRUE(book.update_now().done());
  std::map<std::string, std::string> asked;
  for (const SituationRow& row : book.situation(kToday, false).rows) asked[row.code] = row.collections_asked;
  EXPECT_EQ(asked["411Beta"], "prélèvement demandé (" + beta + ")");
  // Checked before the value is read: indexing the map would create a missing row with an empty
  // text, and the next check would pass without one.
  EXPECT_EQ(asked.count("411Zeta"), 1u);
  EXPECT_EQ(asked["411Zeta"], "");

  // Prepared again, the month has nothing left to collect.
  CollectionDesk again(*this->reg);
  ASSERT_TRUE(again.load(2027, 4, error)) << error;
  EXPECT_TRUE(again.batch().items.empty());
  // Epsilon and Zeta as before, joined by Beta and Gamma, whose collections are now pending. The
  // date in the reason is the day the collection was asked for, 2 April, not the 5 April on which
  // it falls due.
  ASSERT_EQ(again.batch().left_out.size(), 4u);
  EXPECT_EQ(again.batch().left_out[0].reason, "prélèvement déjà demandé le 02/04/2027");
  // A valid date and a free file name, so the empty batch is the only ground for refusal.
  const CollectionDesk::Written twice = again.write(this->dir.file("encore"), "05/04/2027", kToday, "V2", "2027-04-02T10:16:00");
  EXPECT_EQ(twice.refusal, "aucune facture à prélever pour ce mois");
  EXPECT_FALSE(g_file_test(this->dir.file("encore.xml").c_str(), G_FILE_TEST_EXISTS));
  // The register refuses a second collection of an invoice whatever asks it.
  DirectDebit second = kept[0];
  second.message_id = "V3";
  const RegisterResult refused = this->reg->record_direct_debits({second});
  EXPECT_EQ(refused.outcome, RegisterOutcome::refused);
  EXPECT_NE(refused.reason.find("a déjà un prélèvement demandé"), std::string::npos) << refused.reason;
  EXPECT_EQ(this->asked().size(), 2u);

  // May: Beta's mandate has had its first collection.
  ASSERT_TRUE(issue_month_invoices(*this->reg, 5, 2027, CalendarDate{2027, 5, 2}).done());
  CollectionDesk may(*this->reg);
  ASSERT_TRUE(may.load(2027, 5, error)) << error;
  ASSERT_FALSE(may.batch().items.empty());
  EXPECT_EQ(may.batch().items[0].company, "Beta");
  // The set-up typed FRST into this mandate and the test never edits it, so the change to RCUR
  // comes from April's collection.
  EXPECT_EQ(may.batch().items[0].debit.sequence, "RCUR");
}

namespace {

// A statement of account 1 with one entry, as the bank gives a collection
// credited or returned.
std::string camt(const char* reference, const char* direction, const std::string& end_to_end, bool returned) {
  // Builds the smallest statement these tests need, always for 1320.00, Beta's whole invoice. A
  // returned entry is booked on 9 April with the reversal mark and reason AM04; a credited one is
  // booked on 5 April with a remittance text. Each call needs its own bank reference, so that two
  // entries are not taken for the same one.
  return std::string("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt>"
                     "<Acct><Id><IBAN>FR7630006000011234567890189</IBAN></Id></Acct><Ntry>"
                     "<Amt Ccy=\"EUR\">1320.00</Amt><CdtDbtInd>") + direction + "</CdtDbtInd>" +
         (returned ? "<RvslInd>true</RvslInd>" : "") + "<BookgDt><Dt>2027-04-0" + (returned ? "9" : "5") +
         "</Dt></BookgDt><AcctSvcrRef>" + reference + "</AcctSvcrRef><NtryDtls><TxDtls><Refs><EndToEndId>" +
         end_to_end + "</EndToEndId></Refs>" +
         (returned ? "<RtrInf><Rsn><Cd>AM04</Cd></Rsn></RtrInf>" : "<RmtInf><Ustrd>PRLV SEPA</Ustrd></RmtInf>") +
         "</TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
}

}  // namespace

TYPED_TEST(DirectDebitDesk, AReturnedCollectionReadFromTheStatementReopensItsInvoice) {
  CollectionDesk desk(*this->reg);
  std::string error;
  ASSERT_TRUE(desk.load(2027, 4, error)) << error;
  ASSERT_TRUE(desk.write(this->dir.file("avril"), "05/04/2027", kToday, "V1", "2027-04-02T10:15:00").done());
  const std::string beta = this->number["411Beta"];
  // Reads the account book again at each call, so that it reflects what the last import recorded.
  // A book that cannot be read gives -1, which matches neither of the balances expected below.
  auto open = [&] {
    std::optional<AccountBook> book;
    EXPECT_TRUE(read_account_book(*this->reg, book).done());
    return book ? book->account("411Beta").state().invoice(beta)->open() : -1;
  };
  auto import = [&](const std::string& xml, MatchStatus expected) {
    const std::string path = this->dir.file("releve.xml");
    // The same file is overwritten by each import.
    write_file(path, xml);
    StatementDesk statement(*this->reg);
    std::string why;
    EXPECT_TRUE(statement.load(path, 1, CsvColumns{}, why)) << why;
    EXPECT_EQ(statement.proposals().size(), 1u);
    // The status and reason below are taken from the first proposal, so an empty list must leave
    // here.
    if (statement.proposals().empty()) return std::string();
    EXPECT_EQ(statement.proposals()[0].status, expected) << statement.proposals()[0].reason;
    int recorded = 0;
    // One answer for the one proposal: accept it.
    const RegisterResult confirmed = statement.confirm({true}, recorded);
    EXPECT_TRUE(confirmed.done()) << confirmed.reason;
    return statement.proposals().empty() ? std::string() : statement.proposals()[0].reason;
  };
  import(camt("C1", "CRDT", beta, false), MatchStatus::matched);
  // The 1 320,00 € credited settle the invoice in full.
  EXPECT_EQ(open(), 0);
  const std::string said = import(camt("C2", "DBIT", beta, true), MatchStatus::debit_return);
  EXPECT_NE(said.find("prélèvement de la facture n° " + beta + " rejeté (motif AM04)"), std::string::npos) << said;
  // The whole amount is owed again, 132000 cents, not just part of it.
  EXPECT_EQ(open(), 132000);
  for (const DirectDebit& d : this->asked())
    if (d.invoice_number == beta) {
      EXPECT_TRUE(d.cleared);
      // The day the bank booked the return, not the day the statement was read.
      EXPECT_EQ(d.cleared_date, "2027-04-09");
      EXPECT_EQ(d.clear_reason, "AM04");
    }
  // Returned once only: a return of an invoice not asked is a plain debit.
  import(camt("C3", "DBIT", beta, true), MatchStatus::debit);
  // The third entry is recorded as an ordinary debit and leaves the tenant's balance alone.
  EXPECT_EQ(open(), 132000);
  // The invoice may be collected again, as a first collection again.
  CollectionDesk again(*this->reg);
  ASSERT_TRUE(again.load(2027, 4, error)) << error;
  // Beta alone: Gamma's collection from the same file was never returned, so it is still pending.
  ASSERT_EQ(again.batch().items.size(), 1u);
  EXPECT_EQ(again.batch().items[0].debit.invoice_number, beta);
  // The first collection never went through, so the bank must still be sent a first one.
  EXPECT_EQ(again.batch().items[0].debit.sequence, "FRST");
}

TYPED_TEST(DirectDebitDesk, EachRefusalWritesNoFileAndMarksNothing) {
  // An empty ics clears the company's identifier, while a null one leaves it alone. June has no
  // invoice, which gives the month with nothing to collect. The collection asked for 2 April is
  // refused because the earliest day is the one after today. said is looked for anywhere in the
  // refusal, not only at its start.
  struct Case {
    const char* name;
    const char* ics;  // nullptr: left as set up
    int month;
    std::string destination;  // empty: a new file in the folder
    const char* date;
    const char* said;
  } cases[] = {
      {"no creditor identifier", "", 4, "", "05/04/2027", "« Identifiant créancier SEPA (ICS) » : à remplir"},
      {"a wrong creditor identifier", "FR73ZZZ123456", 4, "", "05/04/2027",
       "« Identifiant créancier SEPA (ICS) » : la clé de contrôle"},
      {"nothing to collect", nullptr, 6, "", "05/06/2027", "aucune facture à prélever pour ce mois"},
      {"a collection today", nullptr, 4, "", "02/04/2027", "« Date de prélèvement » : au plus tôt le 03/04/2027"},
      {"no such day", nullptr, 4, "", "31/04/2027", "« Date de prélèvement » : "},
      {"a link to the register", nullptr, 4, "register", "05/04/2027", "ne peut pas être écrit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one register, so an identifier changed here is put back at the end of the
    // turn. Without that, the later cases would be refused for the identifier and not for their
    // own reason.
    if (c.ics) {
      CompanyFields shown;
      bool exists = false;
      ASSERT_TRUE(this->reg->read_company(shown, exists).done());
      // The write takes the fields as they were read along with the new ones, so the company is
      // read again before each change.
      CompanyFields edited = shown;
      edited["creditor_identifier"] = c.ics;
      ASSERT_TRUE(this->reg->write_company(shown, edited).done());
    }
    std::string destination = this->dir.file("refus");
    // Empty when the register lives on a server.
    const Text held = this->reg->register_file();
    if (c.destination == "register") {
      if (!held) continue;  // a server's register is no file
      destination = this->dir.file("lien.xml");
      // The name already ends in .xml, so nothing is added to it and the write is aimed at the
      // register through the link.
      ASSERT_EQ(symlink(held->c_str(), destination.c_str()), 0);
    }
    // The size is taken before and compared after: a pain.008 file written over the register would
    // hardly leave it the same.
    struct stat before {};
    if (held) {
      ASSERT_EQ(stat(held->c_str(), &before), 0);
    }
    CollectionDesk desk(*this->reg);
    std::string error;
    ASSERT_TRUE(desk.load(2027, c.month, error)) << error;
    const CollectionDesk::Written written = desk.write(destination, c.date, kToday, "V9", "2027-04-02T10:15:00");
    EXPECT_FALSE(written.done());
    EXPECT_NE(written.refusal.find(c.said), std::string::npos) << written.refusal;
    EXPECT_FALSE(g_file_test(this->dir.file("refus.xml").c_str(), G_FILE_TEST_EXISTS));
    // A refusal must also leave the invoices free, or they could not be collected once the cause
    // is put right.
    EXPECT_TRUE(this->asked().empty());
    if (held) {
      struct stat after {};
      ASSERT_EQ(stat(held->c_str(), &after), 0);
      EXPECT_EQ(after.st_size, before.st_size);
    }
    if (c.ics) {
      CompanyFields shown;
      bool exists = false;
      ASSERT_TRUE(this->reg->read_company(shown, exists).done());
      CompanyFields edited = shown;
      edited["creditor_identifier"] = "FR72ZZZ123456";
      ASSERT_TRUE(this->reg->write_company(shown, edited).done());
    }
  }
}

// A register of the version before: its details kept, their mandate empty
// until it is typed, and the collections' table made.
TYPED_TEST(DirectDebitDesk, ARegisterOfTheVersionBeforeIsMigrated) {
  // The two engines need different statements to step back, so the type under test picks the list.
  const bool server = std::is_same_v<TypeParam, PostgresEngine>;
  // Takes the collections' table and the six mandate columns away, then sets the version number
  // back to 10, which marks the register as due for migration. SQLite gets there by copying the
  // columns to keep into a new table and renaming it. Lyon is typed in just before, as a mark that
  // the row itself survives.
  const std::vector<std::string> back =
      server ? std::vector<std::string>{"DROP TABLE directdebit",
                                        "ALTER TABLE tenantdetails DROP COLUMN mandatereference, DROP COLUMN "
                                        "mandatesigned, DROP COLUMN mandatescheme, DROP COLUMN mandatesequence, "
                                        "DROP COLUMN debtoriban, DROP COLUMN debtorbic",
                                        "UPDATE TenantDetails SET Town='Lyon'", "UPDATE velmora_schema SET version=10"}
             : std::vector<std::string>{"DROP TABLE DirectDebit",
                                        "CREATE TABLE old AS SELECT AccountingCoding, Town, Country, Siren, VatNumber, "
                                        "BillingEmail, EInvoiceAddress, Sme, Version FROM TenantDetails",
                                        "DROP TABLE TenantDetails", "ALTER TABLE old RENAME TO TenantDetails",
                                        "UPDATE TenantDetails SET Town='Lyon'", "PRAGMA user_version = 10"};
  for (const std::string& sql : back) {
    std::string error;
    ASSERT_TRUE(this->engine.exec_behind(sql, &error)) << sql << ": " << error;
  }
  // Closed before it is opened again, so that the stepped-back version is read from storage.
  this->reg.reset();
  this->reg = this->engine.open();
  // On a server, opening is not enough and the upgrade is asked for explicitly. The cast gives
  // null for SQLite, which skips this.
  if (auto* on_server = dynamic_cast<PostgresRegister*>(this->reg.get())) {
    ASSERT_TRUE(on_server->upgrade().done());
  }
  std::optional<TenantDetails> kept;
  ASSERT_TRUE(this->reg->read_details("411Beta", kept).done());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->town, "Lyon");
  EXPECT_FALSE(sepa_mandate::has_mandate(*kept));
  CollectionDesk desk(*this->reg);
  std::string error;
  ASSERT_TRUE(desk.load(2027, 4, error)) << error;
  // Beta's invoice is still unpaid, but without a mandate there is nothing to collect it with.
  EXPECT_TRUE(desk.batch().items.empty());

  std::vector<TenantRow> rows;
  ASSERT_TRUE(this->reg->read_tenants(rows).done());
  for (TenantRow& row : rows)
    if (row.record.AccountingCoding == Text("411Beta")) {
      // Starts from the details just read, so that Lyon is kept, and adds only the reference,
      // date, scheme and IBAN. The sequence and the BIC stay as the migration left them.
      TenantDetails typed = *kept;
      const TenantDetails signed_one = mandate("411Beta", "CORE", "FRST");
      typed.mandate_reference = signed_one.mandate_reference;
      typed.mandate_signed = signed_one.mandate_signed;
      typed.mandate_scheme = signed_one.mandate_scheme;
      typed.debtor_iban = signed_one.debtor_iban;
      ASSERT_EQ(normalise_details(typed), std::nullopt);
      // The details read after the migration are passed as those held, where the set-up passed
      // none, because the row now exists.
      const RegisterResult written = this->reg->update_tenant_and_details(row.identity, row.record, row.record, kept, typed);
      ASSERT_TRUE(written.done()) << written.reason;
    }
  // The desk is loaded a second time, since its first batch was made before the mandate was typed.
  ASSERT_TRUE(desk.load(2027, 4, error)) << error;
  ASSERT_EQ(desk.batch().items.size(), 1u);
  EXPECT_TRUE(desk.write(this->dir.file("avril"), "05/04/2027", kToday, "V1", "2027-04-02T10:15:00").done());
  // Shows that the migrated register has a working table for collections: the one just written is
  // read back from it.
  EXPECT_EQ(this->asked().size(), 1u);
}
