#pragma once

#include <glib.h>

#include <functional>

// Runs `context`'s main loop (the default one when null) until `done` says
// so or `seconds` have gone by; true when it was done.
bool run_until(const std::function<bool()>& done, double seconds, GMainContext* context = nullptr);
// Runs it for `seconds`, whatever happens.
void run_for(double seconds, GMainContext* context = nullptr);
