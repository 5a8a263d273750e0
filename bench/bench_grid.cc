// The overview grid measured beside today's build of it: every cell
// attached to one Gtk::Grid, the same widgets in the same scrolled window,
// plus the same SELECT. That is the floor any grid-of-cells form must pay;
// the program's rows are measured against it and against its own full
// rebuild.
#include "bench_support.h"

#include "billing/billable_months.h"
#include "customer/tenant_store.h"

#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

namespace {

struct Quiet {
  Quiet() {
    g_set_print_handler([](const char*) {});
    g_set_printerr_handler([](const char*) {});
  }
  ~Quiet() {
    g_set_print_handler(nullptr);
    g_set_printerr_handler(nullptr);
  }
};

double seconds_since(gint64 start) {
  return static_cast<double>(g_get_monotonic_time() - start) / 1e6;
}

// The scrolled window as the main window sizes its own on this screen.
void size_like_the_program(Gtk::ScrolledWindow& scrolled) {
  scrolled.set_propagate_natural_width(true);
  scrolled.set_propagate_natural_height(true);
  scrolled.set_max_content_width(1240);
  scrolled.set_max_content_height(904);
}

// Today's build: the widgets of every row attached to one grid. Returns
// false when `deadline` (monotonic microseconds) passed before it was full.
bool fill_grid(Gtk::Grid& grid, TenantStore& store, BillableMonths& rules,
               const Glib::RefPtr<Gtk::CssProvider>& style, gint64 deadline) {
  grid.attach(*Gtk::make_managed<Gtk::Label>("Nom des locataires"), 0, 0, 1, 1);
  for (int m = 1; m <= 12; ++m) {
    auto* month = Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[m - 1]);
    month->set_hexpand(true);
    grid.attach(*month, m, 0, 1, 1);
  }
  store.select_table_customer();
  const int n = store.get_number_customer();
  for (int i = 0; i < n; ++i) {
    if (g_get_monotonic_time() > deadline) return false;
    const CustomerDataCustomer tenant = store.get_data_customer(i);
    auto* name = Gtk::make_managed<Gtk::Button>(*tenant.CompanyName);
    name->set_size_request(140, 8);
    grid.attach(*name, 0, i + 1, 1, 1);
    const auto months = rules.get_list_months_billable(
        rules.get_periodicity(tenant.RentPeriodicity->c_str()),
        rules.convert_string_to_date_month(tenant.RentReview->c_str()));
    for (int m : months) {
      auto* cell = Gtk::make_managed<Gtk::Button>("X");
      if (style) cell->get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_USER);
      grid.attach(*cell, m, i + 1, 1, 1);
    }
    grid.attach(*Gtk::make_managed<Gtk::Label>(*tenant.RentReview), 13, i + 1, 1, 1);
  }
  grid.attach(*Gtk::make_managed<Gtk::Label>("Total factures"), 0, n + 2, 1, 1);
  for (int m = 1; m <= 12; ++m) grid.attach(*Gtk::make_managed<Gtk::Label>("0"), m, n + 2, 1, 1);
  return true;
}

Glib::RefPtr<Gtk::CssProvider> sheet_provider() {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_path("tenant.css");
  return provider;
}

// Past this a round of today's build is stopped; its time is then a lower
// bound (counter "unfinished"). At 10,000 tenants it runs for many minutes.
constexpr double kTodayCapSeconds = 120;

// Today's build to its first frame, from the SELECT on.
void BM_TodayFirstFrame(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  BillableMonths rules;
  bool unfinished = false;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    auto window = std::make_unique<Gtk::Window>();
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    size_like_the_program(*scrolled);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    const bool full = fill_grid(*grid, store, rules, sheet_provider(),
                                start + static_cast<gint64>(kTodayCapSeconds * 1e6));
    scrolled->add(*grid);
    window->add(*scrolled);
    if (full) {
      window->show_all();
      draw_frame(*window);
    }
    unfinished = unfinished || !full;
    state.SetIterationTime(seconds_since(start));
    window->hide();
    window.reset();
  }
  state.counters["unfinished"] = unfinished ? 1 : 0;
}

