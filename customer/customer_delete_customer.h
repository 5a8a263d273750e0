#pragma once

#include "customer/customer_customer.h"
#include "customer/tenant_list.h"

#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>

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
  // The question on screen, if it is.
  Gtk::MessageDialog* question_shown();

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
  // Asks whether `tenant`, at `index` in the list, is to be deleted; only
  // "Supprimer" deletes it.
  void confirm(int index, const TenantRow& tenant);
  void on_question_answer(int response);
  void delete_confirmed(int index, const RowIdentity& row, const Text& name);
  // Selection comes from the user's clicks and keys only: the toolkit
  // selects the first row when the list takes the focus, and the next one
  // after a deletion.
  bool may_select(const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModel::Path& path,
                  bool currently_selected);
  void tell_gone();
  // The list's rows carry no version: the chosen row's is read when it is
  // chosen, and a new read of the list lets it go once it changed.
  void remember_chosen();
  void let_go_of_a_changed_choice();

  Gtk::Button button_cancel;
  std::unique_ptr<Gtk::MessageDialog> question;
  Gtk::Button* question_cancel = nullptr;
  // The tenant the question names, as it was read for it.
  struct Asked {
    int index;
    RowIdentity row;
    Text name;
  };
  std::optional<Asked> asked;
  int index_selected = 0;
  bool user_input = false;
  std::optional<RowIdentity> chosen_row;

  sigc::connection register_changed;
  sigc::connection pending_refresh;
};
