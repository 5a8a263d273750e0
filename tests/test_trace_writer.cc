#include "shell/trace_writer.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// What a writer slowed down on purpose wrote: every piece waits a while,
// so that the main thread is well ahead of it.
struct SlowOutput {
  std::mutex lock;
  std::string text;
  TraceWriter::Sink sink() {
    return [this](const char* piece, std::size_t size) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> guard(lock);
      text.append(piece, size);
    };
  }
  std::string taken() {
    std::lock_guard<std::mutex> guard(lock);
    return text;
  }
};

}  // namespace

// Lines printed and lines formatted later come out in the order they were
// given, each whole, however far behind the writer is; what is owed at the
// end is written before the writer goes, and printing is direct after it.
TEST(TraceWriter, WritesEverythingInTheOrderGivenAndAllOfItAtTheEnd) {
  GlibCapture capture;
  SlowOutput output;
  std::string expected;
  {
    TraceWriter writer(output.sink());
    for (int round = 0; round < 20; ++round) {
      g_print("Buttton addC\n");
      TraceWriter::print_later([round](std::string& out) {
        for (int row = 0; row < 3000; ++row) out += "Nom T" + std::to_string(row) + "\nMensuelle\n";
        out += "snbC = " + std::to_string(round) + "\n";
      });
      expected += "Buttton addC\n";
      for (int row = 0; row < 3000; ++row) expected += "Nom T" + std::to_string(row) + "\nMensuelle\n";
      expected += "snbC = " + std::to_string(round) + "\n";
    }
    g_print("Initialisation des donnees : %d\n", 0);
    expected += "Initialisation des donnees : 0\n";
    EXPECT_LT(output.taken().size(), expected.size());  // the main thread did not wait
    EXPECT_EQ(capture.out, "");
  }
  const std::string written = output.taken();
  EXPECT_TRUE(written == expected) << written.size() << " bytes written of " << expected.size()
                                   << ", first difference at "
                                   << std::mismatch(written.begin(), written.end(), expected.begin(),
                                                    expected.end()).first - written.begin();
  g_print("après\n");
  EXPECT_EQ(capture.out, "après\n");

  // With no writer, the lines are printed at once.
  TraceWriter::print_later([](std::string& out) { out += "snbC = 1\n"; });
  EXPECT_EQ(capture.out, "après\nsnbC = 1\n");
}
