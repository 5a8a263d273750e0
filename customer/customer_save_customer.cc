#include "customer/customer_save_customer.h"

#include "shell/save_destination.h"

CustomerSaveCustomer::CustomerSaveCustomer(Gtk::Window* parent, Text open_register)
    : held_register(std::move(open_register)),
      dialog_file_chooser(parent ? *parent : static_cast<Gtk::Window&>(*this),
                          "Enregistrer le nom du fichier",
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
  const SaveDestination to(filename, ".db", held_register);
  const std::string& path = to.path();
  store.set_path_database_customer(path.c_str());
  if (to.refusal()) {
    g_print("Emplacement refuse : %s n'est pas modifie\n", path.c_str());
    refuse("Aucun registre n'a été créé.", *to.refusal());
    return;
  }
  switch (examine_register_file(path)) {
    case ExistingFile::none:
    case ExistingFile::empty:
      saved = store.create_database() == 0;
      if (!saved)
        refuse("Le registre " + shortened(path) + " n'a pas pu être créé.", store.failure_reason());
      return;
    case ExistingFile::tenant_register:
      // Its tenants stay untouched: creating the table fails, as it exists.
      store.create_database();
      saved = true;
      refuse("Aucun nouveau registre n'a été créé.",
             "« " + shortened(path) +
                 " » est déjà un registre de locataires : il est laissé tel quel.");
      return;
    case ExistingFile::other:
      g_print("Fichier existant, qui n'est pas un registre : %s n'est pas modifie\n",
              path.c_str());
      refuse("Aucun registre n'a été créé.",
             "« " + shortened(path) +
                 " » existe déjà et n'est pas un registre de locataires : il n'a pas été "
                 "modifié. Choisissez un nouveau nom de fichier.");
      return;
  }
}
