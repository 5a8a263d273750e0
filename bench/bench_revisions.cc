// "Révisions des loyers" opened from the main window on 10,000 tenants, to
// its first frame; and 1,000 revisions applied through the register beside
// 1,000 edits of the same fields, each one transaction.
#include "bench_support.h"

#include "customer/sqlite_handles.h"
#include "indexation/month_revisions.h"
#include "indexation/tenant_revision.h"
#include "register/sqlite_register.h"

#include <benchmark/benchmark.h>

namespace {

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); }
};

// Every tenant of the bench register indexed on the ILC of the first
// quarter, and the ILC's values of many years around now, so that every
// lease due can be revised whatever the month.
void make_indexed(const char* review = nullptr) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  const std::string set = std::string("UPDATE Customer SET AccountingCoding = '411' || rowid, IndexType = 'ILC', "
                                      "QuarterReview = '1er Trimestre', NewIndex = '136,72', AnnualRentPreTax = "
                                      "'36000'") +
                          (review ? std::string(", RentReview = '") + review + "'" : std::string());
  sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  SqliteRegister shared{std::string("default_customer.db")};
  std::vector<IndexValue> values;
  for (int year = 2020; year <= 2035; ++year)
    for (int quarter = 1; quarter <= 4; ++quarter)
      values.push_back(IndexValue{IndexSeries::ILC, IndexQuarter{year, quarter}, 13681, std::nullopt});
  shared.add_index_values(values);
}

Gtk::Window* window_titled(const char* title) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window->get_title() == title) return window;
  return nullptr;
}

void BM_OpenRevisions(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  make_indexed();
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  probe.grid().complete();
  draw_frame(window);
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    probe.item("Révisions des loyers…").activate();
    Gtk::Window* revisions = window_titled("Révisions des loyers");
    if (!revisions) {
      state.SkipWithError("no window Révisions des loyers");
      return;
    }
    draw_frame(*revisions);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    revisions->hide();
    draw_frame(window);
  }
}

// The tenants as the bench left them before any revision: read afresh,
// with the history emptied.
MonthRevisions fresh_month(SqliteRegister& shared) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db,
               "DELETE FROM RentRevision; UPDATE Customer SET AnnualRentPreTax = '36000', NewIndex = '136,72', "
               "LastIndex = '', LastAnnualRentalPreTax = ''",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  MonthRevisions list;
  read_month_revisions(shared, 4, 2027, list);
  return list;
}

// Arg 1: the revisions, each the tenant's edit and its history entry in one
// transaction; 0: the same fields edited through the register alone.
void BM_ApplyRevisions(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  make_indexed("APRIL");
  SqliteRegister shared{std::string("default_customer.db")};
  const bool with_history = state.range(1) != 0;
  std::size_t written = 0;
  for (auto _ : state) {
    const MonthRevisions list = fresh_month(shared);
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < list.rows.size(); ++i) all.push_back(i);
    const gint64 start = g_get_monotonic_time();
    written = 0;
    if (with_history) {
      for (const RevisionApplied& done : apply_month_revisions(shared, list, all, CalendarDate{2027, 3, 15}))
        written += done.done;
    } else {
      for (const MonthRevisionRow& row : list.rows) {
        if (!row.revision) continue;
        CustomerDataCustomer edited = row.tenant.record;
        apply_revision(edited, *row.revision);
        RowIdentity identity = row.tenant.identity;
        written += shared.update_tenant(identity, row.tenant.record, edited).done();
      }
    }
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
  }
  state.counters["written"] = static_cast<double>(written);
}

}  // namespace

BENCHMARK(BM_OpenRevisions)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ApplyRevisions)->Args({1000, 0})->Args({1000, 1})->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
