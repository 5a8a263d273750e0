#pragma once

#include <functional>

// Runs `body` in a child process as an ordinary user, so that file
// permissions apply even when the tests run as root. True when it returned
// true.
bool run_unprivileged(const std::function<bool()>& body);

// Runs `body` in a child process as the same user: for limits that must
// not reach the test itself. True when it returned true.
bool run_in_child(const std::function<bool()>& body);
