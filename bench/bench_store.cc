// Storing tenants against raw SQLite on the same file.
#include "customer/tenant_store.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <string>

namespace {

struct StoreFile {
  StoreFile() {
    char* made = g_dir_make_tmp("velmora-bench-store-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    path = dir + "/tenants.db";
    TenantStore store;
    store.set_path_database_customer(path.c_str());
    store.create_database();
  }
  ~StoreFile() { std::filesystem::remove_all(dir); }
  std::string dir, path;
};

CustomerDataCustomer sample_tenant() {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns)
    record.*column.member = std::string("valeur");
  record.CompanyName = "Locataire";
  record.RentPeriodicity = "Trimestrielle";
  record.RentReview = "Avril";
  record.AnnualRentPreTax = "12000";
  return record;
}

void store_batch(benchmark::State& state) {
  StoreFile file;
  TenantStore store;
  store.set_path_database_customer(file.path.c_str());
  CustomerDataCustomer::copy(sample_tenant(), store.data_customer);
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(store.insert_table_customer());
  state.SetItemsProcessed(state.iterations() * batch);
}

void raw_batch(benchmark::State& state) {
  StoreFile file;
  sqlite3* db = nullptr;
  sqlite3_open(file.path.c_str(), &db);
  std::string names, marks;
  for (const auto& column : CustomerDataCustomer::columns) {
    names += std::string(names.empty() ? "" : ", ") + column.name;
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string sql = "INSERT INTO Customer (" + names + ") VALUES (" + marks + ")";
  const std::vector<Text> values = stored_values(sample_tenant());
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(run_bound(db, sql.c_str(), values));
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Store(benchmark::State& state) { store_batch(state); }
void BM_StoreRawSqlite(benchmark::State& state) { raw_batch(state); }

}  // namespace

BENCHMARK(BM_Store)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreRawSqlite)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
