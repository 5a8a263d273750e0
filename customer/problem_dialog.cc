#include "customer/problem_dialog.h"

#include "customer/sqlite_handles.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {
std::set<ProblemDialog*>& every_dialog() {
  static std::set<ProblemDialog*> dialogs;
  return dialogs;
}

// A problem told while another was on screen waits for it to be closed.
struct Waiting {
  ProblemDialog* dialog;
  std::string what, why;
  std::function<void()> retry;
  bool state;
};
std::vector<Waiting>& waiting() {
  static std::vector<Waiting> queue;
  return queue;
}
}  // namespace

ProblemDialog::ProblemDialog(Gtk::Window& parent)
    : Gtk::MessageDialog(parent, "", false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true) {
  retry_button = add_button("_Réessayer", kRetry);
  add_button("_Fermer", Gtk::RESPONSE_CLOSE);
  set_default_response(Gtk::RESPONSE_CLOSE);
  signal_response().connect(sigc::mem_fun(*this, &ProblemDialog::on_answer));
  every_dialog().insert(this);
}

ProblemDialog::~ProblemDialog() {
  every_dialog().erase(this);
  auto& queue = waiting();
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [this](const Waiting& next) { return next.dialog == this; }),
              queue.end());
}

bool ProblemDialog::one_is_shown() {
  for (const ProblemDialog* dialog : every_dialog())
    if (dialog->get_visible()) return true;
  return false;
}

void ProblemDialog::report(const std::string& what, const std::string& why,
                           std::function<void()> retry) {
  show_message(what, why, std::move(retry), false);
}

void ProblemDialog::report_state(const std::string& what, const std::string& why,
                                 std::function<void()> retry) {
  show_message(what, why, std::move(retry), true);
}

void ProblemDialog::show_message(const std::string& what, const std::string& why,
                                 std::function<void()> retry, bool state) {
  // A failed action is not hidden behind a state on screen: the state is
  // still in the main window's status line.
  if (!state)
    for (ProblemDialog* dialog : every_dialog())
      if (dialog->get_visible() && dialog->shows_state) {
        dialog->hide();
        dialog->retry_action = nullptr;
      }
  if (one_is_shown()) {
    // One failed action is told once: a later step of the same action
    // (a grid read after a refused write, say) waits behind it, and only
    // the last word of each window is kept.
    if (get_visible()) return;
    auto& queue = waiting();
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [this](const Waiting& next) { return next.dialog == this; }),
                queue.end());
    queue.push_back(Waiting{this, what, why, std::move(retry), state});
    return;
  }
  set_message(what);
  set_secondary_text(why);
  retry_action = std::move(retry);
  shows_state = state;
  retry_button->set_visible(static_cast<bool>(retry_action));
  present();
}

void ProblemDialog::withdraw() {
  auto& queue = waiting();
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [this](const Waiting& next) { return next.dialog == this && next.state; }),
              queue.end());
  if (!get_visible() || !shows_state) return;
  hide();
  retry_action = nullptr;
  show_next();
}

void ProblemDialog::on_answer(int response) {
  hide();
  std::function<void()> retry = std::move(retry_action);
  retry_action = nullptr;
  if (response == kRetry && retry) {
    lock_wait::begin_action();  // trying again is a new action
    retry();
  }
  show_next();
}

void ProblemDialog::show_next() {
  auto& queue = waiting();
  if (queue.empty() || one_is_shown()) return;
  Waiting next = std::move(queue.front());
  queue.erase(queue.begin());
  next.dialog->show_message(next.what, next.why, std::move(next.retry), next.state);
}