// The program from its start-up to its first frame, and on to the moment
// the whole register is in the grid and drawn. The second argument is 0
// without tenant.css (see BM_Quit).
void BM_FirstFrame(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), state.range(1) != 0);
  Quiet quiet;
  double whole = 0;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    auto window = std::make_unique<BillingManagement>();
    window->show_all();
    draw_frame(*window);
    state.SetIterationTime(seconds_since(start));
    BillingManagementProbe(*window).grid().complete();
    draw_frame(*window);
    whole += seconds_since(start);
    window->hide();
    window.reset();
  }
  state.counters["whole_register_s"] = whole / static_cast<double>(state.iterations());
}

// One change made to the register, then what the handler runs after its
// write, to the next frame.
template <typename Change>
void after_change(benchmark::State& state, Change change) {
  const int tenants = static_cast<int>(state.range(0));
  BenchRegister reg(tenants);
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  probe.grid().complete();
  draw_frame(window);
  int round = 0;
  double rebuild = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change(round++, tenants);
    state.ResumeTiming();
    const gint64 start = g_get_monotonic_time();
    probe.show_refreshed_grid();
    probe.grid().complete();
    rebuild += seconds_since(start);
    draw_frame(window);
  }
  // The handler's own work, before the frame that shows it.
  state.counters["before_frame_ms"] = 1000 * rebuild / static_cast<double>(state.iterations());
}

void exec(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Every row's rent changed: nothing can be kept.
void BM_FullRebuild(benchmark::State& state) {
  after_change(state, [](int round, int) {
    exec("UPDATE Customer SET AnnualRentPreTax = AnnualRentPreTax || '" +
         std::to_string(round % 10) + "';");
  });
}

// A tenant whose name sorts into the middle of the list.
void BM_AddOne(benchmark::State& state) {
  after_change(state, [](int round, int tenants) {
    exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
         "VALUES ('Locataire " + std::to_string(100000 + tenants / 2) + " bis " +
         std::to_string(round) + "', 'Trimestrielle', 'Mars', '9000');");
  });
}

void BM_EditOne(benchmark::State& state) {
  after_change(state, [](int round, int tenants) {
    exec("UPDATE Customer SET RentPeriodicity = '" +
         std::string(round % 2 ? "Mensuelle" : "Semestrielle") +
         "' WHERE CompanyName = 'Locataire " + std::to_string(100000 + tenants / 2) + "';");
  });
}

void BM_DeleteOne(benchmark::State& state) {
  after_change(state, [](int round, int tenants) {
    exec("DELETE FROM Customer WHERE CompanyName = 'Locataire " +
         std::to_string(100000 + tenants / 3 + round) + "';");
  });
}

// "Quitter" until the window is off the screen; what follows it (the cells
// released) is reported apart. The second argument is 0 without tenant.css:
// every cell given the sheet has a style cascade of its own, and the
// toolkit releases each by a walk over all the others.
void BM_Quit(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), state.range(1) != 0);
  Quiet quiet;
  double release = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<BillingManagement>();
    BillingManagementProbe probe(*window);
    window->show_all();
    probe.grid().complete();
    draw_frame(*window);
    state.ResumeTiming();
    const gint64 start = g_get_monotonic_time();
    probe.quit();
    gdk_display_sync(gdk_display_get_default());
    state.SetIterationTime(seconds_since(start));
    const gint64 released = g_get_monotonic_time();
    window.reset();
    release += seconds_since(released);
  }
  state.counters["release_s"] = release / static_cast<double>(state.iterations());
}

