#include "bench_support.h"

#include "customer/tenant_store.h"

#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

BenchRegister::BenchRegister(int tenants, bool style_sheet) {
  char* made = g_dir_make_tmp("velmora-bench-XXXXXX", nullptr);
  dir = made;
  g_free(made);
  previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  std::ofstream("tenant.conf") << "FILE_TENANT default_customer.db\n";
  if (style_sheet) std::ofstream("tenant.css") << "button { padding: 2px; }\n";

  TenantStore store;
  store.set_path_database_customer("default_customer.db");
  store.create_database();
  sqlite3_exec(store.database.get(), "BEGIN", nullptr, nullptr, nullptr);
  const char* const periodicities[] = {"Mensuelle", "Trimestrielle", "Semestrielle"};
  const char* const sql = "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, "
                          "AnnualRentPreTax) VALUES (?, ?, ?, ?)";
  for (int i = 0; i < tenants; ++i) {
    store.data_customer.CompanyName = "Locataire " + std::to_string(100000 + i);
    store.data_customer.RentPeriodicity = periodicities[i % 3];
    store.data_customer.RentReview = billing_labels::months_fr[i % 12];
    store.data_customer.AnnualRentPreTax = std::to_string(6000 + i);
    // One connection for the whole fill: insert_table_customer opens its own.
    const std::vector<Text> values = stored_values(store.data_customer);
    run_bound(store.database.get(), sql, {values[1], values[14], values[13], values[15]});
  }
  sqlite3_exec(store.database.get(), "COMMIT", nullptr, nullptr, nullptr);
}

BenchRegister::~BenchRegister() {
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void draw_frame(Gtk::Window& window) {
  bool drawn = false;
  auto connection = window.signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      false);
  window.queue_draw();
  while (!drawn) gtk_main_iteration_do(true);
  connection.disconnect();
}

std::size_t heap_in_use() {
  malloc_trim(0);
  // Large blocks, a long list's for one, are mapped apart from the heap.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
