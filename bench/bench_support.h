#pragma once

#include "shell/billing_management.h"
#include "support/window_probe.h"

#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <string>

// A working directory holding a register of `tenants` tenants of mixed
// periodicities and a small style sheet; removed at the end.
class BenchRegister {
 public:
  explicit BenchRegister(int tenants, bool style_sheet = true);
  ~BenchRegister();
  const std::string& directory() const { return dir; }
  std::string database() const { return dir + "/default_customer.db"; }

 private:
  std::string dir;
  std::string previous;
};

// Runs the main loop until `window` has drawn a frame.
void draw_frame(Gtk::Window& window);

// Bytes the heap holds in use now, mapped blocks included.
std::size_t heap_in_use();
// The process's peak resident size, in kilobytes.
long peak_rss_kb();

// This benchmark program's own path, to run a measurement in a fresh process.
const std::string& bench_program_path();
// Prints the heap per tenant that the store's list and the model of
// `tenants` tenants take: the child side of BM_PeakResident.
void print_model_bytes(int tenants);
