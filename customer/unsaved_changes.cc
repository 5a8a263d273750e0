#include "customer/unsaved_changes.h"

UnsavedQuestion::UnsavedQuestion(Gtk::Window& window) : form(window) {}

void UnsavedQuestion::settle(bool changed, const std::string& question,
                             std::function<bool()> save, std::function<void()> then) {
  if (!changed) {
    then();
    return;
  }
  form.present();  // the form the question is about
  if (shown()) return;  // already asked: one answer
  if (!dialog) {
    dialog = std::make_unique<Gtk::MessageDialog>(form, "", false, Gtk::MESSAGE_QUESTION,
                                                  Gtk::BUTTONS_NONE, true);
    dialog->set_secondary_text("Ce qui a été saisi sera perdu si vous ne l'enregistrez pas.");
    dialog->add_button("_Ne pas enregistrer", kDiscard);
    dialog->add_button("_Annuler", kCancel);
    dialog->add_button("_Enregistrer", kSave);
    dialog->set_default_response(kSave);
    dialog->signal_response().connect(sigc::mem_fun(*this, &UnsavedQuestion::on_answer));
    // Closed from its title bar or by Escape, it is hidden, not destroyed.
    dialog->signal_delete_event().connect([](GdkEventAny*) { return true; });
  }
  dialog->set_message(question);
  saving = std::move(save);
  after = std::move(then);
  dialog->present();
}

Gtk::MessageDialog* UnsavedQuestion::shown() {
  return dialog && dialog->get_visible() ? dialog.get() : nullptr;
}

void UnsavedQuestion::on_answer(int answer) {
  dialog->hide();
  std::function<void()> then = std::move(after);
  std::function<bool()> save = std::move(saving);
  after = nullptr;
  saving = nullptr;
  if (!then) return;
  if (answer == kDiscard || (answer == kSave && save && save())) then();
  // "Annuler", Escape, a refused save: the form stays as it is.
}
