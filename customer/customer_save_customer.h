#pragma once

#include "customer/customer_customer.h"

#include <gtkmm/filechooserdialog.h>

// Asks where to create a new, empty tenant database, and creates it there.
// The whole dialog runs inside the construction.
class CustomerSaveCustomer : public CustomerCustomer {
 public:
  CustomerSaveCustomer();

  // What an accepted dialog does with the file it chose: `filename` is
  // empty when the location is not on a local disk.
  void accept_location(const std::string& filename);

  // After an accepted dialog: whether a register now stands at the chosen
  // place, and if not, what to tell the user.
  bool saved = false;
  std::string problem_what, problem_why;

 private:
  void refuse(const std::string& what, const std::string& why);

  Gtk::FileChooserDialog dialog_file_chooser;
};
