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
    std::printf("\nRatios (lower is better; target in brackets)\n");
    for (const char* size : {"500", "2000"}) {
      const std::string full = std::string("BM_FullRebuild/") + size + "/";
      for (const char* change : {"Add", "Edit", "Delete"})
        ratio(std::string("one ") + change + " / full rebuild at " + size,
              std::string("BM_") + change + "One/" + size + "/", full, "<= 0.05");
    }
    for (const char* size : {"50", "500", "2000"})
      ratio(std::string("first frame / today's build at ") + size,
            std::string("BM_FirstFrame/") + size + "/1/", std::string("BM_TodayFirstFrame/") + size + "/",
            size == std::string("2000") ? "<= 0.1" : "");
    ratio("first frame at 10000 / at 2000 (no tenant.css)", "BM_FirstFrame/10000/0/",
          "BM_FirstFrame/2000/0/", "<= 2");
    for (const char* run : {"BM_Quit/50/1/", "BM_Quit/500/1/", "BM_Quit/2000/1/", "BM_Quit/2000/0/",
                            "BM_Quit/10000/0/"})
      milliseconds(std::string("window gone after Quitter, ") + run, run, "<= 100 ms");
    counter("window gone after Quitter at 10000 with tenant.css (s)", "BM_Visit/10000/1/",
            "quit_s", "<= 0.1");
    counter("heap per row at 2000, program / today's build", "BM_MemoryPerRow/1/", "ratio",
            "<= 1.0");
    counter("the same without tenant.css", "BM_MemoryPerRow/0/", "ratio", "");
    milliseconds("Factures du mois shown at 2000 (ms)", "BM_OpenInvoices/2000/0/", "<= 200 ms");
    milliseconds("the same, the year issued (ms)", "BM_OpenInvoices/2000/1/", "<= 200 ms");
    ratio("Factures du mois / grid's first frame at 2000", "BM_OpenInvoices/2000/0/",
          "BM_FirstFrame/2000/1/", "");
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
              "p95_ms", "< 1000");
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
  const std::string child_flag = "--heap-per-row=";
  if (argc > 1 && std::string(argv[1]).rfind(child_flag, 0) == 0) {
    print_heap_per_row(std::string(argv[1]).substr(child_flag.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
