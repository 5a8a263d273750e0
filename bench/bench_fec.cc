// The accountant's file of a year at 2,000 tenants (24,000 invoices and
// 24,000 payments): the accounts worked from the records, the entries
// lettered, formatted, encoded and written whole, against a floor that
// writes the same lines, held in memory, through the same atomic file.
#include "accounting/fec_export.h"
#include "invoices/atomic_file.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTenants = 2000;
const char* const kSiret = "73282932000074";

struct Records {
  std::vector<AccountDocument> documents;
  std::vector<Payment> payments;
  std::vector<PaymentReversal> reversals;
  std::vector<TenantIdentity> tenants;
};

// Monthly rent with provisions and VAT; most tenants pay on time, one in
// ten pays short, one in fifty has a payment reversed.
const Records& records() {
  static const Records r = [] {
    Records made;
    int number = 0;
    for (int t = 0; t < kTenants; ++t) {
      const std::string code = std::to_string(10000 + t);
      const std::string company = "Locataire n° " + std::to_string(t) + " Épicerie fine";
      made.tenants.push_back({code, company});
      for (int m = 1; m <= 12; ++m) {
        AccountDocument d;
        d.number = "2027-" + std::to_string(++number);
        d.issue_date = CalendarDate{2027, m, 1}.plus_days(-5);
        d.due_date = CalendarDate{2027, m, 1};
        d.tenant_code = code;
        d.company_name = company;
        d.period_year = 2027;
        d.period_month = m;
        d.rent = 50000 + t * 7;
        d.provisions = 10000;
        d.vat = (d.rent + d.provisions) / 5;
        Payment p;
        p.id = std::to_string(t * 12 + m);
        p.tenant_code = code;
        p.date = CalendarDate{2027, m, 3 + t % 20};
        p.amount = t % 10 == 0 ? d.with_tax() - 1000 : d.with_tax();
        p.account = 1 + t % 2;
        p.reference = "VIR " + p.id;
        made.documents.push_back(std::move(d));
        if (t % 50 == 0 && m == 6) made.reversals.push_back({p.id, CalendarDate{2027, 6, 28}, "rejet"});
        made.payments.push_back(std::move(p));
      }
    }
    return made;
  }();
  return r;
}

std::string read_whole(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "";
  std::string text(contents, length);
  g_free(contents);
  return text;
}

struct Folder {
  Folder() {
    char* made = g_dir_make_tmp("velmora-bench-fec-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

void BM_Fec(benchmark::State& state) {
  const Records& r = records();
  Folder folder;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The records as a read of the register hands them over.
    state.PauseTiming();
    std::vector<AccountDocument> documents = r.documents;
    std::vector<Payment> payments = r.payments;
    std::vector<PaymentReversal> reversals = r.reversals;
    state.ResumeTiming();
    const AccountBook book(std::move(documents), std::move(payments), std::move(reversals));
    std::string path, error;
    if (!write_fec(folder.path, kSiret, 2027, book, r.tenants, FecAccounts{}, path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    bytes = std::filesystem::file_size(path);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The same lines, already encoded, written from memory.
void BM_FecFloor(benchmark::State& state) {
  const Records& r = records();
  Folder folder;
  std::vector<std::string> lines;
  {
    const AccountBook book(r.documents, r.payments, r.reversals);
    std::string path, error;
    if (!write_fec(folder.path, kSiret, 2027, book, r.tenants, FecAccounts{}, path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string whole = read_whole(path);
    for (std::size_t from = 0, at; (at = whole.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(whole.substr(from, at - from + 1));
  }
  for (auto _ : state) {
    std::string text;
    for (const std::string& line : lines) text += line;
    std::string error;
    if (!write_file_atomically(folder.path + "/floor.txt", text, 0666, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

BENCHMARK(BM_FecFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Fec)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median") times[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void print() const {
    const auto ours = times.find("BM_Fec"), floor = times.find("BM_FecFloor");
    if (ours == times.end() || floor == times.end()) return;
    std::printf("\nFEC of a year at 2,000 tenants / the same lines written from memory: %.2f  [<= 2]\n",
                ours->second / floor->second);
  }

 private:
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}
