#pragma once

#include "customer/customer_customer.h"

#include <gtkmm/button.h>
#include <gtkmm/listbox.h>

class CustomerDeleteCustomer : public CustomerCustomer {
 public:
  CustomerDeleteCustomer();

  void refresh_view_delete_customer();
  void show_delete_customer();

  Gtk::Button button_delete;

 private:
  void on_button_delete_clicked();
  void on_button_cancel_clicked();
  void on_row_activated(Gtk::ListBoxRow* row);

  Gtk::Button button_cancel;
  Gtk::ListBox list_box_customer;
  int index_selected = 0;
  // Only a row the user activated in the list as it now stands names a
  // tenant to delete; a rebuilt list names none until one is activated.
  bool selection_current = false;
};
