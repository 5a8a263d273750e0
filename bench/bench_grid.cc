// The overview grid at every size, against the fair floor: the same pool of
// widgets, built once in the same scrolled window, after the same SELECT.
// The program's figures are also compared with themselves across sizes,
// which is what the targets ask: nothing may grow with the register but
// the reading of it.
#include "bench_support.h"

#include "billing/billable_months.h"
#include "register/sqlite_register.h"
#include "shell/trace_writer.h"
#include "support/process.h"
#include "support/x_window.h"

#include <benchmark/benchmark.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// The program's writer of its lines, as it runs, writing them nowhere.
struct QuietTrace {
  TraceWriter writer{[](const char*, std::size_t) {}};
};

// Keeps the program's lines off the report while it lives; they nest.
struct Quiet {
  Quiet()
      : print(g_set_print_handler([](const char*) {})),
        printerr(g_set_printerr_handler([](const char*) {})) {}
  ~Quiet() {
    g_set_print_handler(print);
    g_set_printerr_handler(printerr);
  }
  GPrintFunc print, printerr;
};

double seconds_since(gint64 start) {
  return static_cast<double>(g_get_monotonic_time() - start) / 1e6;
}

double milliseconds_since(gint64 start) { return 1000 * seconds_since(start); }

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The scrolled window as the main window sizes its own on this screen.
void size_like_the_program(Gtk::ScrolledWindow& scrolled) {
  scrolled.set_propagate_natural_width(true);
  scrolled.set_propagate_natural_height(true);
  scrolled.set_max_content_width(1240);
  scrolled.set_max_content_height(904);
}

Glib::RefPtr<Gtk::CssProvider> sheet_provider() {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_path("tenant.css");
  return provider;
}

// The floor: the SELECT of the whole register, then `rows` rows of the same
// cells, styled by one provider, in one Gtk::Grid in the same scrolled
// window, built once and never bound again.
struct Floor {
  Floor(int rows, BillableMonths& rules) {
    SqliteRegister file(std::string("default_customer.db"));
    std::vector<TenantRow> tenants;
    file.read_overview(tenants);
    const int n = std::min(rows, static_cast<int>(tenants.size()));
    auto style = sheet_provider();
    size_like_the_program(scrolled);
    grid.attach(*Gtk::make_managed<Gtk::Label>("Nom des locataires"), 0, 0, 1, 1);
    for (int m = 1; m <= 12; ++m) {
      auto* month = Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[m - 1]);
      month->set_hexpand(true);
      grid.attach(*month, m, 0, 1, 1);
    }
    for (int i = 0; i < n; ++i) {
      const CustomerDataCustomer& tenant = tenants[i].record;
      auto* name = Gtk::make_managed<Gtk::Button>(*tenant.CompanyName);
      name->set_size_request(140, 8);
      grid.attach(*name, 0, i + 1, 1, 1);
      const auto months = rules.get_list_months_billable(
          rules.get_periodicity(tenant.RentPeriodicity->c_str()),
          rules.convert_string_to_date_month(tenant.RentReview->c_str()));
      for (int m : months) {
        auto* cell = Gtk::make_managed<Gtk::Button>("X");
        cell->get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_USER);
        grid.attach(*cell, m, i + 1, 1, 1);
      }
      grid.attach(*Gtk::make_managed<Gtk::Label>(*tenant.RentReview), 13, i + 1, 1, 1);
    }
    grid.attach(*Gtk::make_managed<Gtk::Label>("Total factures"), 0, n + 2, 1, 1);
    for (int m = 1; m <= 12; ++m) grid.attach(*Gtk::make_managed<Gtk::Label>("0"), m, n + 2, 1, 1);
    scrolled.add(grid);
    window.add(scrolled);
    window.show_all();
    draw_frame(window);
  }
  Gtk::Window window;
  Gtk::ScrolledWindow scrolled;
  Gtk::Grid grid;
};

// How many lines the program's pool has on this screen.
std::size_t program_pool_size() {
  BenchRegister reg(5000);
  Quiet quiet;
  BillingManagement window;
  window.show_all();
  draw_frame(window);
  return BillingManagementProbe(window).grid().pool_size();
}

