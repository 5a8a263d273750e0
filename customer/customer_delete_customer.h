#pragma once

#include "customer/customer_customer.h"

#include <gtkmm/button.h>
#include <gtkmm/listbox.h>
#include <sigc++/connection.h>

class CustomerDeleteCustomer : public CustomerCustomer {
 public:
  CustomerDeleteCustomer();

  // Also listens to the register: the list follows what changes.
  void set_register(TenantRegister& shared);

  void refresh_view_delete_customer();
  void show_delete_customer();

  Gtk::Button button_delete;

 private:
  void on_button_delete_clicked();
  void on_button_cancel_clicked();
  void on_row_activated(Gtk::ListBoxRow* row);
  void on_register_changed(const RegisterChange& change);

  Gtk::Button button_cancel;
  Gtk::ListBox list_box_customer;
  int index_selected = 0;

  // What each row of the list shows, row for row: a deletion acts on the
  // row shown selected, by its identity, not on whatever the register
  // holds at that place by then.
  struct ShownTenant {
    Text name;
    RowIdentity row;
  };
  std::vector<ShownTenant> shown_tenants;
  sigc::connection register_changed;
  sigc::connection pending_refresh;
};
