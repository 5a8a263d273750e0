#include "customer/customer_save_customer.h"

CustomerSaveCustomer::CustomerSaveCustomer()
    : dialog_file_chooser(*this, "Enregistrer le nom du fichier",
                          Gtk::FILE_CHOOSER_ACTION_SAVE) {
  dialog_file_chooser.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog_file_chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  if (dialog_file_chooser.run() == Gtk::RESPONSE_ACCEPT) {
    accept_location(dialog_file_chooser.get_current_folder(),
                    dialog_file_chooser.get_current_name());
  }
  dialog_file_chooser.hide();
}

void CustomerSaveCustomer::accept_location(const std::string& folder, const std::string& name) {
  g_print("Bouton Enregistrer\n");
  if (folder.empty()) {
    // A remote location has no local folder to join the name to.
    g_print("Emplacement sans dossier local : aucun fichier cree\n");
    return;
  }
  path_database_customer = folder + "/" + name;
  create_database();
}
