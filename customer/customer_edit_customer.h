#pragma once

#include "customer/customer_gui_customer.h"

#include <gtkmm/button.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

class CustomerEditCustomer : public CustomerGuiCustomer {
 public:
  CustomerEditCustomer();

  // Also listens to the register, to tell when the tenant shown changes
  // elsewhere.
  void set_register(TenantRegister& shared);

  // Fills the form from `c`, the tenant as read from `row`, and shows it.
  void show_edit_customer(const CustomerDataCustomer& c,
                          std::optional<RowIdentity> row = std::nullopt);
  // Writes what the user changed in the form, `c`, on the row shown.
  int update_customer(const CustomerDataCustomer& c);
  // The key of the register's row shown, if any.
  std::optional<std::int64_t> shown_key() const {
    return shown_row ? std::optional<std::int64_t>(shown_row->key) : std::nullopt;
  }

  Gtk::Button button_save;
  // Said while the "Code Comptable" typed differs from the tenant's.
  Gtk::Label label_code_history;

 protected:
  // Says that the tenant shown was changed or removed elsewhere, before
  // the user types into a stale form.
  Gtk::InfoBar bar_stale;
  Gtk::Label label_stale;
  Gtk::Button* button_reload = nullptr;

 private:
  void on_button_save_clicked();
  void on_register_changed(const RegisterChange& change);
  void on_reload();
  void reload();
  void show_code_history();

  // The row shown; a save writes only the inputs that differ from what the
  // form was filled with, and only on that row.
  std::optional<RowIdentity> shown_row;
  // The billing details as read with it, under its code.
  std::optional<TenantDetails> shown_details;
  RegisterResult last_save;
  sigc::connection register_changed;
};