std::size_t pool_size() {
  static const std::size_t size = program_pool_size();
  return size;
}

// The reading of the register, as a render needs it: the SELECT and the
// model, with no window.
double model_milliseconds() {
  Quiet quiet;
  SqliteRegister file(std::string("default_customer.db"));
  BillableMonths rules;
  BillingTypeCustomerByMonth counters;
  const gint64 start = g_get_monotonic_time();
  std::vector<TenantRow> rows;
  const bool read = file.read_overview(rows).done();
  OverviewModel model = make_overview(std::move(rows), read, rules, counters);
  return milliseconds_since(start);
}

// The program from its start-up to its first frame; the whole measuring
// of the name column's texts, which follows in idle steps, apart.
void BM_FirstFrame(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  const double model = model_milliseconds();
  QuietTrace trace;
  double measured = 0, first = 0;
  int jump = 0;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    auto window = std::make_unique<BillingManagement>();
    window->show_all();
    draw_frame(*window);
    state.SetIterationTime(seconds_since(start));
    first += seconds_since(start);
    const gint64 rest = g_get_monotonic_time();
    OverviewGrid& grid = BillingManagementProbe(*window).grid();
    const int at_first = grid.total_natural_width();
    grid.complete();
    draw_frame(*window);
    measured += milliseconds_since(rest);
    // Settled: what every name measured changes nothing of the first frame.
    jump = std::max(jump, std::abs(grid.total_natural_width() - at_first));
    window->hide();
  }
  state.counters["model_ms"] = model;
  state.counters["rest_measured_ms"] = measured / static_cast<double>(state.iterations());
  state.counters["width_change_px"] = jump;
  state.counters["beyond_model_ms"] = 1000 * first / static_cast<double>(state.iterations()) - model;
}

void BM_FloorFirstFrame(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  const int rows = static_cast<int>(pool_size());
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    BillableMonths rules;
    auto floor = std::make_unique<Floor>(rows, rules);
    state.SetIterationTime(seconds_since(start));
    floor->window.hide();
  }
}

