#pragma once

#include "customer/customer_customer.h"

#include <gtkmm/filechooserdialog.h>

// Asks where to create a new, empty tenant database, and creates it there.
// The whole dialog runs inside the construction.
class CustomerSaveCustomer : public CustomerCustomer {
 public:
  CustomerSaveCustomer();

  // What an accepted dialog does with its folder (empty when the location
  // has no local folder) and the typed file name.
  void accept_location(const std::string& folder, const std::string& name);

 private:
  Gtk::FileChooserDialog dialog_file_chooser;
};
