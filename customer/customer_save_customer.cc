#include "customer/customer_save_customer.h"

CustomerSaveCustomer::CustomerSaveCustomer()
    : dialog_file_chooser(*this, "Enregistrer le nom du fichier",
                          Gtk::FILE_CHOOSER_ACTION_SAVE) {
  dialog_file_chooser.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog_file_chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  // The file the chooser returns, so that a full path typed in the name
  // field lands where it says.
  if (dialog_file_chooser.run() == Gtk::RESPONSE_ACCEPT)
    accept_location(dialog_file_chooser.get_filename());
  dialog_file_chooser.hide();
}

void CustomerSaveCustomer::refuse(const std::string& what, const std::string& why) {
  problem_what = what;
  problem_why = why;
}

void CustomerSaveCustomer::accept_location(const std::string& filename) {
  g_print("Bouton Enregistrer\n");
  saved = false;
  refuse("", "");
  if (filename.empty()) {
    g_print("Emplacement sans dossier local : aucun fichier cree\n");
    refuse("Aucun registre n'a été créé.",
           "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
    return;
  }
  store.set_path_database_customer(filename.c_str());
  switch (examine_register_file(filename)) {
    case ExistingFile::none:
    case ExistingFile::empty:
      saved = store.create_database() == 0;
      if (!saved)
        refuse("Le registre " + shortened(filename) + " n'a pas pu être créé.", store.failure_reason());
      return;
    case ExistingFile::tenant_register:
      // Its tenants stay untouched: creating the table fails, as it exists.
      store.create_database();
      saved = true;
      refuse("Aucun nouveau registre n'a été créé.",
             "« " + shortened(filename) +
                 " » est déjà un registre de locataires : il est laissé tel quel.");
      return;
    case ExistingFile::other:
      g_print("Fichier existant, qui n'est pas un registre : %s n'est pas modifie\n",
              filename.c_str());
      refuse("Aucun registre n'a été créé.",
             "« " + shortened(filename) +
                 " » existe déjà et n'est pas un registre de locataires : il n'a pas été "
                 "modifié. Choisissez un nouveau nom de fichier.");
      return;
  }
}
