#pragma once

#include "customer/customer_gui_customer.h"

#include <gtkmm/button.h>

class CustomerEditCustomer : public CustomerGuiCustomer {
 public:
  CustomerEditCustomer();

  // Fills the form from `c`, the tenant as read from `row`, and shows it.
  void show_edit_customer(const CustomerDataCustomer& c,
                          std::optional<RowIdentity> row = std::nullopt);
  // Writes what the user changed in the form, `c`, on the row shown.
  int update_customer(const CustomerDataCustomer& c);

  // Emitted when the register no longer holds what was shown: after a
  // save, and when a save found the tenant changed elsewhere.
  sigc::signal<void()> signal_customer_updated;

  Gtk::Button button_save;

 private:
  void on_button_save_clicked();

  // The row shown and the form as it was filled from it: a save writes
  // only the inputs that differ from this, and only on that row.
  std::optional<RowIdentity> shown_row;
  CustomerDataCustomer shown_form;
  bool save_conflicted = false;
};
