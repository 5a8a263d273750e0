#pragma once

#include "customer/customer_gui_customer.h"

#include <gtkmm/button.h>

class CustomerEditCustomer : public CustomerGuiCustomer {
 public:
  CustomerEditCustomer();

  void show_edit_customer(const CustomerDataCustomer& c);
  int update_customer(const CustomerDataCustomer& c);

  // Emitted after a successful save, so that views of the register refresh.
  sigc::signal<void()> signal_customer_updated;

  Gtk::Button button_save;

 private:
  void on_button_save_clicked();

  // The company name of the rows being edited, as it was when they were
  // shown; the form's own name field may carry a new one.
  Text edited_company_name;
};
