#pragma once

#include "customer/customer_gui_customer.h"

#include <gtkmm/button.h>

class CustomerAddCustomer : public CustomerGuiCustomer {
 public:
  CustomerAddCustomer();

  void clear_entry();
  void show_add_customer();

  Gtk::Button button_save;

 private:
  void on_button_save_clicked();

  // Whether the last press of "Enregistrer" stored the tenant.
  bool last_store_done = false;
};
