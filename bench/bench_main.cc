// Runs the benchmarks, then prints each measured figure as a ratio against
// the baseline it was run beside.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <gtkmm/main.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters)
        counters[run.benchmark_name()][name] = counter.value;
    }
  }

  void print_ratios() const {
    std::printf("\nFigures (target in brackets)\n");
    for (const char* size : {"2000", "10000", "100000"})
      ratio(std::string("first frame at ") + size + " / at 50", std::string("BM_FirstFrame/") + size + "/",
            "BM_FirstFrame/50/", size == std::string("100000") ? "<= 1.5" : "");
    counter_ratio("  beyond the reading of the register, at 100000 / at 50", "BM_FirstFrame/100000/",
                  "BM_FirstFrame/50/", "beyond_model_ms", "");
    for (const char* size : {"50", "2000", "10000", "100000"})
      ratio(std::string("first frame / floor at ") + size, std::string("BM_FirstFrame/") + size + "/",
            std::string("BM_FloorFirstFrame/") + size + "/", "");
    const char* const kinds[] = {"add", "edit", "delete"};
    for (int kind = 0; kind < 3; ++kind)
      for (const char* size : {"10000", "100000"}) {
        const std::string at = std::string("BM_Change/") + std::to_string(kind) + "/";
        ratio(std::string("one ") + kinds[kind] + " at " + size + " / at 500", at + size + "/",
              at + "500/", size == std::string("100000") ? "<= 1.2" : "");
        counter_ratio(std::string("  the window's refresh at ") + size + " / at 500",
                      at + size + "/", at + "500/", "refresh_ms", "");
        counter_ratio(std::string("  the frame after it at ") + size + " / at 500",
                      at + size + "/", at + "500/", "frame_ms", "");
      }
    for (const char* counter : {"median_ms", "p95_ms"})
      counter_ratio(std::string("Page Down at 100000 / at 2000, ") + counter, "BM_PageDown/100000/",
                    "BM_PageDown/2000/", counter, "<= 1.2");
    counter_ratio("Page Down / floor at 2000, median", "BM_PageDown/2000/", "BM_FloorPageDown/2000/",
                  "median_ms", "");
    for (const char* size : {"2000", "100000"})
      counter(std::string("scrollbar dragged, worst frame at ") + size + " (ms)",
              std::string("BM_Drag/") + size + "/", "worst_frame_ms", "");
    for (const char* size : {"50", "2000", "10000", "100000"})
      milliseconds(std::string("Quitter to exit at ") + size + " (ms)",
                   std::string("BM_QuitToExit/") + size + "/", "<= 100 ms");
    counter("peak resident per tenant at 100000 (bytes)", "BM_PeakResident/100000/",
            "bytes_per_tenant", "");
    counter("  the model's own data per tenant (bytes)", "BM_PeakResident/100000/",
            "model_bytes_per_tenant", "");
    counter("  beyond the model per tenant (bytes)", "BM_PeakResident/100000/",
            "beyond_model_bytes_per_tenant", "<= 2048");
    for (const char* size : {"10000", "100000"}) {
      counter(std::string("worst pause of a visit at ") + size + " (ms)",
              std::string("BM_Visit/") + size + "/", "worst_pause_ms", "<= 100");
      counter("  the grid's part of it (ms)", std::string("BM_Visit/") + size + "/",
              "worst_pause_of_the_grid_ms", "<= 100");
    }
    milliseconds("Factures du mois shown at 2000 (ms)", "BM_OpenInvoices/2000/0/", "<= 200 ms");
    milliseconds("the same, the year issued (ms)", "BM_OpenInvoices/2000/1/", "<= 200 ms");
    ratio("Factures du mois / grid's first frame at 2000", "BM_OpenInvoices/2000/0/",
          "BM_FirstFrame/2000/", "");
    milliseconds("Révisions des loyers shown at 10000 (ms)", "BM_OpenRevisions/10000/", "<= 300 ms");
    ratio("1000 revisions applied / 1000 edits", "BM_ApplyRevisions/1000/1/", "BM_ApplyRevisions/1000/0/",
          "<= 1.5");
    milliseconds("Situation des locataires shown at 2000 (ms)", "BM_OpenSituation/2000/1/", "<= 200 ms");
    ratio("Situation des locataires at 2000 / at 200", "BM_OpenSituation/2000/1/", "BM_OpenSituation/200/1/",
          "<= 1.2");
    counter("  its first opening at 2000 (ms)", "BM_OpenSituation/2000/1/", "first_ms", "<= 200 ms");
    counter_ratio("  its first opening at 2000 / at 200", "BM_OpenSituation/2000/1/", "BM_OpenSituation/200/1/",
                  "first_ms", "<= 1.2");
    milliseconds("  the same, the book read on the click, at 2000 (ms)", "BM_OpenSituation/2000/0/", "");
    ratio("  read on the click, at 2000 / at 200", "BM_OpenSituation/2000/0/", "BM_OpenSituation/200/0/", "");
    ratio("  kept / read on the click, at 2000", "BM_OpenSituation/2000/1/", "BM_OpenSituation/2000/0/", "");
    counter("  the book's first read at 2000, to its end (ms)", "BM_OpenSituation/2000/1/", "read_ms", "");
    counter("  the book's first read at 2000, longest step (ms)", "BM_OpenSituation/2000/1/", "longest_step_ms",
            "<= 100");
    counter("month's PDF at 2000, worst pause, on the loop (ms)", "BM_MonthPdfPause/0/", "worst_pause_ms", "");
    counter("  the same, drawn off the loop (ms)", "BM_MonthPdfPause/1/", "worst_pause_ms", "<= 100");
    counter_ratio("  worst pause, off / on the loop", "BM_MonthPdfPause/1/", "BM_MonthPdfPause/0/",
                  "worst_pause_ms", "");
    ratio("  the whole save, off / on the loop", "BM_MonthPdfPause/1/", "BM_MonthPdfPause/0/", "");
    counter("reminder letters at 2000, worst pause, on the loop (ms)", "BM_ReminderLettersPause/0/",
            "worst_pause_ms", "");
    counter("  the same, drawn off the loop (ms)", "BM_ReminderLettersPause/1/", "worst_pause_ms", "<= 100");
    counter_ratio("  worst pause, off / on the loop", "BM_ReminderLettersPause/1/", "BM_ReminderLettersPause/0/",
                  "worst_pause_ms", "");
    ratio("  the whole save, off / on the loop", "BM_ReminderLettersPause/1/", "BM_ReminderLettersPause/0/", "");
    counter("chooser keystroke, its work at 10000, median (ms)", "BM_ChooserKeystroke/10000/",
            "work_median_ms", "< 16.7");
    counter("chooser keystroke, its work at 10000, worst (ms)", "BM_ChooserKeystroke/10000/",
            "work_worst_ms", "< 16.7");
    counter("chooser keystroke to its frame at 10000, median (ms)", "BM_ChooserKeystroke/10000/",
            "median_ms", "");
    ratio("delete from the list at 10000 / at 500", "BM_DeleteFromList/10000/",
          "BM_DeleteFromList/500/", "<= 1.2");
    ratio("list store: one row gone / refilled, 10000", "BM_ListStoreOneRow/10000/",
          "BM_ListStoreRefilled/10000/", "");
    for (const char* size : {"500", "2000"}) {
      const std::string server = std::string("BM_DeskEditSeenServer/") + size + "/";
      const std::string file = std::string("BM_DeskEditSeenSqlite/") + size + "/";
      counter(std::string("edit seen on the other desk, server, ") + size + ", median ms", server,
              "median_ms", "< 100");
      counter(std::string("edit seen on the other desk, server, ") + size + ", p95 ms", server,
              "p95_ms", "< 100");
      counter(std::string("edit seen on the other desk, SQLite, ") + size + ", median ms", file,
              "median_ms", "< 1000");
      counter(std::string("edit seen on the other desk, SQLite, ") + size + ", p95 ms", file,
              "p95_ms", "<= 500");
    }
    for (const char* name : {"median_ms", "p95_ms"}) {
      counter(std::string("  the same, once-a-second look alone, 2000, ") + name,
              "BM_DeskEditSeenSqliteTimer/2000/", name, "");
      counter_ratio(std::string("  watched folder / once-a-second look, ") + name,
                    "BM_DeskEditSeenSqlite/2000/", "BM_DeskEditSeenSqliteTimer/2000/", name, "");
    }
    ratio("full read of 2000 tenants, server / SQLite", "BM_ReadAllServer/2000/",
          "BM_ReadAllSqlite/2000/", "");
    ratio("one store / raw SQLite", "BM_Store/1/", "BM_StoreRawSqlite/1/", "");
    ratio("500 stores / raw SQLite", "BM_Store/500/", "BM_StoreRawSqlite/500/", "");
  }

 private:
  void ratio(const std::string& label, const std::string& a, const std::string& b,
             const char* target) const {
    auto x = find(times, a), y = find(times, b);
    if (x && y) std::printf("  %-46s %6.2f  [%s]\n", label.c_str(), *x / *y, target);
  }
  void milliseconds(const std::string& label, const std::string& run, const char* target) const {
    if (auto x = find(times, run)) std::printf("  %-46s %6.1f  [%s]\n", label.c_str(), *x, target);
  }
  void counter_ratio(const std::string& label, const std::string& a, const std::string& b,
                     const std::string& name, const char* target) const {
    auto x = counter_value(a, name), y = counter_value(b, name);
    if (x && y && *y > 0) std::printf("  %-46s %6.2f  [%s]\n", label.c_str(), *x / *y, target);
  }
  void counter(const std::string& label, const std::string& benchmark, const std::string& name,
               const char* target) const {
    if (auto value = counter_value(benchmark, name))
      std::printf("  %-46s %6.2f  [%s]\n", label.c_str(), *value, target);
  }
  const double* counter_value(const std::string& benchmark, const std::string& name) const {
    for (const auto& [run, values] : counters)
      if (run.rfind(benchmark, 0) == 0)
        if (auto found = values.find(name); found != values.end()) return &found->second;
    return nullptr;
  }
  static const double* find(const std::map<std::string, double>& map, const std::string& key) {
    for (const auto& [name, value] : map)
      if (name.rfind(key, 0) == 0) return &value;
    return nullptr;
  }
  std::map<std::string, double> times;
  std::map<std::string, std::map<std::string, double>> counters;
};

std::string program_path;

}  // namespace

const std::string& bench_program_path() { return program_path; }

int main(int argc, char** argv) {
  program_path = argv[0];
  // Freed slices must go back to malloc, or a measurement made after another
  // one reuses its cache and looks smaller than it is.
  setenv("G_SLICE", "always-malloc", 1);
  // Run as scripts/bench.sh runs it: once without the accessibility bus,
  // once with it (VELMORA_BENCH_A11Y=1 inside a D-Bus session).
  if (!getenv("VELMORA_BENCH_A11Y")) setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "The benchmarks draw windows: run them under xvfb-run.\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  const std::string child_flag = "--model-bytes=";
  if (argc > 1 && std::string(argv[1]).rfind(child_flag, 0) == 0) {
    print_model_bytes(std::atoi(argv[1] + child_flag.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
