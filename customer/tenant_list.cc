#include "customer/tenant_list.h"

#include "customer/tenant_search.h"

namespace {

// Beyond this many rows added or removed, refilling the store detached
// from its view is cheaper than changing it row by row in place.
constexpr std::size_t kRowsChangedInPlace = 256;

ListedTenant listed(const TenantRow& row) {
  const CustomerDataCustomer& record = row.record;
  return ListedTenant{row.identity.key,
                      row.identity.version,
                      {displayable(record.CompanyName), displayable(record.RentedPropertyAddress),
                       displayable(record.RentPeriodicity), tenant_search_text(record)}};
}

}  // namespace

// The toolkit's own store, not one derived in C++: the toolkit then calls
// it directly, without a wrapper's look-up on every row it reads.
TenantList::TenantList()
    : store(Glib::wrap(gtk_list_store_newv(static_cast<gint>(columns.size()),
                                           const_cast<GType*>(columns.types())))) {}

TenantList::Entry* TenantList::entry_of(GtkTreeModel* model, GtkTreeIter* row) const {
  gpointer entry = nullptr;
  gtk_tree_model_get(model, row, columns.entry.index(), &entry, -1);
  return static_cast<Entry*>(entry);
}

void TenantList::fill_row(const Gtk::TreeModel::Row& row, const ListedTenant& tenant,
                          Entry* entry) {
  row.set_value(columns.name, Glib::ustring(tenant.texts[0]));
  row.set_value(columns.address, Glib::ustring(tenant.texts[1]));
  row.set_value(columns.periodicity, Glib::ustring(tenant.texts[2]));
  row.set_value(columns.entry, static_cast<gpointer>(entry));
}

void TenantList::show(const std::vector<TenantRow>& rows, Gtk::TreeView& view,
                      const Glib::RefPtr<Gtk::TreeModel>& model) {
  std::vector<ListedTenant> next;
  next.reserve(rows.size());
  for (const TenantRow& row : rows) next.push_back(listed(row));
  const ListChanges changes = list_changes(shown, next);
  std::vector<std::unique_ptr<Entry>> next_entries(next.size());
  const bool detach = changes.removed.size() + changes.inserted.size() > kRowsChangedInPlace;
  if (detach) {
    view.unset_model();
    store->clear();
    for (std::size_t j = 0; j < next.size(); ++j) {
      next_entries[j] = std::make_unique<Entry>(Entry{next[j].texts[3]});
      fill_row(*store->append(), next[j], next_entries[j].get());
    }
    view.set_model(model);
  } else {
    // The rows kept keep their entries, in their order.
    std::size_t removed = 0, inserted = 0, j = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (removed < changes.removed.size() && changes.removed[removed] == i) {
        ++removed;
        continue;
      }
      while (inserted < changes.inserted.size() && changes.inserted[inserted] == j) {
        ++inserted;
        ++j;
      }
      next_entries[j++] = std::move(entries_shown[i]);
    }
    for (auto at = changes.removed.rbegin(); at != changes.removed.rend(); ++at)
      store->erase(store->children()[static_cast<unsigned>(*at)]);
    for (std::size_t k : changes.inserted) {
      next_entries[k] = std::make_unique<Entry>(Entry{next[k].texts[3]});
      const auto place = k < store->children().size()
                             ? store->insert(store->children()[static_cast<unsigned>(k)])
                             : store->append();
      fill_row(*place, next[k], next_entries[k].get());
    }
  }
  // The store no longer points at the entries of the rows that went.
  entries_shown = std::move(next_entries);
  shown = std::move(next);
}
