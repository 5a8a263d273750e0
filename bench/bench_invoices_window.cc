// "Factures du mois" opened from the main window on a register of 2,000
// tenants: from the click on "Aperçu Factures" to the frame that shows the
// month's list and its first page, to be set beside the grid's first frame.
#include "bench_support.h"

#include "customer/sqlite_handles.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const CalendarDate kToday{2027, 4, 2};

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); }
};

// The bench register's tenants made invoiceable, all of them every month
// (the longest list), and a company.
void make_invoiceable(bool issue_the_year) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db,
               "UPDATE Customer SET RentPeriodicity = 'MONTHLY', AccountingCoding = '411' || rowid, "
               "ProvisionsForExpenses = "
               "'1200', RentBeginning = '01/01/20', IbanCode = 'Code IBAN 1', ResponsibleName = "
               "'M. Martin', TenantAddress = rowid || ' rue de la République', TenantPostalCode = "
               "'69002', RentedPropertyAddress = 'Local ' || rowid || ', 12 quai Saint-Antoine'",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  SqliteRegister shared{std::string("default_customer.db")};
  const CompanyFields company = {
      {"company_name", "SCI des Tilleuls"}, {"address", "3 rue des Lilas"},
      {"postal_code", "69003"},             {"city", "Lyon"},
      {"siret", "73282932000074"},          {"vat_number", "FR44732829320"},
      {"rent_vat_rate", "20"},              {"account1_holder", "SCI des Tilleuls"},
      {"account1_bank", "Banque Une"},      {"account1_iban", "FR7630006000011234567890189"},
      {"account1_bic", "BNPAFRPP"}};
  shared.write_company({}, company);
  if (!issue_the_year) return;
  // A year of invoices in the journal, the month shown among them.
  for (int month = 1; month <= 12; ++month) {
    lock_wait::begin_action();
    issue_month_invoices(shared, month, 2027, CalendarDate{2027, month, 1});
  }
}

// Arg 1: the year's invoices already issued, so that the list is read from
// the journal.
void BM_OpenInvoices(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  make_invoiceable(state.range(1) != 0);
  BillingManagement window;
  BillingManagementProbe probe(window);
  probe.month_invoices().today = [] { return kToday; };
  window.show_all();
  // The grid's rows past the first screenful are built in idle steps: done
  // first, as they are long before a landlord reaches the menu.
  probe.grid().complete();
  draw_frame(window);
  std::size_t listed = 0;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    probe.item("Aperçu Factures").activate();
    draw_frame(probe.month_invoices());
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    listed = probe.month_invoices().month_shown().invoices.size();
    probe.month_invoices().hide();
    draw_frame(window);
  }
  state.counters["invoices_listed"] = static_cast<double>(listed);
}

}  // namespace

BENCHMARK(BM_OpenInvoices)->ArgsProduct({{2000}, {0, 1}})->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
