// Two desks on one register: how long one desk's edit takes to reach the
// other, on a server (told at once) and on an SQLite file (looked at when
// its folder tells of a write, against the once-a-second look alone); and a
// full read from each.
#include "register/postgres_register.h"
#include "register/sqlite_register.h"
#include "support/main_loop.h"
#include "support/pg_server.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// A register of `tenants` whole records, as the copy writes them.
StoredRegister sample(int tenants) {
  StoredRegister whole;
  const char* const periodicities[] = {"MONTHLY", "QUARTERLY", "BIANNUAL"};
  for (int i = 0; i < tenants; ++i) {
    std::vector<Text> values;
    for (const auto& column : CustomerDataCustomer::columns)
      values.emplace_back(std::string(column.name) + " " + std::to_string(i));
    values[CustomerDataCustomer::column_index("CompanyName")] =
        "Locataire " + std::to_string(100000 + i);
    values[CustomerDataCustomer::column_index("RentPeriodicity")] = periodicities[i % 3];
    values[CustomerDataCustomer::column_index("RentReview")] = "APRIL";
    values[CustomerDataCustomer::column_index("AnnualRentPreTax")] = std::to_string(6000 + i);
    whole.tenants.push_back(std::move(values));
  }
  return whole;
}

// Where the two desks work: a database of its own on the throwaway server,
// or an SQLite file in a temporary folder.
class Office {
 public:
  Office(bool server, int tenants) {
    if (server) {
      database = std::make_unique<PgDatabase>();
    } else {
      char* made = g_dir_make_tmp("velmora-bench-desks-XXXXXX", nullptr);
      folder = made;
      g_free(made);
      SqliteRegister file{Text(folder + "/registre.db")};
      file.create();
    }
    auto first = desk();
    CopyCounts counts;
    first_write = dynamic_cast<CopyableRegister&>(*first).write_stored(sample(tenants), counts);
  }
  ~Office() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::unique_ptr<TenantRegister> desk() const {
    if (database) return std::make_unique<PostgresRegister>(database->uri());
    return std::make_unique<SqliteRegister>(Text(folder + "/registre.db"));
  }
  RegisterResult first_write;

 private:
  std::unique_ptr<PgDatabase> database;
  std::string folder;
};

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const std::size_t at = std::min(samples.size() - 1,
                                  static_cast<std::size_t>(p * static_cast<double>(samples.size())));
  return samples[at];
}

// From desk A's save to desk B holding the row as it now stands.
void edit_seen(benchmark::State& state, bool server, bool timer_only = false) {
  const int tenants = static_cast<int>(state.range(0));
  g_set_print_handler([](const char*) {});
  Office office(server, tenants);
  if (!office.first_write.done()) {
    state.SkipWithError(office.first_write.reason.c_str());
    return;
  }
  auto a = office.desk(), b = office.desk();
  std::vector<TenantRow> rows;
  a->read_tenants(rows);
  std::vector<TenantRow> shown;
  b->read_tenants(shown);
  std::int64_t waiting_for = 0;
  bool everything = false;
  std::optional<TenantRow> reread;
  b->signal_changed.connect([&](const RegisterChange& change) {
    // What a grid does: re-read the rows it is told of, or all of them.
    if (change.everything) {
      std::vector<TenantRow> all;
      b->read_tenants(all);
      everything = true;
      for (TenantRow& row : all)
        if (row.identity.key == waiting_for) reread = row;
      return;
    }
    for (std::int64_t key : change.keys) {
      std::optional<TenantRow> row;
      b->read_tenant(key, row);
      if (key == waiting_for) reread = row;
    }
  });
  unsigned timer = 0;
  if (timer_only) {
    // The look as it was before the folder was watched: once a second.
    timer = g_timeout_add_seconds(
        1,
        [](gpointer desk) -> gboolean {
          static_cast<SqliteRegister*>(desk)->look_for_changes();
          return G_SOURCE_CONTINUE;
        },
        dynamic_cast<SqliteRegister*>(b.get()));
    dynamic_cast<SqliteRegister&>(*b).look_for_changes();
  } else {
    b->watch();
  }
  run_for(0.2);

  std::mt19937 random(7);
  std::vector<double> samples;
  int n = 0;
  std::uniform_real_distribution<double> phase(0.0, 1.0);
  for (auto _ : state) {
    // A user saves at any moment, not just after the file was looked at.
    if (!server) run_for(phase(random));
    TenantRow& row = rows[random() % rows.size()];
    CustomerDataCustomer edited = row.record;
    edited.PhoneNumber = "06 " + std::to_string(++n);
    waiting_for = row.identity.key;
    reread.reset();
    const gint64 start = g_get_monotonic_time();
    if (!a->update_tenant(row.identity, row.record, edited).done()) {
      state.SkipWithError("the edit was not saved");
      break;
    }
    row.record = edited;
    const bool seen = run_until([&] { return reread && reread->record.PhoneNumber == edited.PhoneNumber; },
                                5.0);
    const double seconds = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
    if (!seen) {
      state.SkipWithError("desk B never saw the edit");
      break;
    }
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000);
  }
  if (!samples.empty()) {
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
  }
  state.counters["everything"] = everything ? 1 : 0;
  if (timer) g_source_remove(timer);
  g_set_print_handler(nullptr);
}

void read_all(benchmark::State& state, bool server) {
  g_set_print_handler([](const char*) {});
  Office office(server, static_cast<int>(state.range(0)));
  auto desk = office.desk();
  std::vector<TenantRow> rows;
  for (auto _ : state) {
    if (!desk->read_tenants(rows).done()) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["tenants"] = static_cast<double>(rows.size());
  g_set_print_handler(nullptr);
}

void BM_DeskEditSeenServer(benchmark::State& state) { edit_seen(state, true); }
void BM_DeskEditSeenSqlite(benchmark::State& state) { edit_seen(state, false); }
void BM_DeskEditSeenSqliteTimer(benchmark::State& state) { edit_seen(state, false, true); }
void BM_ReadAllServer(benchmark::State& state) { read_all(state, true); }
void BM_ReadAllSqlite(benchmark::State& state) { read_all(state, false); }

}  // namespace

BENCHMARK(BM_DeskEditSeenServer)->Arg(500)->Arg(2000)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DeskEditSeenSqlite)->Arg(500)->Arg(2000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DeskEditSeenSqliteTimer)->Arg(2000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadAllServer)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllSqlite)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
