#include "shell/deferred_print.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

TEST(DeferredPrint, HoldsLinesInTheirOrderUntilFlushed) {
  GlibCapture capture;
  {
    DeferredPrint held;
    g_print("Chemin du repertoire : %s\n", "/x");
    g_print("snbC = %d\n", 1);
    EXPECT_EQ(capture.out, "");
    held.flush();
    EXPECT_EQ(capture.out, "Chemin du repertoire : /x\nsnbC = 1\n");
    g_print("Initialisation des donnees : 0\n");
    held.flush();  // once only
  }
  EXPECT_EQ(capture.out, "Chemin du repertoire : /x\nsnbC = 1\nInitialisation des donnees : 0\n");
  capture.take_out();
  {
    DeferredPrint held;
    g_print("gardé\n");
  }  // a run that ends before its first frame loses nothing
  EXPECT_EQ(capture.out, "gardé\n");
}
