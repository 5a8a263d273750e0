#pragma once

#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>

#include <functional>
#include <string>

// The modal message of a failed action: what failed and why, in French.
// When another program held the register's lock, it offers to try again.
class ProblemDialog : public Gtk::MessageDialog {
 public:
  explicit ProblemDialog(Gtk::Window& parent);
  ~ProblemDialog() override;

  // Shows the message, unless a problem is already on screen: one failed
  // action is reported once, not once per step that failed after it.
  void report(const std::string& what, const std::string& why,
              std::function<void()> retry = {});
  // A state rather than a failed action (a server away): it gives way to
  // the report of any action, which is about the same cause and can try
  // that action again, and is taken back by withdraw() once over.
  void report_state(const std::string& what, const std::string& why,
                    std::function<void()> retry = {});
  void withdraw();

  // True while any problem dialog of the program is on screen.
  static bool one_is_shown();

  static constexpr int kRetry = 1;

 private:
  void on_answer(int response);

  void show_message(const std::string& what, const std::string& why, std::function<void()> retry,
                    bool state);
  // Shows the first report that waited, once nothing is on screen.
  static void show_next();

  Gtk::Button* retry_button;
  std::function<void()> retry_action;
  bool shows_state = false;
};
