// "Situation des locataires" opened from the main window on a register of
// 200 and of 2,000 tenants, each invoiced every month of the year and
// paying each invoice (one in ten short by 10 €): from the click on its
// menu item to the frame that shows the rows, the totals and the chart.
// The program's book of the accounts is read when the register opens; the
// baseline reads it afresh on the click, as each opening once did.
#include "bench_support.h"

#include "customer/sqlite_handles.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const CalendarDate kToday{2027, 12, 20};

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

long long count_of(const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &statement, nullptr);
  const long long counted = statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return counted;
}

// A year of monthly invoices issued, then their payments as another
// program would record them, in one transaction.
void fill_the_year() {
  run_sql("UPDATE Customer SET RentPeriodicity = 'MONTHLY', AccountingCoding = '411' || rowid, "
          "ProvisionsForExpenses = '1200', RentBeginning = '01/01/20', IbanCode = 'Code IBAN 1', "
          "TenantAddress = rowid || ' rue de la République', TenantPostalCode = '69002'");
  SqliteRegister shared{std::string("default_customer.db")};
  const CompanyFields company = {
      {"company_name", "SCI des Tilleuls"}, {"address", "3 rue des Lilas"},
      {"postal_code", "69003"},             {"city", "Lyon"},
      {"siret", "73282932000074"},          {"vat_number", "FR44732829320"},
      {"rent_vat_rate", "0"},               {"account1_holder", "SCI des Tilleuls"},
      {"account1_bank", "Banque Une"},      {"account1_iban", "FR7630006000011234567890189"},
      {"account1_bic", "BNPAFRPP"}};
  shared.write_company({}, company);
  for (int month = 1; month <= 12; ++month) {
    lock_wait::begin_action();
    issue_month_invoices(shared, month, 2027, CalendarDate{2027, month, 1});
  }
  run_sql("INSERT INTO Payment (Id, TenantCode, PaymentDate, AmountCents, Mode, Account, Reference, "
          "ChosenInvoice) SELECT rowid, AccountingCode, IssueDate, WithTaxCents - CASE WHEN rowid % 10 = 0 "
          "THEN 1000 ELSE 0 END, 'Virement', 1, 'VIR ' || rowid, '' FROM Invoice");
}

// Arg 1: 1 with the book kept since the register opened, 0 with it read
// afresh on each click.
void BM_OpenSituation(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  const bool kept = state.range(1) == 1;
  Quiet quiet;
  fill_the_year();
  BillingManagement window;
  BillingManagementProbe probe(window);
  probe.situation().today = [] { return kToday; };
  KeptAccountBook& book = probe.account_book();
  book.today = [] { return kToday; };
  window.show_all();
  probe.grid().complete();
  draw_frame(window);
  // The book's first read, in idle steps after the grid's frame: how long
  // until it is done, and its longest step.
  double read_ms = 0, longest_step_ms = 0;
  {
    const gint64 start = g_get_monotonic_time();
    gint64 last = start;
    while (!book.ready()) {
      gtk_main_iteration_do(true);
      const gint64 now = g_get_monotonic_time();
      longest_step_ms = std::max(longest_step_ms, static_cast<double>(now - last) / 1000);
      last = now;
    }
    read_ms = static_cast<double>(g_get_monotonic_time() - start) / 1000;
  }
  std::size_t rows = 0;
  double first_ms = -1;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    if (!kept) {
      book.set_register(probe.tenant_register());
      book.update_now();
    }
    probe.item("Situation des locataires").activate();
    draw_frame(probe.situation());
    const double took = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
    state.SetIterationTime(took);
    if (first_ms < 0) first_ms = took * 1000;
    rows = probe.situation().rows->children().size();
    probe.situation().hide();
    draw_frame(window);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["first_ms"] = first_ms;
  state.counters["read_ms"] = read_ms;
  state.counters["longest_step_ms"] = longest_step_ms;
  state.counters["invoices"] = static_cast<double>(count_of("Invoice"));
  state.counters["payments"] = static_cast<double>(count_of("Payment"));
}

}  // namespace

BENCHMARK(BM_OpenSituation)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
