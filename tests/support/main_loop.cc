#include "support/main_loop.h"

bool run_until(const std::function<bool()>& done, double seconds, GMainContext* context) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  // Wakes the loop now and then, so that the deadline is seen.
  GSource* tick = g_timeout_source_new(10);
  g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr,
                        nullptr);
  g_source_attach(tick, context);
  bool finished = done();
  while (!finished && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(context, TRUE);
    finished = done();
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  return finished;
}

void run_for(double seconds, GMainContext* context) {
  run_until([] { return false; }, seconds, context);
}
