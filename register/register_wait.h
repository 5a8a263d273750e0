#pragma once

#include <glib.h>

#include <functional>

// What a register call waits for (a server's answer, another program's
// lock) is waited for here, the thread's main loop running meanwhile: the
// windows keep drawing and taking input. The calls stay synchronous, so
// the register is not entered again while one waits: a call made from the
// loop meanwhile is refused at once, and what the register does by itself
// (watching, reconnecting, announcing) is put off until the wait is over.
class RegisterWait {
 public:
  enum class Cause { server, lock };
  enum class End {
    ready,      // the socket is ready, or the nap is over
    expired,    // the deadline passed
    retried,    // the user asked to wait again: a fresh deadline
    abandoned,  // the user gave up
  };

  // What the windows show once a wait of this thread has lasted
  // kNoticeMicroseconds, with "Réessayer" and "Annuler", and take back when
  // it ends.
  struct Notice {
    std::function<void(Cause)> show;
    std::function<void()> hide;
  };
  static void set_notice(Notice notice);
  // The user's answer to the notice. Giving up ends the action: its
  // later waits end at once, until the loop is idle again.
  static void retry();
  static void abandon();
  // A new action, though the loop was not idle in between (tried again).
  static void begin_action();

  // True while the loop is run from inside a register call.
  static bool under_way();
  // Runs `then` from the loop once no register call waits: at once when
  // none does.
  static void when_over(std::function<void()> then);

  // Finds out, from elsewhere, what holds a wait: started a moment before
  // the notice is due (kInquiryMicroseconds), the function it gives back
  // says the cause when the notice shows, `cause` while it knows nothing.
  using Inquiry = std::function<std::function<Cause()>()>;

  // Runs the loop until `fd` is ready for `condition`, or `deadline`
  // (monotonic microseconds).
  static End for_socket(int fd, GIOCondition condition, gint64 deadline, Cause cause,
                        const Inquiry& inquiry = {});
  // Runs the loop until `until`: a nap between two looks at a lock.
  static End nap(gint64 until, Cause cause);
  // The thing waited for came (or the call gave up): the notice goes.
  static void over();

  static constexpr gint64 kNoticeMicroseconds = 700'000;
  static constexpr gint64 kInquiryMicroseconds = 300'000;
};