void exec(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// One add, edit or delete as the windows write it (the store's commit),
// then the window's refresh that the change scheduled, to the next frame.
// The view is in the middle of the register, where the change is.
void BM_Change(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int tenants = static_cast<int>(state.range(1));
  BenchRegister reg(tenants);
  Quiet quiet;
  QuietTrace trace;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  // As a second after the start: every name measured for its column.
  probe.grid().complete();
  auto adjustment = probe.scrolled().get_vadjustment();
  adjustment->set_value(adjustment->get_upper() / 2);
  draw_frame(window);
  TenantRegister& tenants_register = probe.tenant_register();
  int round = 0;
  double commit = 0, handler = 0, frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TenantRow middle;
    {
      std::vector<TenantRow> rows;  // what the window shows, to change a row of it
      tenants_register.read_overview(rows);
      // As the forms do: the row as it stands, whose version guards the write.
      std::optional<TenantRow> read_now;
      tenants_register.read_tenant(rows[rows.size() / 2 + round % 7].identity.key, read_now);
      middle = *read_now;
    }  // released before the timing goes on: the window does not pay for it
    state.ResumeTiming();
    const gint64 start = g_get_monotonic_time();
    RegisterResult written;
    if (kind == 0) {
      CustomerDataCustomer added;
      added.CompanyName = "Locataire " + std::to_string(100000 + tenants / 2) + " bis " +
                          std::to_string(round);
      added.RentPeriodicity = "Trimestrielle";
      added.RentReview = "Mars";
      added.AnnualRentPreTax = "9000";
      written = tenants_register.add_tenant(added);
    } else if (kind == 1) {
      CustomerDataCustomer edited = middle.record;
      edited.RentPeriodicity = round % 2 ? "Mensuelle" : "Semestrielle";
      written = tenants_register.update_tenant(middle.identity, middle.record, edited);
    } else {
      written = tenants_register.delete_tenant(middle.identity, middle.record.CompanyName);
    }
    commit += milliseconds_since(start);
    if (!written.done()) state.SkipWithError(("the write was not done: " + written.reason).c_str());
    // The refresh the window scheduled when told of the change, run now.
    gint64 step = g_get_monotonic_time();
    probe.show_refreshed_grid();
    handler += milliseconds_since(step);
    step = g_get_monotonic_time();
    draw_frame(window);
    frame += milliseconds_since(step);
    ++round;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["commit_ms"] = commit / n;
  state.counters["refresh_ms"] = handler / n;
  state.counters["frame_ms"] = frame / n;
}

// A key pressed and released on `window`, handled at once; the frame that
// shows it is left to the caller.
void send_key(Gtk::Window& window, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                    &keys, &n_keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    if (n_keys > 0) event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    gdk_event_set_device(event, gdk_seat_get_keyboard(
                                    gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Page Down with the focus in the grid, step by step, each to its frame.
void BM_PageDown(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  probe.grid().get_child_at(0, 1)->grab_focus();
  draw_frame(window);
  std::vector<double> steps;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    send_key(window, GDK_KEY_Page_Down);
    draw_frame(window);
    const double step = seconds_since(start);
    state.SetIterationTime(step);
    steps.push_back(1000 * step);
  }
  state.counters["median_ms"] = percentile(steps, 0.5);
  state.counters["p95_ms"] = percentile(steps, 0.95);
}

// The same pool in the same scrolled window, scrolled a page each frame.
void BM_FloorPageDown(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  BillableMonths rules;
  Floor floor(static_cast<int>(pool_size()), rules);
  auto adjustment = floor.scrolled.get_vadjustment();
  std::vector<double> steps;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    double next = adjustment->get_value() + adjustment->get_page_increment();
    if (next > adjustment->get_upper() - adjustment->get_page_size()) next = 0;
    adjustment->set_value(next);
    draw_frame(floor.window);
    const double step = seconds_since(start);
    state.SetIterationTime(step);
    steps.push_back(1000 * step);
  }
  state.counters["median_ms"] = percentile(steps, 0.5);
  state.counters["p95_ms"] = percentile(steps, 0.95);
}

// The scrollbar dragged from the top to the bottom, a frame at each of 200
// places: the worst frame.
void BM_Drag(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  auto adjustment = probe.scrolled().get_vadjustment();
  double worst = 0;
  std::vector<double> frames;
  for (auto _ : state) {
    for (int step = 0; step <= 200; ++step) {
      const gint64 start = g_get_monotonic_time();
      adjustment->set_value(step / 200.0 * (adjustment->get_upper() - adjustment->get_page_size()));
      draw_frame(window);
      frames.push_back(milliseconds_since(start));
      worst = std::max(worst, frames.back());
    }
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["median_frame_ms"] = percentile(frames, 0.5);
}

// A register of `tenants` in a fresh folder, for the program itself.
struct ProgramFolder {
  explicit ProgramFolder(int tenants) : reg(tenants) {}
  BenchRegister reg;
};

// "Quitter" (a close request, which runs the same handler) until the
// program's process has ended, with tenant.css.
void BM_QuitToExit(benchmark::State& state) {
  ProgramFolder folder(static_cast<int>(state.range(0)));
  XSession x;
  double shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const gint64 started = g_get_monotonic_time();
    Process velmora(VELMORA_PATH, {}, folder.reg.directory());
    velmora.wait_for_output("Initialisation des donnees : 0\n", 120);
    const unsigned long id = x.wait_for_window("Velmora", velmora.id(), 120);
    shown += seconds_since(started);
    g_usleep(1'500'000);  // the names are measured by then
    state.ResumeTiming();
    const gint64 start = g_get_monotonic_time();
    x.request_close(id);
    const int status = velmora.wait(600);
    state.SetIterationTime(seconds_since(start));
    if (status != 0) state.SkipWithError("velmora did not end with status 0");
  }
  state.counters["window_shown_s"] = shown / static_cast<double>(state.iterations());
}

// The peak resident size of the program, started in a folder, once it no
// longer uses the processor.
long program_peak_kb(const std::string& directory) {
  XSession x;
  Process velmora(VELMORA_PATH, {}, directory);
  velmora.wait_for_output("Initialisation des donnees : 0\n", 120);
  const unsigned long id = x.wait_for_window("Velmora", velmora.id(), 120);
  auto cpu = [&velmora] {
    std::ifstream stat("/proc/" + std::to_string(velmora.id()) + "/stat");
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
      if (i >= 14) ticks += std::stol(field);
    return ticks;
  };
  for (long last = -1, same = 0; same < 4;) {
    g_usleep(500'000);
    const long now = cpu();
    same = now == last ? same + 1 : 0;
    last = now;
  }
  long peak = 0;
  std::ifstream status("/proc/" + std::to_string(velmora.id()) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
  x.request_close(id);
  velmora.wait(60);
  return peak;
}

// Heap that the register's data takes in a window: the store's list and
// the model made from it, per tenant, measured in a fresh process.
double model_bytes_in_child(int tenants) {
  const std::string flag = "--model-bytes=" + std::to_string(tenants);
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

void BM_PeakResident(benchmark::State& state) {
  const int tenants = static_cast<int>(state.range(0));
  double per_tenant = 0, model = 0;
  for (auto _ : state) {
    long empty = 0, full = 0;
    {
      ProgramFolder folder(0);
      empty = program_peak_kb(folder.reg.directory());
    }
    {
      ProgramFolder folder(tenants);
      full = program_peak_kb(folder.reg.directory());
    }
    per_tenant = 1024.0 * static_cast<double>(full - empty) / tenants;
    model = model_bytes_in_child(tenants);
  }
  state.counters["bytes_per_tenant"] = per_tenant;
  state.counters["model_bytes_per_tenant"] = model;
  state.counters["beyond_model_bytes_per_tenant"] = per_tenant - model;
}

// A user's visit: start, an edit, a delete, another program's DELETE and
// VACUUM (which renumbers every row), the view scrolled to the end,
// leaving. Each action runs to its frame; what keeps the window from
// answering is timed: the handler's own run, and every main loop dispatch
// after it. Both are reported, and the grid's part of the handler apart
// from the reading of the register.
void BM_Visit(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)));
  Quiet quiet;
  double worst = 0, worst_grid = 0, start_ms = 0, quit_ms = 0, probe_worst_ms = 0,
         on_the_loop_ms = 0, read_ms = 0;
  for (auto _ : state) {
    // Until `window` has drawn, then the idle steps that follow.
    auto run_until_drawn = [&](Gtk::Window& window) {
      bool drawn = false;
      auto connection = window.signal_draw().connect(
          [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
            drawn = true;
            return false;
          },
          false);
      window.queue_draw();
      for (int idle = 0; !drawn || (idle < 1000 && gtk_events_pending()); idle += drawn) {
        const gint64 start = g_get_monotonic_time();
        gtk_main_iteration_do(!drawn);
        const double took = milliseconds_since(start);
        worst = std::max(worst, took);
        worst_grid = std::max(worst_grid, took);
      }
      connection.disconnect();
    };
    const gint64 started = g_get_monotonic_time();
    auto window = std::make_unique<BillingManagement>();
    window->show_all();
    run_until_drawn(*window);
    start_ms = milliseconds_since(started);
    worst = worst_grid = 0;  // the window answers from its first frame on
    BillingManagementProbe probe(*window);
    TenantRegister& tenants_register = probe.tenant_register();
    // A probe that asks the main loop every 10 ms, as a desktop does: the
    // longest it waits for an answer beyond its 10 ms.
    double probe_worst = 0;
    gint64 probe_last = g_get_monotonic_time();
    sigc::connection asking = Glib::signal_timeout().connect(
        [&] {
          const gint64 now = g_get_monotonic_time();
          probe_worst = std::max(probe_worst, (now - probe_last) / 1000.0 - 10);
          probe_last = now;
          return true;
        },
        10);
    auto change = [&](const std::function<void()>& write) {
      write();
      // What the other program did here is not the window's pause.
      probe_last = g_get_monotonic_time();
      // The refresh the window scheduled, run as the main loop would.
      const gint64 start = g_get_monotonic_time();
      probe.show_refreshed_grid();
      worst = std::max(worst, milliseconds_since(start));
      // A re-read on its thread, until its rows are shown.
      for (const gint64 limit = g_get_monotonic_time() + 60'000'000;
           overview_rereads_under_way() > 0 && g_get_monotonic_time() < limit;) {
        if (!gtk_events_pending()) {
          g_usleep(500);
          continue;
        }
        const gint64 dispatch = g_get_monotonic_time();
        gtk_main_iteration_do(false);
        worst = std::max(worst, milliseconds_since(dispatch));
      }
      run_until_drawn(*window);
    };
    std::vector<TenantRow> rows;  // what the window shows, to change rows of it
    tenants_register.read_overview(rows);
    // As the forms do: each row as it stands, whose version guards the write.
    auto as_it_stands = [&](std::size_t index) {
      std::optional<TenantRow> now;
      tenants_register.read_tenant(rows[index].identity.key, now);
      return *now;
    };
    const std::size_t middle = rows.size() / 2;
    change([&] {
      TenantRow row = as_it_stands(middle);
      CustomerDataCustomer edited = row.record;
      edited.AnnualRentPreTax = "7777";
      tenants_register.update_tenant(row.identity, row.record, edited);
    });
    change([&] {
      const TenantRow row = as_it_stands(middle + 1);
      tenants_register.delete_tenant(row.identity, row.record.CompanyName);
    });
    change([&] {
      exec("DELETE FROM Customer WHERE rowid IN (SELECT rowid FROM Customer LIMIT 1); VACUUM;");
      // Seen now rather than at the register's next look, a second later.
      if (auto* file = dynamic_cast<SqliteRegister*>(&tenants_register)) file->look_for_changes();
    });
    {
      // The baseline, in the same run: the same re-read done in one
      // dispatch of the main loop, as the window did it before.
      const gint64 start = g_get_monotonic_time();
      std::vector<TenantRow> all;
      tenants_register.read_overview(all);
      read_ms = milliseconds_since(start);
      BillableMonths rules;
      BillingTypeCustomerByMonth counters;
      OverviewModel model = make_overview(std::move(all), true, rules, counters);
      on_the_loop_ms = milliseconds_since(start);
      benchmark::DoNotOptimize(model.totals);
      probe_last = g_get_monotonic_time();
    }
    // The scrollbar's thumb taken to the bottom in 25 moves.
    auto adjustment = probe.scrolled().get_vadjustment();
    for (int step = 1; step <= 25; ++step) {
      adjustment->set_value(step / 25.0 * (adjustment->get_upper() - adjustment->get_page_size()));
      run_until_drawn(*window);
    }
    asking.disconnect();
    probe_worst_ms = probe_worst;
    // Off the screen: the process ends there.
    const gint64 leaving = g_get_monotonic_time();
    probe.quit();
    gdk_display_sync(gdk_display_get_default());
    quit_ms = milliseconds_since(leaving);
    window.reset();
  }
  state.counters["start_ms"] = start_ms;
  state.counters["worst_pause_ms"] = worst;
  state.counters["worst_pause_of_the_grid_ms"] = worst_grid;
  state.counters["quit_ms"] = quit_ms;
  state.counters["probe_worst_wait_ms"] = probe_worst_ms;
  state.counters["reread_on_the_loop_ms"] = on_the_loop_ms;
  state.counters["of_it_the_select_ms"] = read_ms;
  state.counters["worst_pause_against_reread_on_the_loop"] =
      on_the_loop_ms > 0 ? worst / on_the_loop_ms : 0;
}

}  // namespace

BENCHMARK(BM_FirstFrame)->Arg(50)->Arg(2000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FloorFirstFrame)->Arg(50)->Arg(2000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Change)->ArgsProduct({{0, 1, 2}, {500, 10000, 100000}})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageDown)->Arg(2000)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FloorPageDown)->Arg(2000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Drag)->Arg(2000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuitToExit)->Arg(50)->Arg(2000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PeakResident)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Visit)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_model_bytes(int tenants) {
  Quiet quiet;
  BenchRegister reg(tenants);
  SqliteRegister file(std::string("default_customer.db"));
  BillableMonths rules;
  BillingTypeCustomerByMonth counters;
  const std::size_t before = heap_in_use();
  std::vector<TenantRow> rows;
  const bool read = file.read_overview(rows).done();
  OverviewModel model = make_overview(std::move(rows), read, rules, counters);
  std::printf("%.1f\n", static_cast<double>(heap_in_use() - before) / tenants);
}
