#pragma once

#include "customer/customer_gui_customer.h"

#include <gtkmm/button.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <sigc++/connection.h>

#include <memory>
#include <set>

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

  // The question asked when a code is first typed and invoices were
  // issued to the tenant before: on screen, or nothing.
  Gtk::MessageDialog* attach_question_shown();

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
  void offer_attaching(const CustomerDataCustomer& before, const CustomerDataCustomer& saved);
  void on_attach_answer(int answer);
  void attach(const std::vector<JournalEntry>& entries, const std::string& code);

  // The row shown; a save writes only the inputs that differ from what the
  // form was filled with, and only on that row.
  std::optional<RowIdentity> shown_row;
  // The billing details as read with it, under its code.
  std::optional<TenantDetails> shown_details;
  RegisterResult last_save;
  sigc::connection register_changed;
  std::unique_ptr<Gtk::MessageDialog> attach_dialog;
  std::vector<JournalEntry> attach_entries;
  std::string attach_code;
  std::int64_t attach_key = 0;
  // Tenants whose invoices the user chose to leave without a code: not
  // asked again.
  std::set<std::int64_t> attach_declined;
};
