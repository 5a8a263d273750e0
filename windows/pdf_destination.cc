/*
 * Opens a modal save dialog and returns at once; the answer arrives later in the response handler.
 * That handler keeps references to `last_folder` and `problem`, so both must outlive the dialog,
 * while `chosen` is copied.
 */
#include "windows/pdf_destination.h"

#include <glibmm/miscutils.h>

void ask_pdf_destination(Gtk::Window& parent, std::unique_ptr<Gtk::FileChooserDialog>& dialog,
                         const Glib::ustring& title, const std::string& name, std::string& last_folder,
                         ProblemDialog& problem, std::function<void(const std::string&)> chosen) {
  // Replaces, and so destroys, the dialog of an earlier call.
  dialog = std::make_unique<Gtk::FileChooserDialog>(parent, title, Gtk::FILE_CHOOSER_ACTION_SAVE);
  Gtk::FileChooserDialog& chooser = *dialog;
  chooser.set_modal(true);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  if (!last_folder.empty()) chooser.set_current_folder(last_folder);
  chooser.set_current_name(name);
  // Not run in a loop of its own: the window keeps following the register.
  chooser.signal_response().connect([&chooser, &last_folder, &problem, chosen](int response) {
    const std::string path = response == Gtk::RESPONSE_ACCEPT ? chooser.get_filename() : "";
    // Hidden rather than destroyed, as this handler belongs to the dialog.
    chooser.hide();
    if (response != Gtk::RESPONSE_ACCEPT) return;
    // GTK gives no file name for a location without a local path.
    if (path.empty()) {
      problem.report("Rien n'a été enregistré.", "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
      return;
    }
    last_folder = Glib::path_get_dirname(path);
    chosen(path);
  });
  chooser.present();
}
