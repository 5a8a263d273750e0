#pragma once

#include "payments/account_book.h"
#include "windows/flat_list_model.h"

#include <gtkmm/treemodel.h>
#include <gtkmm/treeview.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The rows of "Situation des locataires" as a list model of eight texts
// (company, code, invoiced, paid, balance, oldest due date, days late,
// collections asked),
// each made only when the view draws its row.
class SituationRowsModel {
 public:
  enum Column { company = 0, code, invoiced, paid, balance, oldest_due, days_late, collection, column_count };

  SituationRowsModel();
  SituationRowsModel(const SituationRowsModel&) = delete;
  SituationRowsModel& operator=(const SituationRowsModel&) = delete;

  // The text of `row` in `column`, as the view shows it.
  static std::string text(const SituationRow& row, int column);
  // Shows `rows` on `view` in place of those before.
  void show(std::vector<SituationRow> rows, Gtk::TreeView& view);
  const std::vector<SituationRow>& rows() const;
  // The row `iter` names, or none.
  const SituationRow* row_of(const Gtk::TreeModel::iterator& iter) const;

  const Glib::RefPtr<Gtk::TreeModel>& model() const { return list.model(); }

 private:
  // Shared with the toolkit's model, which a view may hold a little longer.
  std::shared_ptr<std::vector<SituationRow>> held;
  FlatListModel list;
};
