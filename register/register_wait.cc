#include "register/register_wait.h"

#include <glib-unix.h>

#include <algorithm>
#include <vector>

namespace {

enum class Answer { none, retry, abandon };

struct WaitState {
  RegisterWait::Notice notice;
  int depth = 0;
  // When the thing waited for was first waited for, and when the last
  // nap ended: naps close together are one wait.
  gint64 since = 0;
  gint64 last_end = 0;
  bool shown = false;
  // What the inquiry of this wait found out, once started.
  std::function<RegisterWait::Cause()> verdict;
  Answer answer = Answer::none;
  // "Annuler" gives the whole action up: its later waits end at once.
  bool given_up = false;
  std::vector<std::function<void()>> after;
  guint after_source = 0;
};

// Each thread's loop is its own: a register made on another thread waits
// on that thread's loop, and shows no notice.
WaitState& state() {
  static thread_local WaitState waits;
  return waits;
}

constexpr gint64 kSameWaitMicroseconds = 250'000;

void hide_notice() {
  WaitState& s = state();
  if (!s.shown) return;
  s.shown = false;
  if (s.notice.hide) s.notice.hide();
}

gboolean flag_up(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean socket_ready(gint, GIOCondition, gpointer flag) { return flag_up(flag); }

GSource* attached(GSource* source, GMainContext* context) {
  g_source_attach(source, context);
  return source;
}

void drop(GSource* source) {
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
}

guint milliseconds_until(gint64 when) {
  const gint64 left = when - g_get_monotonic_time();
  return left <= 0 ? 0u : static_cast<guint>((left + 999) / 1000);
}

gboolean action_over(gpointer) {
  state().given_up = false;
  return G_SOURCE_REMOVE;
}

// What was put off runs from the loop itself once it is no longer run from
// a wait: between two naps the register call is still under way.
gboolean run_after(gpointer) {
  WaitState& s = state();
  s.after_source = 0;
  if (s.depth > 0) return G_SOURCE_REMOVE;  // again once this nap is over
  std::vector<std::function<void()>> then;
  then.swap(s.after);
  for (auto& next : then) next();
  return G_SOURCE_REMOVE;
}

void schedule_after() {
  WaitState& s = state();
  if (!s.after.empty() && !s.after_source) s.after_source = g_idle_add(run_after, nullptr);
}

RegisterWait::End run_loop(int fd, GIOCondition condition, gint64 until, RegisterWait::Cause cause,
                           const RegisterWait::Inquiry& inquiry) {
  WaitState& s = state();
  if (s.depth > 0 || s.given_up) return RegisterWait::End::abandoned;  // never from inside a wait
  const gint64 start = g_get_monotonic_time();
  if (!s.since || start - s.last_end > kSameWaitMicroseconds) {
    hide_notice();
    s.since = start;
    s.verdict = nullptr;
  }
  s.answer = Answer::none;
  GMainContext* context = g_main_context_ref_thread_default();
  if (!g_main_context_acquire(context)) {
    // Another thread runs this loop: there is nothing of ours to keep
    // answering, and its loop is not ours to run.
    g_main_context_unref(context);
    GPollFD polled{fd, static_cast<gushort>(condition | G_IO_HUP | G_IO_ERR), 0};
    const gint timeout = static_cast<gint>(milliseconds_until(until));
    if (fd >= 0) return g_poll(&polled, 1, timeout) > 0 ? RegisterWait::End::ready : RegisterWait::End::expired;
    g_usleep(static_cast<gulong>(timeout) * 1000);
    return RegisterWait::End::ready;
  }
  bool ready = false, timed = false, notice_due = false;
  GSource* on_socket = nullptr;
  if (fd >= 0) {
    on_socket = g_unix_fd_source_new(fd, GIOCondition(condition | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(on_socket, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&socket_ready)),
                          &ready, nullptr);
    attached(on_socket, context);
  }
  GSource* timer = g_timeout_source_new(milliseconds_until(until));
  g_source_set_callback(timer, flag_up, &timed, nullptr);
  attached(timer, context);
  GSource* notice_timer = nullptr;
  GSource* inquiry_timer = nullptr;
  bool inquiry_due = false;
  if (!s.shown && inquiry && !s.verdict) {
    inquiry_timer = g_timeout_source_new(milliseconds_until(
        s.since + RegisterWait::kNoticeMicroseconds - RegisterWait::kInquiryMicroseconds));
    g_source_set_callback(inquiry_timer, flag_up, &inquiry_due, nullptr);
    attached(inquiry_timer, context);
  }
  if (!s.shown) {
    notice_timer = g_timeout_source_new(milliseconds_until(s.since + RegisterWait::kNoticeMicroseconds));
    g_source_set_callback(notice_timer, flag_up, &notice_due, nullptr);
    attached(notice_timer, context);
  }
  ++s.depth;
  while (!ready && !timed && s.answer == Answer::none) {
    g_main_context_iteration(context, TRUE);
    if (inquiry_due && !s.verdict) {
      inquiry_due = false;
      s.verdict = inquiry();
    }
    if (notice_due && !s.shown) {
      notice_due = false;
      s.shown = true;
      const RegisterWait::Cause found = s.verdict ? s.verdict() : cause;
      if (s.notice.show) s.notice.show(found);
    }
  }
  --s.depth;
  drop(on_socket);
  drop(timer);
  drop(notice_timer);
  drop(inquiry_timer);
  g_main_context_release(context);
  g_main_context_unref(context);
  s.last_end = g_get_monotonic_time();

  RegisterWait::End end = ready ? RegisterWait::End::ready : RegisterWait::End::expired;
  if (s.answer == Answer::retry) {
    // Waiting again: the notice comes back if it still lasts.
    end = RegisterWait::End::retried;
    hide_notice();
    s.since = s.last_end;
    s.verdict = nullptr;
  } else if (s.answer == Answer::abandon) {
    end = RegisterWait::End::abandoned;
    hide_notice();
    s.given_up = true;
    // The action is over once the loop is idle again.
    g_idle_add_full(G_PRIORITY_LOW, action_over, nullptr, nullptr);
  }
  s.answer = Answer::none;
  schedule_after();
  return end;
}

}  // namespace

void RegisterWait::set_notice(Notice notice) { state().notice = std::move(notice); }

void RegisterWait::retry() {
  if (state().depth > 0) state().answer = Answer::retry;
}

void RegisterWait::abandon() {
  if (state().depth > 0) state().answer = Answer::abandon;
}

bool RegisterWait::under_way() { return state().depth > 0; }

void RegisterWait::begin_action() { state().given_up = false; }

void RegisterWait::when_over(std::function<void()> then) {
  if (!under_way()) {
    then();
    return;
  }
  state().after.push_back(std::move(then));
}

RegisterWait::End RegisterWait::for_socket(int fd, GIOCondition condition, gint64 deadline,
                                           Cause cause, const Inquiry& inquiry) {
  return run_loop(fd, condition, deadline, cause, inquiry);
}

RegisterWait::End RegisterWait::nap(gint64 until, Cause cause) {
  return run_loop(-1, G_IO_IN, until, cause, {});
}

void RegisterWait::over() {
  WaitState& s = state();
  if (s.depth > 0) return;
  s.since = 0;
  s.verdict = nullptr;
  hide_notice();
}
