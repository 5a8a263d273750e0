#pragma once

#include "invoices/atomic_file.h"
#include "invoices/invoice_page_model.h"
#include "shell/background_job.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/progressbar.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// A PDF of `count` A4 pages that a job draws: `page(i)` runs off the main
// loop, and sees only what it holds.
struct PdfPages {
  std::string path;
  std::size_t count = 0;
  std::function<invoice_page::Model(std::size_t)> page;
  std::string none;  // the pages, when there are none ("aucune lettre")
  bool written = false;
  std::string error;  // why not, in French
  std::unique_ptr<AtomicFile> file;  // until the job's end
};

// The row a window shows while one of its documents is made off the main
// loop: a progress bar saying what is done, and "Annuler". It owns the
// job: shown when one starts, hidden before the job's end is told, so that
// `finished` may start the next one. Destroyed, it stops the job, whose
// end is then never told.
class JobProgress : public Gtk::Box {
 public:
  JobProgress();
  ~JobProgress() override;

  // `work` on a thread of its own (see BackgroundJob), the bar saying
  // "`what` : n sur N…"; false, and nothing started, while another runs.
  bool start(const std::string& what, BackgroundJob::Work work, BackgroundJob::Finished finished);
  // The file made at once, so that a folder that cannot take it is told
  // at once (false, `pdf->error` saying why), then the pages drawn by a
  // job; `finished` is told once the file is whole, or gone.
  bool start_pdf(const std::string& what, const std::shared_ptr<PdfPages>& pdf,
                 BackgroundJob::Finished finished);
  bool running() const { return job != nullptr; }
  // What "Annuler" does: the job stops at its next step, its end told as
  // cancelled (a job past its last step ends whole).
  void cancel();
  // The bar's text and fraction; `what` stays for the job's progress.
  void tell(const std::string& what, std::size_t done, std::size_t total);
  // Every job of every window stopped and waited for, none of their ends
  // told, no file of theirs left: for a process about to end.
  static void stop_all();
  // Run on each job's thread before its work: nothing, unless a test holds
  // the jobs there (until they are cancelled, say).
  static std::function<void(const BackgroundJob::Control&)> before_work;

  Gtk::ProgressBar progress_bar;
  Gtk::Button button_cancel;

 private:
  std::unique_ptr<BackgroundJob> job;
  std::string doing;
};
