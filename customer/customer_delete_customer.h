#pragma once

#include "customer/customer_customer.h"
#include "customer/tenant_list.h"

#include <gtkmm/button.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

class CustomerDeleteCustomer : public CustomerCustomer {
 public:
  CustomerDeleteCustomer();

  // Also listens to the register: the list follows what changes.
  void set_register(TenantRegister& shared);

  void refresh_view_delete_customer();
  void show_delete_customer();

  Gtk::Button button_delete;

  // The answers of the question asked before a tenant is deleted.
  static constexpr int kConfirmDelete = 1;
  static constexpr const char* kQuestion = "Supprimer définitivement ce locataire ?";

 protected:
  // The tenants, one row each; nothing is chosen until the user chooses.
  Gtk::TreeView list_customer;
  TenantList tenants;

 private:
  void on_button_delete_clicked();
  void on_button_cancel_clicked();
  void on_row_activated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
  void on_register_changed(const RegisterChange& change);
  // The row chosen, or -1.
  int chosen_index() const;
  // Asks whether `tenant` is to be deleted; true only on "Supprimer".
  bool confirm(const CustomerDataCustomer& tenant);
  void delete_confirmed(int index, const RowIdentity& row, const Text& name);
  // Selection comes from the user's clicks and keys only: the toolkit
  // selects the first row when the list takes the focus, and the next one
  // after a deletion.
  bool may_select(const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModel::Path& path,
                  bool currently_selected);
  void tell_gone();

  Gtk::Button button_cancel;
  int index_selected = 0;
  bool user_input = false;

  sigc::connection register_changed;
  sigc::connection pending_refresh;
};
