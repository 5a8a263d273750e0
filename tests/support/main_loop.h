#pragma once

#include <glib.h>

#include <algorithm>
#include <functional>

// Runs `context`'s main loop (the default one when null) until `done` says
// so or `seconds` have gone by; true when it was done.
bool run_until(const std::function<bool()>& done, double seconds, GMainContext* context = nullptr);
// Runs it for `seconds`, whatever happens.
void run_for(double seconds, GMainContext* context = nullptr);

// The longest stretch, in ms, that the default main loop went without
// running a 10 ms timeout, from the probe's making to longest_ms().
class MainLoopProbe {
 public:
  MainLoopProbe() {
    last = g_get_monotonic_time();
    source = g_timeout_add(10, [](gpointer self) -> gboolean {
      auto* probe = static_cast<MainLoopProbe*>(self);
      const gint64 now = g_get_monotonic_time();
      probe->longest = std::max(probe->longest, now - probe->last);
      probe->last = now;
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~MainLoopProbe() { g_source_remove(source); }
  MainLoopProbe(const MainLoopProbe&) = delete;
  MainLoopProbe& operator=(const MainLoopProbe&) = delete;
  gint64 longest_ms() const { return std::max(longest, g_get_monotonic_time() - last) / 1000; }

 private:
  guint source = 0;
  gint64 last = 0, longest = 0;
};
