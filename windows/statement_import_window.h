#pragma once

#include "bank/statement_desk.h"
#include "customer/customer_customer.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>

#include <memory>

// "Importer un relevé bancaire": a statement file and its account, each
// credit line proposed with its tenant and ticked when certain, the debits
// listed apart; "Enregistrer les paiements" records what is ticked.
class StatementImportWindow : public CustomerCustomer {
 private:
  Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 6};
  // Everything but the buttons, which stay in view on a small screen.
  Gtk::ScrolledWindow body_scroll;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Grid fields;
  Gtk::Grid layout_fields;
  Gtk::Grid choice_fields;
  Gtk::ScrolledWindow credits_scroll;
  Gtk::ScrolledWindow debits_scroll;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 6};

 public:
  StatementImportWindow();

  // The register and the main window's book of the accounts, which each
  // statement is matched against.
  void set_register(TenantRegister& shared, KeptAccountBook& accounts);
  // Empties what an earlier statement showed and shows the window.
  void show_import();

  Gtk::Entry entry_file;
  Gtk::Button button_choose;
  Gtk::ComboBoxText combo_account;
  Gtk::Button button_read;
  // The layout of a CSV file, kept for each account once read.
  Gtk::Expander expander_layout;
  Gtk::ComboBoxText combo_separator;
  Gtk::SpinButton spin_header_lines;
  Gtk::SpinButton spin_date;
  Gtk::ComboBoxText combo_date_format;
  Gtk::ComboBoxText combo_amount_kind;
  Gtk::SpinButton spin_amount;
  Gtk::SpinButton spin_debit;
  Gtk::SpinButton spin_credit;
  Gtk::SpinButton spin_label;
  Gtk::SpinButton spin_reference;
  Gtk::TreeView list_credits;
  // The tenant and invoice of the credit line selected.
  Gtk::ComboBoxText combo_tenant;
  Gtk::ComboBoxText combo_invoice;
  Gtk::Label label_debits;
  Gtk::TreeView list_debits;
  Gtk::Label label_message;
  Gtk::Button button_confirm;
  Gtk::Button button_close;

  struct LineColumns : Gtk::TreeModelColumnRecord {
    LineColumns() {
      add(chosen);
      add(date);
      add(amount);
      add(label);
      add(tenant);
      add(invoice);
      add(status);
      add(reason);
      add(index);
    }
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<Glib::ustring> date;
    Gtk::TreeModelColumn<Glib::ustring> amount;
    Gtk::TreeModelColumn<Glib::ustring> label;
    Gtk::TreeModelColumn<Glib::ustring> tenant;
    Gtk::TreeModelColumn<Glib::ustring> invoice;
    Gtk::TreeModelColumn<Glib::ustring> status;
    Gtk::TreeModelColumn<Glib::ustring> reason;
    Gtk::TreeModelColumn<int> index;
  };
  LineColumns columns;
  Glib::RefPtr<Gtk::ListStore> credits;
  Glib::RefPtr<Gtk::ListStore> debits;

 private:
  void on_choose();
  void on_read();
  void on_confirm();
  void fill();
  // The layout's fields from and to the columns of a CSV file.
  void show_layout(const CsvColumns& columns);
  CsvColumns chosen_layout() const;
  void on_account_changed();
  void on_credit_selected();
  void on_tenant_chosen();
  void on_invoice_chosen();
  void show_line(const Gtk::TreeModel::Row& row);
  // The credit row selected and its line in the desk; false when none.
  bool selected_line(Gtk::TreeModel::Row& row, std::size_t& line);
  bool filling_choices = false;

  std::unique_ptr<StatementDesk> desk;
  KeptAccountBook* book = nullptr;
  // Made at the first use: a chooser watches folders as long as it lives.
  std::unique_ptr<Gtk::FileChooserDialog> chooser;
};
