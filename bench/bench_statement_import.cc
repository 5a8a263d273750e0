// A month's bank statement as CAMT.053, 2,000 credits and some bank
// charges, imported against a register of 2,000 tenants invoiced every
// month of the year, the year paid but December: from the file chosen to
// the proposal of every line as the program makes it (read, parsed, the
// book of the accounts it keeps brought up to the register, the lines
// imported before read, matched), against a floor that reads the same
// file and parses it with libxml2 alone, in the same run. The book is read
// once before, outside the timed part, as the program reads it at the
// register's opening. The statement's own reading (read_ms, read_ratio)
// and a desk that reads the accounts afresh (afresh_ms, afresh_ratio) are
// told apart from the whole.
#include "bank/statement_desk.h"
#include "customer/sqlite_handles.h"
#include "customer/tenant_store.h"
#include "invoices/month_invoices.h"
#include "payments/account_records.h"
#include "payments/kept_account_book.h"
#include "register/sqlite_register.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kTenants = 2000;

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); }
};

void run_sql(const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The register in a folder of its own, the statement beside it.
struct Office {
  std::string dir, previous, statement;
  std::size_t open_invoices = 0;

  Office() {
    char* made = g_dir_make_tmp("velmora-bench-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    store.create_database();
    sqlite3_exec(store.database.get(), "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kTenants; ++i)
      run_bound(store.database.get(), "INSERT INTO Customer (CompanyName, AnnualRentPreTax) VALUES (?, ?)",
                {"Locataire " + std::to_string(100000 + i), std::to_string(12000 + 12 * i)});
    sqlite3_exec(store.database.get(), "COMMIT", nullptr, nullptr, nullptr);
    run_sql("UPDATE Customer SET RentPeriodicity = 'MONTHLY', RentReview = 'JANUARY', "
            "AccountingCoding = '411' || rowid, ProvisionsForExpenses = '1200', RentBeginning = '01/01/20', "
            "IbanCode = 'Code IBAN 1', TenantAddress = rowid || ' rue de la République', "
            "TenantPostalCode = '69002'");
    SqliteRegister shared{std::string("default_customer.db")};
    shared.write_company({}, {{"company_name", "SCI des Tilleuls"}, {"address", "3 rue des Lilas"},
                              {"postal_code", "69003"}, {"city", "Lyon"}, {"siret", "73282932000074"},
                              {"vat_number", "FR44732829320"}, {"rent_vat_rate", "0"},
                              {"account1_holder", "SCI des Tilleuls"}, {"account1_bank", "Banque Une"},
                              {"account1_iban", "FR7630006000011234567890189"}, {"account1_bic", "BNPAFRPP"}});
    for (int month = 1; month <= 12; ++month) {
      lock_wait::begin_action();
      issue_month_invoices(shared, month, 2027, CalendarDate{2027, month, 1});
    }
    run_sql("INSERT INTO Payment (Id, TenantCode, PaymentDate, AmountCents, Mode, Account, Reference, "
            "ChosenInvoice) SELECT rowid, AccountingCode, IssueDate, WithTaxCents, 'Virement', 1, "
            "'VIR ' || rowid, '' FROM Invoice WHERE PeriodMonth < 12");
    std::optional<AccountBook> book;
    read_account_book(shared, book);
    write_statement(*book);
  }

  ~Office() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // December paid: half the credits name their invoice, a quarter give
  // only its amount, a quarter another amount; one line in ten is a charge.
  void write_statement(const AccountBook& book) {
    std::string entries;
    int n = 0;
    for (const auto& [code, account] : book.accounts())
      for (const InvoiceBalance& invoice : account.state().invoices) {
        if (invoice.open() <= 0) continue;
        ++open_invoices;
        const Cents amount = n % 4 == 3 ? invoice.open() - 100 : invoice.open();
        const std::string text = n % 2 == 0 ? "VIR LOYER FACTURE " + invoice.number : "VIR LOYER DECEMBRE";
        entries += entry(amount, "CRDT", "REF" + std::to_string(n), text, "DBTR " + code);
        if (n % 10 == 0) entries += entry(850, "DBIT", "FRAIS" + std::to_string(n), "FRAIS TENUE", "");
        ++n;
      }
    statement = dir + "/releve-decembre.xml";
    std::ofstream(statement, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
           "<GrpHdr><MsgId>M1</MsgId></GrpHdr><Stmt><Id>S1</Id>"
           "<Acct><Id><IBAN>FR7630006000011234567890189</IBAN></Id></Acct>\n"
        << entries << "</Stmt></BkToCstmrStmt></Document>\n";
  }

  static std::string entry(Cents amount, const char* direction, const std::string& reference,
                           const std::string& text, const std::string& debtor) {
    const std::string euros = std::to_string(amount / 100) + "." + (amount % 100 < 10 ? "0" : "") +
                              std::to_string(amount % 100);
    return "<Ntry><Amt Ccy=\"EUR\">" + euros + "</Amt><CdtDbtInd>" + direction +
           "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2027-12-03</Dt></BookgDt><AcctSvcrRef>" + reference +
           "</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>" + debtor +
           "</Nm></Dbtr><DbtrAcct><Id><IBAN>FR7610107001011234567890129</IBAN></Id></DbtrAcct></RltdPties>"
           "<RmtInf><Ustrd>" + text + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
  }
};

double seconds_since(gint64 start) { return static_cast<double>(g_get_monotonic_time() - start) / 1e6; }

// The floor: the file read and parsed into a tree, nothing more.
double floor_seconds(const std::string& path) {
  const gint64 start = g_get_monotonic_time();
  gchar* contents = nullptr;
  gsize length = 0;
  g_file_get_contents(path.c_str(), &contents, &length, nullptr);
  xmlDoc* doc = xmlReadMemory(contents, static_cast<int>(length), nullptr, nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
  g_free(contents);
  return seconds_since(start);
}

void BM_StatementToProposal(benchmark::State& state) {
  Quiet quiet;
  Office office;
  SqliteRegister shared{std::string("default_customer.db")};
  KeptAccountBook kept;
  kept.set_register(shared);
  if (!kept.update_now().done()) state.SkipWithError("the book could not be read");
  double floor_total = 0, read_total = 0, proposal_total = 0, afresh_total = 0;
  std::size_t lines = 0, matched = 0;
  for (auto _ : state) {
    floor_total += floor_seconds(office.statement);
    const gint64 read_start = g_get_monotonic_time();
    benchmark::DoNotOptimize(read_statement_file(office.statement, CsvColumns{}));
    read_total += seconds_since(read_start);
    const gint64 start = g_get_monotonic_time();
    StatementDesk desk(shared, kept);
    std::string error;
    if (!desk.load(office.statement, 1, CsvColumns{}, error)) state.SkipWithError(error.c_str());
    const double took = seconds_since(start);
    proposal_total += took;
    state.SetIterationTime(took);
    const gint64 afresh_start = g_get_monotonic_time();
    StatementDesk afresh(shared);
    if (!afresh.load(office.statement, 1, CsvColumns{}, error)) state.SkipWithError(error.c_str());
    afresh_total += seconds_since(afresh_start);
    lines = desk.proposals().size();
    matched = 0;
    for (const LineProposal& p : desk.proposals()) matched += p.status == MatchStatus::matched;
    std::size_t afresh_matched = 0;
    for (const LineProposal& p : afresh.proposals()) afresh_matched += p.status == MatchStatus::matched;
    if (afresh_matched != matched || afresh.proposals().size() != lines)
      state.SkipWithError("the kept book and a fresh read propose differently");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["open_invoices"] = static_cast<double>(office.open_invoices);
  state.counters["proposal_ms"] = proposal_total / n * 1000;
  state.counters["floor_ms"] = floor_total / n * 1000;
  state.counters["read_ms"] = read_total / n * 1000;
  state.counters["read_ratio"] = read_total / floor_total;
  state.counters["ratio"] = proposal_total / floor_total;
  state.counters["afresh_ms"] = afresh_total / n * 1000;
  state.counters["afresh_ratio"] = afresh_total / floor_total;
}

}  // namespace

BENCHMARK(BM_StatementToProposal)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
