#include "shell/background_job.h"

#include <atomic>

struct BackgroundJob::Shared {
  GMainContext* context = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> done{0}, total{0};
  std::atomic<bool> progress_posted{false};
  // Touched on the main context only.
  Progress on_progress;
  Finished on_finished;
  bool alive = true;
  bool ended = false;
  ~Shared() { g_main_context_unref(context); }
};

namespace {

// What a source posted to the main context carries: the state stays alive
// until it has run, whatever became of the job's owner.
struct Posted {
  std::shared_ptr<BackgroundJob::Shared> state;
  bool whole = false;
};

void post(Posted* posted, int priority, GSourceFunc callback) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, callback, posted, [](gpointer data) { delete static_cast<Posted*>(data); });
  g_source_attach(source, posted->state->context);
  g_source_unref(source);
}

}  // namespace

bool BackgroundJob::Control::cancelled() const { return shared->stop.load(std::memory_order_relaxed); }

void BackgroundJob::Control::progress(std::size_t done, std::size_t total) {
  shared->done.store(done, std::memory_order_relaxed);
  shared->total.store(total, std::memory_order_relaxed);
  // One report on its way at a time: it reads the latest figures.
  if (shared->progress_posted.exchange(true)) return;
  post(new Posted{shared, false}, G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    Shared& state = *static_cast<Posted*>(data)->state;
    state.progress_posted.store(false);
    if (state.alive && !state.ended && state.on_progress)
      state.on_progress(state.done.load(std::memory_order_relaxed), state.total.load(std::memory_order_relaxed));
    return G_SOURCE_REMOVE;
  });
}

BackgroundJob::BackgroundJob(Work work, Progress progress, Finished finished)
    : shared(std::make_shared<Shared>()) {
  shared->context = g_main_context_ref_thread_default();
  shared->on_progress = std::move(progress);
  shared->on_finished = std::move(finished);
  worker = std::thread([state = shared, work = std::move(work)] {
    Control control(state);
    const bool whole = work(control);
    post(new Posted{state, whole}, G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
      auto* posted = static_cast<Posted*>(data);
      Shared& ending = *posted->state;
      if (!ending.alive || ending.ended) return G_SOURCE_REMOVE;
      ending.ended = true;
      // Moved out: it may destroy the job that holds it.
      const Finished told = std::move(ending.on_finished);
      ending.on_progress = nullptr;
      if (told) told(!posted->whole);
      return G_SOURCE_REMOVE;
    });
  });
}

BackgroundJob::~BackgroundJob() {
  shared->alive = false;
  shared->stop.store(true);
  // The work looks at its cancel between small steps: this is short.
  if (worker.joinable()) worker.join();
  // What the end would have been told is let go now, not when its posted
  // end runs: a file it holds goes even if the loop never turns again.
  shared->on_finished = nullptr;
  shared->on_progress = nullptr;
}

void BackgroundJob::cancel() { shared->stop.store(true); }

bool BackgroundJob::cancel_asked() const { return shared->stop.load(); }

bool BackgroundJob::running() const { return !shared->ended; }
