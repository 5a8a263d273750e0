#include "windows/missing_register_question.h"

#include "billing/display_text.h"

MissingRegisterQuestion::MissingRegisterQuestion(Gtk::Window& parent, const std::string& path,
                                                 const std::string& why, Answers given)
    : Gtk::MessageDialog(parent, "Le registre « " + shortened(path) + " » est introuvable.", false,
                         Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true),
      answers(std::move(given)) {
  set_secondary_text(why + ".\n\nAucun registre vide n'a été créé à sa place.");
  enum { kChoose = 1, kCreate = 2, kQuit = 3 };
  add_button("_Choisir un registre…", kChoose);
  add_button("C_réer un registre vide", kCreate);
  add_button("_Quitter", kQuit);
  set_default_response(kChoose);
  signal_response().connect([this](int response) {
    hide();
    // The answer may replace this question: it runs on a copy.
    const Answers chosen = answers;
    if (response == kQuit && chosen.quit)
      chosen.quit();
    else if (response == kChoose && chosen.choose)
      chosen.choose();
    else if (response == kCreate && chosen.create)
      chosen.create();
  });
}
