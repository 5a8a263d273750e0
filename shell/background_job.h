#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

// A long piece of work on a thread of its own, so that the window that
// started it keeps answering: it tells its progress, can be cancelled, and
// its end is handed back to the main loop that started it. The work sees
// only what it was given: data read before the start (never the register,
// nor a widget). Progress and the end run on the starting thread's main
// context; progress is coalesced, so a fast job does not flood the loop.
//
//   struct Written { bool ok = false; std::string error; };
//   auto result = std::make_shared<Written>();
//   job = std::make_unique<BackgroundJob>(
//       [pages = std::move(pages), result](BackgroundJob::Control& control) {
//         for (std::size_t i = 0; i < pages.size(); ++i) {
//           if (control.cancelled()) return false;  // stopped: nothing kept
//           draw(pages[i]);
//           control.progress(i + 1, pages.size());
//         }
//         result->ok = true;
//         return true;  // ran to its end, whatever its outcome
//       },
//       [this](std::size_t done, std::size_t total) { bar.set_fraction(double(done) / total); },
//       [this, result](bool cancelled) { job.reset(); /* tell *result */ });
//   button_cancel.signal_clicked().connect([this] { job->cancel(); });
//
// `result` is written by the work and read in `finished` only: the end is
// posted after the work has returned. Destroying the job cancels it and
// waits for the work to see it; `finished` is then never called.
//
// A document of pages: make its AtomicFile on the main loop (a folder that
// cannot take it is told at once), then in the work
//   write_pages_pdf(*file, count, page, "aucune lettre", error,
//                   [&](std::size_t drawn) { control.progress(drawn, count);
//                                            return !control.cancelled(); });
// which, stopped, leaves no file. A register write stays on the main loop,
// in `finished`, between two jobs (see "Factures du mois").
class BackgroundJob {
 public:
  struct Shared;
  // What the work sees of its job.
  class Control {
   public:
    bool cancelled() const;
    // `done` of `total` steps; may be called as often as wanted.
    void progress(std::size_t done, std::size_t total);

   private:
    friend class BackgroundJob;
    explicit Control(std::shared_ptr<Shared> state) : shared(std::move(state)) {}
    std::shared_ptr<Shared> shared;
  };

  // True when it ran to its end, false when it stopped for a cancel.
  using Work = std::function<bool(Control&)>;
  using Progress = std::function<void(std::size_t done, std::size_t total)>;
  using Finished = std::function<void(bool cancelled)>;

  BackgroundJob(Work work, Progress progress, Finished finished);
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Asks the work to stop; `finished` still comes, saying whether it
  // stopped (a work already past its last check ends whole).
  void cancel();
  bool cancel_asked() const;
  // Until `finished` has been called.
  bool running() const;

 private:
  std::shared_ptr<Shared> shared;
  std::thread worker;
};
