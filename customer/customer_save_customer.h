#pragma once

#include "customer/customer_customer.h"
#include "customer/tenant_store.h"

#include <gtkmm/filechooserdialog.h>

// Asks where to create a new, empty tenant database, and creates it there.
// The whole dialog runs inside the construction.
class CustomerSaveCustomer : public CustomerCustomer {
 public:
  // The dialog is kept above `parent`, the window it was asked from;
  // `open_register` is the file of the register open, never written over.
  explicit CustomerSaveCustomer(Gtk::Window* parent = nullptr, Text open_register = std::nullopt);

  // What an accepted dialog does with the file it chose: `filename` is
  // empty when the location is not on a local disk. A name without ".db"
  // gets it.
  void accept_location(const std::string& filename);

  // After an accepted dialog: whether a register now stands at the chosen
  // place, and if not, what to tell the user.
  bool saved = false;
  std::string problem_what, problem_why;

  // The chosen path, or none when the dialog was cancelled.
  Text get_path_database_customer() const { return store.get_path_database_customer(); }

 private:
  void refuse(const std::string& what, const std::string& why);

  Text held_register;
  // The new register's own store: it is not the register the windows show.
  TenantStore store;
  Gtk::FileChooserDialog dialog_file_chooser;
};
