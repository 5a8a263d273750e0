/*
 * Puts a dialog between RegisterWait and the user. The constructor hands over two callbacks, one
 * showing the notice for a cause and one hiding it. The user's answer goes back as a retry or an
 * abandon, and the destructor withdraws the callbacks.
 */
#include "windows/wait_notice.h"

WaitNotice::WaitNotice(Gtk::Window& main_window)
    : Gtk::MessageDialog(main_window, "", false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, false),
      main(main_window) {
  add_button("_Réessayer", kRetry);
  add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  set_default_response(kRetry);
  signal_response().connect(sigc::mem_fun(*this, &WaitNotice::on_answer));
  RegisterWait::set_notice(RegisterWait::Notice{[this](RegisterWait::Cause cause) { show_for(cause); },
                                                [this] { hide(); }});
}

// Both callbacks capture this, so they must not outlive the dialog.
WaitNotice::~WaitNotice() { RegisterWait::set_notice({}); }

const char* WaitNotice::text_of(RegisterWait::Cause cause) {
  return cause == RegisterWait::Cause::server ? "le serveur ne répond pas" : "le registre est occupé";
}

void WaitNotice::show_for(RegisterWait::Cause cause) {
  const std::string what = text_of(cause);
  g_print("Attente : %s\n", what.c_str());
  set_message("Velmora attend : " + what + ".");
  set_secondary_text(cause == RegisterWait::Cause::server
                         ? "Votre saisie est gardée. « Réessayer » attend encore la réponse du "
                           "serveur ; « Annuler » abandonne l'opération, que vous pourrez refaire."
                         : "Un autre poste ou un autre programme tient le registre. Votre saisie "
                           "est gardée. « Réessayer » attend encore ; « Annuler » abandonne "
                           "l'opération, que vous pourrez refaire.");
  // Over the window the user is in, not behind it.
  Gtk::Window* over = &main;
  // The notice cannot be transient for itself, hence the exclusion; with no other active window,
  // the main one stays the parent.
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window != this && window->get_visible() && window->is_active()) over = window;
  set_transient_for(*over);
  present();
}

void WaitNotice::on_answer(int response) {
  hide();
  // Closing the dialog or pressing Escape sends a response other than kRetry, so it abandons just
  // as "Annuler" does.
  if (response == kRetry)
    RegisterWait::retry();
  else
    RegisterWait::abandon();
}
