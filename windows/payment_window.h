#pragma once

#include "customer/customer_customer.h"
#include "invoices/month_invoices.h"
#include "payments/payment_desk.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/separator.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>

// "Paiement reçu": the tenant found by its search, the payment typed, and
// before it is saved how it would be allocated; below, the tenant's
// payments, any of which "Annuler ce paiement" reverses with a date and a
// reason.
class PaymentWindow : public CustomerCustomer {
 private:
  // Declared first, so that they outlive the widgets they hold.
  Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 6};
  // The form scrolls inside on a small screen; "Fermer" stays in view.
  Gtk::ScrolledWindow form_scroll;
  Gtk::Box form{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Grid fields;
  Gtk::ScrolledWindow tenants_scroll;
  Gtk::Separator separator;
  Gtk::Grid reversal_fields;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 6};

 public:
  PaymentWindow();

  void set_register(TenantRegister& shared);
  // Reads the register, empties the form (the date today) and shows it,
  // on the tenant of `code` when one is given.
  void show_payment(const std::string& code = "");
  // The tenant whose payment is typed; empty when none is chosen.
  const std::string& chosen_code() const { return tenant_code; }
  void choose_tenant(const std::string& code);

  std::function<CalendarDate()> today = local_today;

  Gtk::SearchEntry entry_search;
  Gtk::TreeView list_tenants;
  Gtk::Entry entry_date;
  Gtk::Entry entry_amount;
  Gtk::ComboBoxText combo_mode;
  Gtk::ComboBoxText combo_account;
  Gtk::Entry entry_reference;
  // "Les plus anciennes d'abord", then each invoice still open.
  Gtk::ComboBoxText combo_invoice;
  Gtk::Label label_allocation;
  Gtk::Label label_message;
  Gtk::Button button_record;
  Gtk::ComboBoxText combo_recorded;
  Gtk::Entry entry_reversal_date;
  Gtk::Entry entry_reversal_reason;
  Gtk::Button button_reverse;
  Gtk::Button button_close;

  // The invoice chosen in combo_invoice, empty for the oldest first.
  std::string chosen_invoice() const;

 private:
  struct TenantColumns : Gtk::TreeModelColumnRecord {
    TenantColumns() {
      add(company);
      add(code);
    }
    Gtk::TreeModelColumn<Glib::ustring> company;
    Gtk::TreeModelColumn<Glib::ustring> code;
  };

  void fill_tenants();
  void on_tenant_selected();
  // The chosen tenant's open invoices and payments, the choice kept.
  void fill_account();
  void update_preview();
  PaymentInput typed() const;
  void on_record();
  void on_reverse();
  void tell(const std::string& text, Gtk::Widget* field = nullptr);
  Gtk::Widget* field_named(const std::string& field);
  void on_register_changed(const RegisterChange& change);
  bool reload();

  PaymentDesk desk;
  std::string tenant_code;
  TenantColumns columns;
  Glib::RefPtr<Gtk::ListStore> tenant_store;
  std::vector<std::string> invoice_numbers;  // after the first choice
  std::vector<std::string> recorded_ids;
  bool filling = false;

  sigc::connection register_changed;
  sigc::connection pending_reload;
};
