#pragma once

#include "customer/customer_customer.h"
#include "customer/tenant_rows_model.h"

#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>

class CustomerDeleteCustomer : public CustomerCustomer {
 public:
  CustomerDeleteCustomer();

  // Also listens to the register: the list follows what changes.
  void set_register(TenantRegister& shared);

  void refresh_view_delete_customer();
  void show_delete_customer();

  // The overview's rows, when the main window shares them: the list shows
  // them and follows their changes (follow), reading nothing itself.
  std::function<OverviewSnapshot()> overview_rows;
  // Brings those rows up to date after the rows of `keys` changed here.
  std::function<void(const std::vector<std::int64_t>& keys)> bring_up_to_date;
  // The overview's rows after a change: the list shows them if it is open.
  void follow(const OverviewSnapshot& rows);

  Gtk::Button button_delete;

  // The answers of the question asked before a tenant is deleted.
  static constexpr int kConfirmDelete = 1;
  static constexpr const char* kQuestion = "Supprimer définitivement ce locataire ?";
  // The question on screen, if it is.
  Gtk::MessageDialog* question_shown();

 protected:
  // The tenants, one row each; nothing is chosen until the user chooses.
  Gtk::TreeView list_customer;
  TenantRowsModel tenants;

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
  // `key` names the row found gone or changed.
  void tell_gone(std::int64_t key);
  // The list's rows carry no version: the chosen row's is read when it is
  // chosen, and a new read of the list lets it go once it changed.
  void remember_chosen();
  void let_go_of_a_changed_choice();
  // The rows to list: the overview's, or, alone, read from the register
  // (only the rows of `changed` when the others were read before).
  std::optional<OverviewSnapshot> current_rows(const std::vector<std::int64_t>& changed,
                                               RegisterResult& read);
  // Prints the list's lines, without the row of `left_out`, and shows it.
  void show_rows(const OverviewSnapshot& rows, std::optional<std::int64_t> left_out = {});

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
  // Alone, the rows read, with the rules that make them.
  std::optional<OverviewModel> own_rows;
  BillableMonths own_rules;
  BillingTypeCustomerByMonth own_counters;
};
