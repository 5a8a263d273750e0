#pragma once

#include "bank/statement_desk.h"
#include "customer/customer_customer.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <memory>

// "Importer un relevé bancaire": a statement file and its account, each
// credit line proposed with its tenant and ticked when certain, the debits
// listed apart; "Enregistrer les paiements" records what is ticked.
class StatementImportWindow : public CustomerCustomer {
 private:
  Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Grid fields;
  Gtk::ScrolledWindow credits_scroll;
  Gtk::ScrolledWindow debits_scroll;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 6};

 public:
  StatementImportWindow();

  // Empties what an earlier statement showed and shows the window.
  void show_import();

  Gtk::Entry entry_file;
  Gtk::Button button_choose;
  Gtk::ComboBoxText combo_account;
  Gtk::Button button_read;
  Gtk::TreeView list_credits;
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
      add(status);
      add(index);
    }
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<Glib::ustring> date;
    Gtk::TreeModelColumn<Glib::ustring> amount;
    Gtk::TreeModelColumn<Glib::ustring> label;
    Gtk::TreeModelColumn<Glib::ustring> tenant;
    Gtk::TreeModelColumn<Glib::ustring> status;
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

  std::unique_ptr<StatementDesk> desk;
  // Made at the first use: a chooser watches folders as long as it lives.
  std::unique_ptr<Gtk::FileChooserDialog> chooser;
};
