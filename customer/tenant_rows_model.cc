#include "customer/tenant_rows_model.h"

#include "billing/display_text.h"

#include "register/overview_rows.h"

namespace {

// Beyond this many rows gone or come, giving the view the model anew is
// cheaper than telling it row by row.
constexpr std::size_t kRowsChangedInPlace = 256;

}  // namespace

TenantRowsModel::TenantRowsModel()
    : rows(std::make_shared<std::vector<Row>>()),
      list(column_count, [held = rows] { return held->size(); },
           [held = rows](std::size_t index, int column) {
             const OverviewTenant& tenant = *(*held)[index];
             switch (column) {
               case name:
                 return tenant.name;
               case address:
                 return displayable(tenant.record.RentedPropertyAddress);
               case periodicity:
                 return displayable(tenant.record.RentPeriodicity);
               default:
                 return std::string();
             }
           }) {}

TenantRowsModel::~TenantRowsModel() = default;

std::size_t TenantRowsModel::size() const { return rows->size(); }

const OverviewTenant& TenantRowsModel::operator[](std::size_t index) const { return *(*rows)[index]; }

int TenantRowsModel::index_of(const Gtk::TreeModel::iterator& iter) const { return list.index_of(iter); }

void TenantRowsModel::show(std::vector<Row> next, Gtk::TreeView& view) {
  std::vector<Row>& current = *rows;
  // Both lists are in the register's order, and the rows kept are the
  // same objects: one walk through both finds what went and what came.
  // Run dry first, to count them.
  auto walk = [&](auto remove, auto insert) {
    std::size_t p = 0, j = 0, steps = 0;
    std::size_t size = current.size();
    while (p < size || j < next.size()) {
      if (p < size && j < next.size() && remove.at(p) == next[j].get()) {
        ++p;
        ++j;
      } else if (p < size && j < next.size() &&
                 remove.at(p)->identity.key == next[j]->identity.key) {
        // The same tenant, made again: changed in place, at its place.
        if (!remove.replace(p, j)) return steps + 1;
        ++p;
        ++j;
        ++steps;
      } else if (j == next.size() ||
                 (p < size && tenant_order_less(remove.at(p)->record.CompanyName,
                                                remove.at(p)->identity.key,
                                                next[j]->record.CompanyName,
                                                next[j]->identity.key))) {
        if (!remove(p)) return steps + 1;
        --size;
        ++steps;
      } else {
        if (!insert(p, j)) return steps + 1;
        ++size;
        ++p;
        ++j;
        ++steps;
      }
    }
    return steps;
  };
  // The dry run keeps its own list of pointers.
  std::vector<const OverviewTenant*> dry;
  dry.reserve(current.size());
  for (const Row& row : current) dry.push_back(row.get());
  struct DryRemove {
    std::vector<const OverviewTenant*>& list;
    std::size_t& budget;
    const OverviewTenant* at(std::size_t p) const { return list[p]; }
    bool operator()(std::size_t p) const {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      return budget-- > 0;
    }
    bool replace(std::size_t, std::size_t) const { return budget-- > 0; }
  };
  std::size_t budget = kRowsChangedInPlace;
  const std::size_t dry_steps = walk(DryRemove{dry, budget}, [&](std::size_t p, std::size_t j) {
    dry.insert(dry.begin() + static_cast<std::ptrdiff_t>(p), next[j].get());
    return budget-- > 0;
  });
  if (dry_steps > kRowsChangedInPlace) {
    list.renew(view, [&] { current = std::move(next); });
    return;
  }
  struct Remove {
    std::vector<Row>& list;
    FlatListModel& model;
    const std::vector<Row>& next;
    const OverviewTenant* at(std::size_t p) const { return list[p].get(); }
    bool operator()(std::size_t p) const {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      model.row_deleted(p);
      return true;
    }
    bool replace(std::size_t p, std::size_t j) const {
      list[p] = next[j];
      model.row_changed(p);
      return true;
    }
  };
  walk(Remove{current, list, next}, [&](std::size_t p, std::size_t j) {
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(p), next[j]);
    list.row_inserted(p);
    return true;
  });
}
