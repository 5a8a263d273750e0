// The overview grid against a floor measured side by side: the same widgets
// built bare into a fresh, detached grid, put in a window and drawn, plus
// the same SELECT. The literal form (children removed from the shown grid,
// the grid refilled in place, the style sheet reloaded for every cell) is
// kept as the baseline that the rebuild must beat.
#include "bench_support.h"

#include "billing/billable_months.h"
#include "customer/tenant_store.h"

#include <benchmark/benchmark.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace {

void destroy_children(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) gtk_widget_destroy(child->gobj());
}

// Builds the grid's widgets into `grid`: what every variant draws.
void fill_bare(Gtk::Grid& grid, TenantStore& store, BillableMonths& rules,
               const Glib::RefPtr<Gtk::CssProvider>& per_cell_style = {}) {
  grid.attach(*Gtk::make_managed<Gtk::Label>("Nom des locataires"), 0, 0, 1, 1);
  for (int m = 1; m <= 12; ++m)
    grid.attach(*Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[m - 1]), m, 0, 1, 1);
  store.select_table_customer();
  const int n = store.get_number_customer();
  for (int i = 0; i < n; ++i) {
    const CustomerDataCustomer& tenant = store.list_data_customer[i];
    auto* name = Gtk::make_managed<Gtk::Button>(*tenant.CompanyName);
    name->set_size_request(140, 8);
    grid.attach(*name, 0, i + 1, 1, 1);
    const auto months = rules.get_list_months_billable(
        rules.get_periodicity(tenant.RentPeriodicity->c_str()),
        rules.convert_string_to_date_month(tenant.RentReview->c_str()));
    for (int m : months) {
      auto* cell = Gtk::make_managed<Gtk::Button>("X");
      if (per_cell_style) {
        per_cell_style->load_from_path("tenant.css");
        cell->get_style_context()->add_provider(per_cell_style, GTK_STYLE_PROVIDER_PRIORITY_USER);
      }
      grid.attach(*cell, m, i + 1, 1, 1);
    }
    grid.attach(*Gtk::make_managed<Gtk::Label>(*tenant.RentReview), 13, i + 1, 1, 1);
  }
  grid.attach(*Gtk::make_managed<Gtk::Label>("Total factures"), 0, n + 2, 1, 1);
  for (int m = 1; m <= 12; ++m) grid.attach(*Gtk::make_managed<Gtk::Label>("0"), m, n + 2, 1, 1);
}

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); g_set_printerr_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); g_set_printerr_handler(nullptr); }
};

void grid_rebuild(benchmark::State& state, bool style_sheet) {
  const int tenants = static_cast<int>(state.range(0));
  BenchRegister reg(tenants, style_sheet);
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  for (auto _ : state) {
    window.refresh_main_view();
    probe.grid().show_all();
    draw_frame(window);
  }
}

void BM_GridRebuild(benchmark::State& state) { grid_rebuild(state, true); }
// Without tenant.css: what attaching the style sheet to every cell costs.
void BM_GridRebuildUnstyled(benchmark::State& state) { grid_rebuild(state, false); }

// Each round: a fresh grid, filled detached, put into `holder`, drawn.
void run_floor(benchmark::State& state, Gtk::Window& window, Gtk::Bin& holder) {
  window.show_all();
  draw_frame(window);
  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  BillableMonths rules;
  for (auto _ : state) {
    if (Gtk::Widget* old = holder.get_child()) gtk_widget_destroy(old->gobj());
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    fill_bare(*grid, store, rules);
    holder.add(*grid);
    grid->show_all();
    draw_frame(window);
  }
}

void BM_GridFloor(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  Gtk::Window window;
  run_floor(state, window, window);
}

// The same floor inside a scrolled window sized as the main window sizes its
// own: only the visible part of the grid is drawn.
void BM_GridFloorScrolled(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  Gtk::Window window;
  Gtk::ScrolledWindow scrolled;
  scrolled.set_propagate_natural_width(true);
  scrolled.set_propagate_natural_height(true);
  scrolled.set_max_content_width(1240);
  scrolled.set_max_content_height(904);
  window.add(scrolled);
  run_floor(state, window, scrolled);
}

void BM_GridLiteral(benchmark::State& state) {
  const int tenants = static_cast<int>(state.range(0));
  BenchRegister reg(tenants);
  Quiet quiet;
  Gtk::Window window;
  Gtk::Grid grid;
  window.add(grid);
  window.show_all();
  draw_frame(window);
  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  BillableMonths rules;
  for (auto _ : state) {
    destroy_children(grid);
    fill_bare(grid, store, rules, Gtk::CssProvider::create());
    grid.show_all();
    draw_frame(window);
  }
}

// Ten rebuilds at 500 tenants: the peak resident size must stay where the
// first rebuild put it.
void BM_GridRebuildMemory(benchmark::State& state) {
  BenchRegister reg(500);
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  window.refresh_main_view();
  probe.grid().show_all();
  draw_frame(window);
  const long first = peak_rss_kb();
  for (auto _ : state) {
    window.refresh_main_view();
    probe.grid().show_all();
    draw_frame(window);
  }
  state.counters["peak_rss_first_kb"] = static_cast<double>(first);
  state.counters["peak_rss_growth_pct"] = 100.0 * (peak_rss_kb() - first) / first;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  BenchRegister reg(500);
  Quiet quiet;
  for (auto _ : state) {
    BillingManagement window;
    window.show_all();
    draw_frame(window);
  }
}

void BM_StartupFloor(benchmark::State& state) {
  BenchRegister reg(500);
  Quiet quiet;
  for (auto _ : state) {
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    store.select_table_customer();
    Gtk::Window window;
    window.show_all();
    draw_frame(window);
  }
}

// Heap kept per tenant row at 2,000 tenants, the program's grid against the
// bare widgets.
void BM_MemoryPerRow(benchmark::State& state) {
  BenchRegister reg(2000);
  Quiet quiet;
  double program = 0, bare = 0;
  for (auto _ : state) {
    {
      const std::size_t before = heap_in_use();
      BillingManagement window;
      window.show_all();
      draw_frame(window);
      program = static_cast<double>(heap_in_use() - before) / 2000;
    }
    {
      TenantStore store;
      store.set_path_database_customer("default_customer.db");
      BillableMonths rules;
      const std::size_t before = heap_in_use();
      Gtk::Window window;
      auto* grid = Gtk::make_managed<Gtk::Grid>();
      fill_bare(*grid, store, rules);
      window.add(*grid);
      window.show_all();
      draw_frame(window);
      bare = static_cast<double>(heap_in_use() - before) / 2000;
    }
  }
  state.counters["program_bytes_per_row"] = program;
  state.counters["bare_bytes_per_row"] = bare;
  state.counters["ratio"] = program / bare;
}

}  // namespace

BENCHMARK(BM_GridRebuild)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridLiteral)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuild)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuildUnstyled)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloorScrolled)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridLiteral)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuild)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuildMemory)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupFloor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryPerRow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
