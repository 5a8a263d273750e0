// The delete list and the tenant chooser on large registers: a keystroke
// in the chooser to the next frame, and one deletion from the list to the
// next frame; each window opened from its menu.
#include "bench_support.h"

#include "windows/customer_choose_customer.h"
#include "customer/customer_delete_customer.h"
#include "register/sqlite_register.h"
#include "support/window_probe.h"

#include <benchmark/benchmark.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <algorithm>
#include <vector>

namespace {

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); }
};

double milliseconds_since(gint64 start) {
  return static_cast<double>(g_get_monotonic_time() - start) / 1e3;
}

void keep_worst(std::vector<double>& times, benchmark::State& state, const char* name = "") {
  std::sort(times.begin(), times.end());
  state.counters[std::string(name) + "median_ms"] = times[times.size() / 2];
  state.counters[std::string(name) + "worst_ms"] = times.back();
}

// Runs the main loop until `window` has drawn a frame; the time its
// layout and drawing took, without the wait for the display's next frame.
double draw_frame_timed(Gtk::Window& window) {
  gint64 began = 0, ended = 0;
  auto before = window.signal_draw().connect(
      [&began](const Cairo::RefPtr<Cairo::Context>&) {
        began = g_get_monotonic_time();
        return false;
      },
      false);
  auto after = window.signal_draw().connect(
      [&ended](const Cairo::RefPtr<Cairo::Context>&) {
        ended = g_get_monotonic_time();
        return false;
      },
      true);
  // The layout runs in the frame too, just before the drawing.
  gint64 layout = 0;
  const gulong layout_tick = g_signal_connect_swapped(
      gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "layout",
      G_CALLBACK(+[](gint64* at) { *at = g_get_monotonic_time(); }), &layout);
  window.queue_draw();
  while (!ended) gtk_main_iteration_do(true);
  g_signal_handler_disconnect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), layout_tick);
  before.disconnect();
  after.disconnect();
  return static_cast<double>(ended - (layout ? std::min(layout, began) : began)) / 1e3;
}

// What a user types into the chooser, one keystroke at a time: a name
// narrowed down, then erased back to the whole register.
const char* const kTyping[] = {"l", "lo", "loc", "loca", "locataire 10", "locataire 104",
                               "locataire 1042", "locataire 10421", "locataire 1042",
                               "locataire 10", "loc", "", "5", "56", "5", ""};

// A keystroke in the chooser to the frame that shows the list filtered.
void BM_ChooserKeystroke(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), false);
  Quiet quiet;
  SqliteRegister shared(std::string("default_customer.db"));
  CustomerChooseCustomer chooser;
  chooser.set_register(shared);
  chooser.show_choose_customer();
  draw_frame(chooser);
  std::vector<double> times, work;
  std::size_t next = 0;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    chooser.entry_search.set_text(kTyping[next++ % G_N_ELEMENTS(kTyping)]);
    const double handler = milliseconds_since(start);
    const double frame = draw_frame_timed(chooser);
    times.push_back(milliseconds_since(start));
    // The program's own work: the handler, then the frame's layout and
    // drawing; the rest is the wait for the display's next frame.
    work.push_back(handler + frame);
  }
  keep_worst(times, state);
  keep_worst(work, state, "work_");
}

// One deletion as the user makes it (a row chosen, "Supprimer", the
// question answered) to the frame that shows the list without it: the
// register's DELETE, its whole list read again and printed, one row taken
// out of the store.
void BM_DeleteFromList(benchmark::State& state) {
  const int tenants = static_cast<int>(state.range(0));
  BenchRegister reg(tenants + 50, false);
  Quiet quiet;
  SqliteRegister shared(std::string("default_customer.db"));
  CustomerDeleteCustomer remove;
  remove.set_register(shared);
  remove.refresh_view_delete_customer();
  remove.show_delete_customer();
  draw_frame(remove);
  run_main_loop_for(100);
  auto* list = find_first<Gtk::TreeView>(remove);
  std::vector<double> times;
  int row = 3;
  for (auto _ : state) {
    state.PauseTiming();
    // Rows far apart: two clicks on one place would make a double click.
    row = row == 3 ? 9 : 3;
    click_row(*list, row);
    if (selected_row(*list) != row) {
      state.SkipWithError("the row clicked was not chosen");
      break;
    }
    state.ResumeTiming();
    const gint64 start = g_get_monotonic_time();
    remove.button_delete.clicked();
    button_labelled(*remove.question_shown(), "Supprimer")->clicked();
    draw_frame(remove);
    times.push_back(milliseconds_since(start));
  }
  keep_worst(times, state);
}

// The delete window opened as "Suppression Locataire" opens it in the
// program: listed, printed, drawn.
void BM_DeleteListOpen(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), false);
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    probe.item("Suppression Locataire").activate();
    draw_frame(probe.remove());
    state.SetIterationTime(milliseconds_since(start) / 1e3);
    probe.remove().hide();
  }
}

// The tenant chooser opened as "Modification Locataire" opens it: listed,
// drawn.
void BM_ChooserOpen(benchmark::State& state) {
  BenchRegister reg(static_cast<int>(state.range(0)), false);
  Quiet quiet;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  draw_frame(window);
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    probe.item("Modification Locataire").activate();
    draw_frame(probe.chooser());
    state.SetIterationTime(milliseconds_since(start) / 1e3);
    probe.chooser().hide();
  }
}

}  // namespace

BENCHMARK(BM_ChooserKeystroke)->Arg(500)->Arg(10000)->Iterations(48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteFromList)->Arg(500)->Arg(10000)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteListOpen)->Arg(500)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ChooserOpen)->Arg(500)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
