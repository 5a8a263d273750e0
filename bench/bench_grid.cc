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

#include <memory>

namespace {

void destroy_children(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) gtk_widget_destroy(child->gobj());
}

// Builds the grid's widgets into `grid`: what every variant draws.
// Returns false when `deadline` (monotonic microseconds, 0 for none) passed
// before the grid was full.
bool fill_bare(Gtk::Grid& grid, TenantStore& store, BillableMonths& rules,
               const Glib::RefPtr<Gtk::CssProvider>& per_cell_style = {}, gint64 deadline = 0) {
  grid.attach(*Gtk::make_managed<Gtk::Label>("Nom des locataires"), 0, 0, 1, 1);
  for (int m = 1; m <= 12; ++m)
    grid.attach(*Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[m - 1]), m, 0, 1, 1);
  store.select_table_customer();
  const int n = store.get_number_customer();
  for (int i = 0; i < n; ++i) {
    if (deadline && g_get_monotonic_time() > deadline) return false;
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
  return true;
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

// The per-cell reload grows faster than the square of the cells: a round
// that has not ended after kLiteralCapSeconds stops there, and the time
// reported is then a lower bound (counter "unfinished").
constexpr double kLiteralCapSeconds = 90;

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
  bool unfinished = false;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    destroy_children(grid);
    const bool full = fill_bare(grid, store, rules, Gtk::CssProvider::create(),
                                start + static_cast<gint64>(kLiteralCapSeconds * 1e6));
    grid.show_all();
    if (full) draw_frame(window);
    unfinished = unfinished || !full;
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
  }
  state.counters["unfinished"] = unfinished ? 1 : 0;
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

// Times `open` to the first drawn frame of the window it returns; closing
// the window is not counted.
template <typename Open>
void time_first_frame(benchmark::State& state, Open open) {
  BenchRegister reg(500);
  Quiet quiet;
  for (auto _ : state) {
    std::unique_ptr<Gtk::Window> window = open();
    window->show_all();
    draw_frame(*window);
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  time_first_frame(state, [] { return std::make_unique<BillingManagement>(); });
}

// An empty window and the same SELECT.
void BM_StartupFloor(benchmark::State& state) {
  time_first_frame(state, [] {
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    store.select_table_customer();
    return std::make_unique<Gtk::Window>();
  });
}

// An empty window, the same SELECT, and the grid's widgets built bare: what
// any start-up that shows every tenant must pay.
void BM_StartupFloorWithGrid(benchmark::State& state) {
  time_first_frame(state, [] {
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    BillableMonths rules;
    auto window = std::make_unique<Gtk::Window>();
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    fill_bare(*grid, store, rules);
    window->add(*grid);
    return window;
  });
}

// Heap that a shown window keeps for `tenants` tenants: the program's main
// window, or the bare widgets in a scrolled window.
std::size_t program_heap(int tenants, bool style_sheet) {
  BenchRegister reg(tenants, style_sheet);
  const std::size_t before = heap_in_use();
  BillingManagement window;
  window.show_all();
  draw_frame(window);
  return heap_in_use() - before;
}

std::size_t bare_heap(int tenants, bool style_sheet) {
  BenchRegister reg(tenants, style_sheet);
  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  BillableMonths rules;
  const std::size_t before = heap_in_use();
  Gtk::Window window;
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_min_content_height(900);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  fill_bare(*grid, store, rules);
  scrolled->add(*grid);
  window.add(*scrolled);
  window.show_all();
  draw_frame(window);
  return heap_in_use() - before;
}

// Heap per tenant row at 2,000 tenants: what 2,000 rows add over an empty
// register, the program against the bare widgets. Arg 0 leaves tenant.css
// out, to show what the per-cell style sheet costs.
void BM_MemoryPerRow(benchmark::State& state) {
  const bool style_sheet = state.range(0) != 0;
  Quiet quiet;
  double program = 0, bare = 0;
  for (auto _ : state) {
    program_heap(0, style_sheet);  // warms the toolkit's caches for both
    bare_heap(0, style_sheet);
    const double program_empty = static_cast<double>(program_heap(0, style_sheet));
    program = (static_cast<double>(program_heap(2000, style_sheet)) - program_empty) / 2000;
    const double bare_empty = static_cast<double>(bare_heap(0, style_sheet));
    bare = (static_cast<double>(bare_heap(2000, style_sheet)) - bare_empty) / 2000;
  }
  state.counters["program_bytes_per_row"] = program;
  state.counters["bare_bytes_per_row"] = bare;
  state.counters["ratio"] = program / bare;
}

}  // namespace

BENCHMARK(BM_GridRebuild)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridLiteral)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GridRebuild)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuildUnstyled)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloorScrolled)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridLiteral)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GridRebuild)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFloor)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridRebuildMemory)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupFloor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupFloorWithGrid)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryPerRow)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
