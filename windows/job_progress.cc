#include "windows/job_progress.h"

#include "invoices/invoice_pdf.h"

#include <set>

namespace {

// Every progress row alive, on the main loop only.
std::set<JobProgress*>& every_row() {
  static std::set<JobProgress*> rows;
  return rows;
}

}  // namespace

JobProgress::JobProgress() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), button_cancel("Annuler") {
  progress_bar.set_show_text(true);
  progress_bar.set_valign(Gtk::ALIGN_CENTER);
  pack_start(progress_bar, true, true, 0);
  pack_start(button_cancel, false, false, 0);
  progress_bar.show();
  button_cancel.show();
  // Shown only while a job runs, whatever show_all does to the window.
  set_no_show_all(true);
  button_cancel.signal_clicked().connect([this] { cancel(); });
  every_row().insert(this);
}

JobProgress::~JobProgress() {
  every_row().erase(this);
  // Stopped and waited for: what it was making is not kept.
  job.reset();
}

void JobProgress::stop_all() {
  for (JobProgress* row : every_row()) row->job.reset();
}

std::function<void(const BackgroundJob::Control&)> JobProgress::before_work;

bool JobProgress::start(const std::string& what, BackgroundJob::Work work, BackgroundJob::Finished finished) {
  if (job) return false;
  if (before_work)
    work = [held = before_work, work = std::move(work)](BackgroundJob::Control& control) {
      held(control);
      return work(control);
    };
  tell(what, 0, 0);
  button_cancel.set_sensitive(true);
  show();
  job = std::make_unique<BackgroundJob>(
      std::move(work), [this](std::size_t done, std::size_t total) { tell(doing, done, total); },
      [this, finished = std::move(finished)](bool cancelled) {
        job.reset();
        hide();
        if (finished) finished(cancelled);
      });
  return true;
}

bool JobProgress::start_pdf(const std::string& what, const std::shared_ptr<PdfPages>& pdf,
                            BackgroundJob::Finished finished) {
  if (job) return false;
  pdf->written = false;
  if (pdf->count > 0) pdf->file = std::make_unique<AtomicFile>(pdf->path, 0666);
  if (pdf->count == 0 || !pdf->file->ok()) {
    AtomicFile* file = pdf->file.get();
    if (file)
      write_pages_pdf(*file, pdf->count, nullptr, pdf->none, pdf->error, nullptr);
    else
      pdf->error = "Le PDF « " + pdf->path + " » n'a pas pu être écrit : " + pdf->none;
    pdf->file.reset();
    return false;
  }
  const bool started = start(
      what,
      [pdf](BackgroundJob::Control& control) {
        const std::size_t total = pdf->count;
        pdf->written = write_pages_pdf(*pdf->file, total, pdf->page, pdf->none, pdf->error,
                                       [&control, total](std::size_t drawn) {
                                         control.progress(drawn, total);
                                         return !control.cancelled();
                                       });
        return pdf->written || !control.cancelled();
      },
      [pdf, finished = std::move(finished)](bool cancelled) {
        // Not committed, the temporary file goes now, before the end is told.
        pdf->file.reset();
        if (finished) finished(cancelled);
      });
  if (started) tell(what, 0, pdf->count);
  return started;
}

void JobProgress::cancel() {
  if (!job) return;
  job->cancel();
  button_cancel.set_sensitive(false);
}

void JobProgress::tell(const std::string& what, std::size_t done, std::size_t total) {
  doing = what;
  progress_bar.set_fraction(total ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
  progress_bar.set_text(what + " : " + std::to_string(done) + " sur " + std::to_string(total) + "…");
}
