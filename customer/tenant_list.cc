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

TenantList::TenantList() : store(Gtk::ListStore::create(columns)) {}

void TenantList::fill_row(const Gtk::TreeModel::Row& row, const ListedTenant& tenant) {
  row.set_value(columns.name, Glib::ustring(tenant.texts[0]));
  row.set_value(columns.address, Glib::ustring(tenant.texts[1]));
  row.set_value(columns.periodicity, Glib::ustring(tenant.texts[2]));
  row.set_value(columns.search, tenant.texts[3]);
}

void TenantList::show(const std::vector<TenantRow>& rows, Gtk::TreeView& view,
                      const Glib::RefPtr<Gtk::TreeModel>& model) {
  std::vector<ListedTenant> next;
  next.reserve(rows.size());
  for (const TenantRow& row : rows) next.push_back(listed(row));
  const ListChanges changes = list_changes(shown, next);
  const bool detach = changes.removed.size() + changes.inserted.size() > kRowsChangedInPlace;
  if (detach) {
    view.unset_model();
    store->clear();
    for (const ListedTenant& tenant : next) fill_row(*store->append(), tenant);
    view.set_model(model);
  } else {
    for (auto at = changes.removed.rbegin(); at != changes.removed.rend(); ++at)
      store->erase(store->children()[static_cast<unsigned>(*at)]);
    for (std::size_t j : changes.inserted) {
      const auto place = j < store->children().size()
                             ? store->insert(store->children()[static_cast<unsigned>(j)])
                             : store->append();
      fill_row(*place, next[j]);
    }
  }
  shown = std::move(next);
}
