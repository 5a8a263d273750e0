#pragma once

#include "customer/customer_customer.h"
#include "invoices/month_invoices.h"
#include "payments/kept_account_book.h"
#include "payments/year_chart_picture.h"
#include "windows/receipt_window.h"
#include "windows/situation_rows_model.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>

// "Situation des locataires": one row per tenant with what was invoiced,
// paid and is still owed, the oldest due date unpaid and its days late,
// the totals, and above them the year's chart, as the program's book of
// the accounts holds them: it follows the register as the grid does.
class SituationWindow : public CustomerCustomer {
 private:
  // Declared first, so that they outlive the widgets they hold.
  Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::ScrolledWindow scroll;
  // Scrolled sideways with the list, so that it asks for no width of its own.
  Gtk::ScrolledWindow totals_scroll;
  Gtk::Grid totals;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 6};

 public:
  SituationWindow();

  void set_register(TenantRegister& shared, KeptAccountBook& accounts);
  // Shows the window on what the book holds; while the book is read for
  // the first time, it says so and fills in once it is.
  void show_situation();

  // What the buttons open, for the tenant chosen in the list; a button
  // stays insensitive while its hook is empty.
  std::function<void(const std::string& code)> open_payment;
  std::function<void(const std::string& code)> open_reminders;
  std::function<void(const std::string& code)> open_credit_note;
  // Makes the buttons follow the hooks set since the window was made.
  void hooks_changed();

  std::function<CalendarDate()> today = local_today;

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(company);
      add(code);
      add(invoiced);
      add(paid);
      add(balance);
      add(oldest_due);
      add(days_late);
      add(collection);
    }
    Gtk::TreeModelColumn<Glib::ustring> company, code, invoiced, paid, balance, oldest_due, days_late, collection;
  };
  const Columns columns;
  Gtk::DrawingArea chart_area;
  Gtk::CheckButton check_late_only;
  Gtk::TreeView list_situation;
  SituationRowsModel shown_rows;
  // The rows shown, in `columns`' order.
  const Glib::RefPtr<Gtk::TreeModel>& rows = shown_rows.model();
  // Under the columns Facturé, Payé, Solde, Plus ancienne échéance
  // impayée and Jours de retard.
  Gtk::Label label_totals_title{"Totaux"};
  Gtk::Label label_total_invoiced, label_total_paid, label_total_balance, label_total_oldest,
      label_total_days;
  Gtk::Label label_status;
  Gtk::Button button_payment;
  Gtk::Button button_receipt;
  Gtk::Button button_reminder;
  Gtk::Button button_credit_note;
  Gtk::Button button_close;
  ReceiptWindow receipt_window;

  // The "Code Comptable" of the row chosen, empty when none is.
  std::string chosen_code() const;
  // The picture the chart shows.
  const YearChartPicture& chart() const { return picture; }

 private:
  void refresh();
  bool on_draw_chart(const Cairo::RefPtr<Cairo::Context>& cr);
  void follow_selection();
  // Makes each column as wide as the widest of its texts in `shown`.
  void size_columns(const std::vector<SituationRow>& shown);

  KeptAccountBook* book = nullptr;
  YearChartPicture picture;
  sigc::connection book_updated;
};
