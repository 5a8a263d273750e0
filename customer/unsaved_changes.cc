/*
 * Asks a three-button question and maps the response to an UnsavedAnswer; whatever is not an
 * explicit save or discard counts as cancel.
 */
#include "customer/unsaved_changes.h"

#include <gtkmm/messagedialog.h>

UnsavedAnswer ask_about_unsaved_changes(Gtk::Window& parent, const std::string& what) {
  Gtk::MessageDialog dialog(parent, what, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  dialog.set_secondary_text("Les modifications seront perdues si vous ne les enregistrez pas.");
  dialog.add_button("_Ne pas enregistrer", Gtk::RESPONSE_REJECT);
  dialog.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  dialog.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  switch (dialog.run()) {
    case Gtk::RESPONSE_ACCEPT:
      return UnsavedAnswer::save;
    case Gtk::RESPONSE_REJECT:
      return UnsavedAnswer::discard;
    // Closing the window makes run() return GTK's delete-event response rather than
    // RESPONSE_CANCEL, so the default has to cover both.
    default:
      return UnsavedAnswer::cancel;
  }
}