// A user's visit at 10,000 tenants: open, scroll to the end, add one, close.
// The second argument is 0 without tenant.css (see BM_Quit).
void BM_Visit(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), state.range(1) != 0);
  Quiet quiet;
  for (auto _ : state) {
    gint64 start = g_get_monotonic_time();
    auto window = std::make_unique<BillingManagement>();
    BillingManagementProbe probe(*window);
    window->show_all();
    draw_frame(*window);
    state.counters["open_s"] = seconds_since(start);

    start = g_get_monotonic_time();
    probe.grid().complete();
    auto adjustment = probe.scrolled().get_vadjustment();
    draw_frame(*window);
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    draw_frame(*window);
    state.counters["scroll_to_end_s"] = seconds_since(start);

    exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
         "VALUES ('Locataire 105000 bis', 'Mensuelle', 'Mai', '1');");
    start = g_get_monotonic_time();
    probe.show_refreshed_grid();
    draw_frame(*window);
    state.counters["add_s"] = seconds_since(start);

    start = g_get_monotonic_time();
    probe.quit();
    gdk_display_sync(gdk_display_get_default());
    state.counters["quit_s"] = seconds_since(start);
    window.reset();
    state.counters["released_s"] = seconds_since(start);
  }
}

// Heap that a shown window keeps for `tenants` tenants: the program's main
// window, or today's build in a scrolled window.
std::size_t program_heap(int tenants, bool style_sheet) {
  BenchRegister reg(tenants, style_sheet);
  const std::size_t before = heap_in_use();
  BillingManagement window;
  window.show_all();
  BillingManagementProbe(window).grid().complete();
  draw_frame(window);
  return heap_in_use() - before;
}

std::size_t today_heap(int tenants, bool style_sheet) {
  BenchRegister reg(tenants, style_sheet);
  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  BillableMonths rules;
  const std::size_t before = heap_in_use();
  Gtk::Window window;
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  size_like_the_program(*scrolled);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  fill_grid(*grid, store, rules, style_sheet ? sheet_provider() : Glib::RefPtr<Gtk::CssProvider>(),
            G_MAXINT64);
  scrolled->add(*grid);
  window.add(*scrolled);
  window.show_all();
  draw_frame(window);
  return heap_in_use() - before;
}

// Heap per tenant row at 2,000 tenants: what 2,000 rows add over an empty
// register, each kind measured in a fresh process of its own (in one
// process the second measurement finds the first one's caches warm, and
// the order decides the ratio). Arg 0 leaves tenant.css out.
double heap_per_row_in_child(const char* kind, bool sheet) {
  const std::string flag = std::string("--heap-per-row=") + kind + (sheet ? ",sheet" : ",bare");
  char* argv[] = {const_cast<char*>(bench_program_path().c_str()), const_cast<char*>(flag.c_str()),
                  nullptr};
  char* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return 0;
  const double bytes = g_ascii_strtod(out, nullptr);
  g_free(out);
  return bytes;
}

void BM_MemoryPerRow(benchmark::State& state) {
  const bool sheet = state.range(0) != 0;
  double program = 0, today = 0;
  for (auto _ : state) {
    program = heap_per_row_in_child("program", sheet);
    today = heap_per_row_in_child("today", sheet);
  }
  state.counters["program_bytes_per_row"] = program;
  state.counters["today_bytes_per_row"] = today;
  state.counters["ratio"] = today > 0 ? program / today : 0;
}

}  // namespace

BENCHMARK(BM_TodayFirstFrame)->Arg(50)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TodayFirstFrame)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstFrame)->ArgsProduct({{50, 500, 2000}, {1}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstFrame)->ArgsProduct({{2000, 10000}, {0}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FullRebuild)->Arg(500)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddOne)->Arg(500)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditOne)->Arg(500)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteOne)->Arg(500)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quit)->ArgsProduct({{50, 500, 2000}, {1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Quit)->ArgsProduct({{2000, 10000}, {0}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Visit)->ArgsProduct({{10000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryPerRow)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_heap_per_row(const std::string& what) {
  Quiet quiet;
  const bool sheet = what.find(",sheet") != std::string::npos;
  auto heap = what.rfind("program", 0) == 0 ? program_heap : today_heap;
  heap(0, sheet);  // warms the toolkit's caches
  const double empty = static_cast<double>(heap(0, sheet));
  std::printf("%.1f\n", (static_cast<double>(heap(2000, sheet)) - empty) / 2000);
}
