#pragma once

#include "bank/collection_desk.h"
#include "customer/customer_customer.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>

// "Prélèvements": the month chosen, its invoices to collect from the
// tenants with a mandate and the day of the collection; "Enregistrer le
// fichier…" writes the bank's pain.008 file and marks the invoices
// "prélèvement demandé". The invoices left out say why.
class CollectionsWindow : public CustomerCustomer {
 public:
  CollectionsWindow();
  ~CollectionsWindow() override;

  void set_register(TenantRegister& shared);
  // Shows the window on the current month.
  void show_collections();
  // Reads the month chosen again.
  void reload();
  // Writes the file to `path`; true when written and the invoices marked.
  bool write_to(const std::string& path);

  // Today, unless a test says otherwise.
  std::function<CalendarDate()> today;

  Gtk::ComboBoxText combo_month;
  Gtk::SpinButton spin_year;
  Gtk::Entry entry_collection_date;
  Gtk::TreeView list_collections;
  Gtk::Label label_total;
  Gtk::Label label_left_out;
  Gtk::Label label_notice;
  Gtk::Button button_write;
  Gtk::Button button_close;

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(company);
      add(invoice);
      add(amount);
      add(scheme);
      add(mandate);
    }
    Gtk::TreeModelColumn<Glib::ustring> company;
    Gtk::TreeModelColumn<Glib::ustring> invoice;
    Gtk::TreeModelColumn<Glib::ustring> amount;
    Gtk::TreeModelColumn<Glib::ustring> scheme;
    Gtk::TreeModelColumn<Glib::ustring> mandate;
  };
  Columns columns;
  Glib::RefPtr<Gtk::ListStore> rows;

 private:
  void on_register_changed(const RegisterChange& change);
  void on_write_clicked();
  std::unique_ptr<CollectionDesk> desk;
  std::unique_ptr<Gtk::FileChooserDialog> chooser;
  sigc::connection register_changed;
  sigc::connection pending_reload;
};
