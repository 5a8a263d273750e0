#pragma once

#include "register/register_wait.h"

#include <gtkmm/messagedialog.h>

// Says, over the window in use, what a register call has been waiting for
// since a moment: a server that does not answer, a register another
// program holds. "Réessayer" waits again, "Annuler" gives the action up;
// the window that made it tells it as failed and keeps what was typed.
// Not modal: the windows keep drawing and their menus open meanwhile.
class WaitNotice : public Gtk::MessageDialog {
 public:
  explicit WaitNotice(Gtk::Window& main);
  ~WaitNotice() override;

  static constexpr int kRetry = 1;
  static const char* text_of(RegisterWait::Cause cause);

 private:
  void show_for(RegisterWait::Cause cause);
  void on_answer(int response);

  Gtk::Window& main;
};
