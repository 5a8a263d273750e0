#pragma once

#include "support/gui_helpers.h"
#include "windows/month_invoices_window.h"

#include <gtkmm/treemodel.h>

#include <string>
#include <vector>

// Runs the main loop until the save under way in `w` has told its outcome.
inline bool wait_for_save(MonthInvoicesWindow& w, int milliseconds = 60000) {
  return wait_until([&w] { return !w.saving(); }, milliseconds);
}

// Reaches what "Factures du mois" keeps to itself, for the tests only.
class MonthInvoicesProbe {
 public:
  explicit MonthInvoicesProbe(MonthInvoicesWindow& window) : w(window) {}

  // The list as shown: tenant, period, before tax, VAT, with tax, number.
  std::vector<std::vector<std::string>> invoice_rows() { return rows(w.view_invoices, 6); }
  // The tenants left out: tenant, reason.
  std::vector<std::vector<std::string>> left_out_rows() { return rows(w.view_left_out, 2); }
  std::string left_out_caption() { return w.label_left_out.get_text(); }
  ProblemDialog& problem() { return w.problem_dialog; }
  Glib::RefPtr<Gtk::PrintSettings>& print_settings() { return w.print_settings; }
  // The row selected, or -1.
  int selected() {
    auto iter = w.view_invoices.get_selection()->get_selected();
    if (!iter) return -1;
    return w.view_invoices.get_model()->get_path(iter).front();
  }
  void select(int row) {
    w.view_invoices.get_selection()->select(Gtk::TreePath(std::to_string(row)));
  }

 private:
  static std::vector<std::vector<std::string>> rows(Gtk::TreeView& view, int columns) {
    std::vector<std::vector<std::string>> out;
    auto model = view.get_model();
    if (!model) return out;
    for (const Gtk::TreeModel::Row& row : model->children()) {
      std::vector<std::string> cells;
      for (int c = 0; c < columns; ++c) {
        Glib::ustring text;
        row.get_value(c, text);
        cells.push_back(text);
      }
      out.push_back(cells);
    }
    return out;
  }
  MonthInvoicesWindow& w;
};
