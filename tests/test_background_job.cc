// A long job on a thread of its own: its progress and its end come back on
// the main loop that started it, which keeps running meanwhile; a cancel
// stops it and is told; a job destroyed tells nothing.
#include "shell/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Runs the default main context until `done`, at most 10 s; how many times
// a 5 ms timeout ran meanwhile.
int run_until(const std::function<bool()>& done) {
  int ticks = 0;
  const guint tick = g_timeout_add(5, [](gpointer count) -> gboolean {
    ++*static_cast<int*>(count);
    return G_SOURCE_CONTINUE;
  }, &ticks);
  const gint64 end = g_get_monotonic_time() + 10'000'000;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return ticks;
}

// Runs the default main context for 100 ms.
void run_a_while() {
  const gint64 end = g_get_monotonic_time() + 100'000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
}

}  // namespace

TEST(BackgroundJob, ItsProgressAndItsEndComeBackOnTheMainLoopWhichKeepsRunning) {
  const std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> worked_elsewhere{false};
  std::size_t last_done = 0, reports = 0;
  bool progress_elsewhere = false, out_of_order = false;
  int endings = 0;
  bool said_cancelled = true, ended_elsewhere = false;
  constexpr std::size_t kSteps = 40;
  BackgroundJob job(
      [&](BackgroundJob::Control& control) {
        worked_elsewhere = std::this_thread::get_id() != main_thread;
        for (std::size_t i = 1; i <= kSteps; ++i) {
          g_usleep(5000);
          control.progress(i, kSteps);
        }
        return true;
      },
      [&](std::size_t done, std::size_t total) {
        progress_elsewhere |= std::this_thread::get_id() != main_thread;
        out_of_order |= done < last_done || total != kSteps;
        last_done = done;
        ++reports;
      },
      [&](bool cancelled) {
        ++endings;
        said_cancelled = cancelled;
        ended_elsewhere = std::this_thread::get_id() != main_thread;
      });
  const int ticks = run_until([&] { return endings > 0; });
  // 200 ms of work: the loop ran its 5 ms timeout all along.
  EXPECT_GT(ticks, 10);
  EXPECT_TRUE(worked_elsewhere);
  EXPECT_GT(reports, 0u);
  EXPECT_FALSE(progress_elsewhere);
  EXPECT_FALSE(out_of_order);
  EXPECT_EQ(endings, 1);
  EXPECT_FALSE(said_cancelled);
  EXPECT_FALSE(ended_elsewhere);
  EXPECT_FALSE(job.running());
  // Nothing more comes after the end.
  run_a_while();
  EXPECT_EQ(endings, 1);
}

TEST(BackgroundJob, ACancelStopsTheWorkAndIsTold) {
  std::atomic<int> steps{0};
  std::optional<bool> told;
  BackgroundJob job(
      [&](BackgroundJob::Control& control) {
        while (!control.cancelled()) {
          ++steps;
          g_usleep(1000);
        }
        return false;
      },
      nullptr, [&](bool cancelled) { told = cancelled; });
  run_until([&] { return steps > 5; });
  EXPECT_FALSE(told);
  job.cancel();
  run_until([&] { return told.has_value(); });
  ASSERT_TRUE(told);
  EXPECT_TRUE(*told);
}

TEST(BackgroundJob, AJobDestroyedWhileItRunsIsStoppedAndTellsNothing) {
  std::atomic<bool> stopped{false};
  std::atomic<int> steps{0};
  bool told = false, progressed = false;
  auto job = std::make_unique<BackgroundJob>(
      [&](BackgroundJob::Control& control) {
        while (!control.cancelled()) {
          control.progress(++steps, 0);
          g_usleep(1000);
        }
        stopped = true;
        return false;
      },
      [&](std::size_t, std::size_t) { progressed = true; }, [&](bool) { told = true; });
  while (steps < 5) g_usleep(1000);
  job.reset();
  // The work saw the cancel before the owner went on.
  EXPECT_TRUE(stopped);
  run_a_while();
  EXPECT_FALSE(told);
  EXPECT_FALSE(progressed);
}
