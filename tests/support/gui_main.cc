#include "support/glib_capture.h"

#include <gtkmm/main.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  install_glib_log_writer();
  // No accessibility bus in the test session: keep its warnings out.
  setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(&argc, &argv)) {
    // A suite that ran no window test must not pass.
    std::fprintf(stderr, "No display: the window tests need one (run under xvfb-run).\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  return RUN_ALL_TESTS();
}
