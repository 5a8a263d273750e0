#pragma once

#include <gtkmm/treemodel.h>
#include <gtkmm/treeview.h>

#include <cstddef>
#include <functional>
#include <string>

// A flat list model of text columns for a tree view: it holds no rows, it
// asks their count and a row's text in a column when the view needs them.
// The owner changes its rows and tells the model, row by row or all anew.
class FlatListModel {
 public:
  using Count = std::function<std::size_t()>;
  using Text = std::function<std::string(std::size_t row, int column)>;

  // `count` and `text` live as long as the toolkit's model, which a view
  // may hold a little longer than this object: what they read must too.
  FlatListModel(int column_count, Count count, Text text);
  ~FlatListModel();
  FlatListModel(const FlatListModel&) = delete;
  FlatListModel& operator=(const FlatListModel&) = delete;

  // Tell the views of a row that came, went or changed at `index`.
  void row_inserted(std::size_t index);
  void row_deleted(std::size_t index);
  void row_changed(std::size_t index);
  // Runs `change` while `view` does not show the model, so that a long
  // change is not told row by row, then shows it again if it did.
  void renew(Gtk::TreeView& view, const std::function<void()>& change);

  // The index of the row `iter` names, or -1.
  int index_of(const Gtk::TreeModel::iterator& iter) const;

  const Glib::RefPtr<Gtk::TreeModel>& model() const { return wrapped; }

  struct Store;

 private:
  Store* store;
  Glib::RefPtr<Gtk::TreeModel> wrapped;
};
