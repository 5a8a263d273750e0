// Runs the benchmarks, then prints each measured figure as a ratio against
// the baseline it was run beside.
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
    for (const char* size : {"50", "500", "2000"}) {
      ratio(std::string("grid rebuild / floor at ") + size, "BM_GridRebuild/" + std::string(size) + "/",
            "BM_GridFloor/" + std::string(size) + "/", size == std::string("500") ? "<= 1.3" : "");
    }
    ratio("grid rebuild / floor in a scrolled window at 500", "BM_GridRebuild/500/",
          "BM_GridFloorScrolled/500/", "");
    ratio("unstyled grid rebuild / floor at 500", "BM_GridRebuildUnstyled/500/",
          "BM_GridFloor/500/", "");
    ratio("literal form / grid rebuild at 500", "BM_GridLiteral/500/", "BM_GridRebuild/500/",
          ">= 4");
    if (auto unfinished = counter_value("BM_GridLiteral/500/", "unfinished"); unfinished && *unfinished)
      std::printf("  (the literal form at 500 was stopped unfinished: its ratio is a lower bound)\n");
    ratio("grid rebuild / literal form at 50", "BM_GridRebuild/50/", "BM_GridLiteral/50/", "");
    ratio("start-up to first frame / floor at 500", "BM_StartupToFirstFrame/", "BM_StartupFloor/",
          "<= 1.5");
    ratio("start-up / floor with the bare grid at 500", "BM_StartupToFirstFrame/",
          "BM_StartupFloorWithGrid/", "");
    counter("peak RSS growth over 10 rebuilds at 500 (%)", "BM_GridRebuildMemory/",
            "peak_rss_growth_pct", "<= 5");
    counter("heap per row at 2000, program / bare widgets", "BM_MemoryPerRow/1/", "ratio",
            "<= 1.2");
    counter("the same without tenant.css", "BM_MemoryPerRow/0/", "ratio", "");
    ratio("one store / raw SQLite", "BM_Store/1/", "BM_StoreRawSqlite/1/", "");
    ratio("500 stores / raw SQLite", "BM_Store/500/", "BM_StoreRawSqlite/500/", "");
  }

 private:
  void ratio(const std::string& label, const std::string& a, const std::string& b,
             const char* target) const {
    auto x = find(times, a), y = find(times, b);
    if (x && y) std::printf("  %-46s %6.2f  [%s]\n", label.c_str(), *x / *y, target);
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

}  // namespace

int main(int argc, char** argv) {
  // Freed slices must go back to malloc, or a measurement made after another
  // one reuses its cache and looks smaller than it is.
  setenv("G_SLICE", "always-malloc", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "The benchmarks draw windows: run them under xvfb-run.\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
