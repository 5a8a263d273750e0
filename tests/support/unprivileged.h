#pragma once

#include <functional>

// Runs `body` in a child process as an ordinary user, so that file
// permissions apply even when the tests run as root. True when it returned
// true.
bool run_unprivileged(const std::function<bool()>& body);
