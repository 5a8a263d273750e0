#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How an operation on the register ended.
enum class RegisterOutcome {
  done,
  conflict,     // the row was changed or removed elsewhere since it was read
  unavailable,  // locked by another program, server gone: can be tried again
  refused,      // read-only, constraint, permission
  failed,
};

struct RegisterResult {
  RegisterOutcome outcome = RegisterOutcome::done;
  std::string reason;  // in plain French, for the user, when not done

  bool done() const { return outcome == RegisterOutcome::done; }
  bool can_retry() const { return outcome == RegisterOutcome::unavailable; }
  static RegisterResult with(RegisterOutcome outcome, std::string reason) {
    return RegisterResult{outcome, std::move(reason)};
  }
};

// What changed: the keys of the rows written or seen changed, or, when the
// engine cannot tell, everything.
struct RegisterChange {
  bool everything = false;
  std::vector<std::int64_t> keys;
  bool company = false;
  bool journal = false;
  bool accounts = false;  // payments, reversals, reminders
  bool indexation = false;  // index values, rent revisions
};
