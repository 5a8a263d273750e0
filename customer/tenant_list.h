#pragma once

#include "customer/tenant_list_changes.h"
#include "register/tenant_register.h"

#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <vector>

// The tenants of a list window (the delete list, the chooser) in a list
// store that a tree view shows: no widget per tenant, and a new read of the
// register changes only the rows that differ.
class TenantList {
 public:
  // What the chooser matches what is typed against, and whether it does:
  // kept beside the store, so that matching reads no row of it.
  struct Entry {
    std::string search;
    bool matched = true;
  };

  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name, address, periodicity;
    // The row's Entry.
    Gtk::TreeModelColumn<gpointer> entry;
    Columns() {
      add(name);
      add(address);
      add(periodicity);
      add(entry);
    }
  };

  TenantList();

  // Shows `rows`, in their order. `view` shows `model`, a model on this
  // list's store: when most rows change, it is taken off the view while
  // the store is refilled, which is many times faster.
  void show(const std::vector<TenantRow>& rows, Gtk::TreeView& view,
            const Glib::RefPtr<Gtk::TreeModel>& model);

  std::size_t size() const { return shown.size(); }
  // The row of the register that row `index` of the store shows.
  RowIdentity identity(std::size_t index) const {
    return RowIdentity{shown[index].key, shown[index].version};
  }
  // Row for row, as the store holds them.
  const std::vector<std::unique_ptr<Entry>>& entries() const { return entries_shown; }
  // The Entry of `row` of the store, or of a model on it.
  Entry* entry_of(GtkTreeModel* model, GtkTreeIter* row) const;

  const Columns columns;
  const Glib::RefPtr<Gtk::ListStore> store;

 private:
  void fill_row(const Gtk::TreeModel::Row& row, const ListedTenant& tenant, Entry* entry);

  std::vector<ListedTenant> shown;
  std::vector<std::unique_ptr<Entry>> entries_shown;
};
