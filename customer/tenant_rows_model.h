#pragma once

#include "shell/overview_model.h"
#include "windows/flat_list_model.h"

#include <gtkmm/treemodel.h>
#include <gtkmm/treeview.h>

#include <cstddef>
#include <memory>
#include <vector>

// A list model over the overview's rows, as they are held: no copy of a
// tenant's texts, and a row's texts read only when the view draws it. A
// change that keeps most rows signals only the rows that went and came.
class TenantRowsModel {
 public:
  using Row = OverviewRows::Row;
  // The columns, all texts.
  enum Column { name = 0, address, periodicity, column_count };

  TenantRowsModel();
  ~TenantRowsModel();
  TenantRowsModel(const TenantRowsModel&) = delete;
  TenantRowsModel& operator=(const TenantRowsModel&) = delete;

  // Shows `rows`, in their order, on `view`: the rows kept (the same
  // objects) stay, the others go or come one by one; when most change,
  // `view` is given the model anew, which is many times faster.
  void show(std::vector<Row> rows, Gtk::TreeView& view);

  std::size_t size() const;
  const OverviewTenant& operator[](std::size_t index) const;
  // The index of the row `iter` names, or -1.
  int index_of(const Gtk::TreeModel::iterator& iter) const;

  const Glib::RefPtr<Gtk::TreeModel>& model() const { return list.model(); }

 private:
  // Shared with the toolkit's model, which a view may hold a little longer.
  std::shared_ptr<std::vector<Row>> rows;
  FlatListModel list;
};
