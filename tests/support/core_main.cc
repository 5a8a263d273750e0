#include "support/glib_capture.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  install_glib_log_writer();
  return RUN_ALL_TESTS();
}
