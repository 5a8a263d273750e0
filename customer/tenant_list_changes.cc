#include "customer/tenant_list_changes.h"

#include <unordered_map>

ListChanges list_changes(const std::vector<ListedTenant>& shown,
                         const std::vector<ListedTenant>& next) {
  std::unordered_map<std::int64_t, std::size_t> place_in_next;
  place_in_next.reserve(next.size());
  for (std::size_t j = 0; j < next.size(); ++j) place_in_next.emplace(next[j].key, j);

  ListChanges changes;
  // The rows kept must stay in the order they have: one that moved ahead
  // of a kept row goes and comes back at its place.
  std::vector<bool> kept(next.size(), false);
  std::size_t last_kept = 0;
  bool any_kept = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto found = place_in_next.find(shown[i].key);
    const bool keep = found != place_in_next.end() && !kept[found->second] &&
                      (!any_kept || found->second > last_kept) &&
                      next[found->second] == shown[i];
    if (!keep) {
      changes.removed.push_back(i);
      continue;
    }
    kept[found->second] = true;
    last_kept = found->second;
    any_kept = true;
  }
  for (std::size_t j = 0; j < next.size(); ++j)
    if (!kept[j]) changes.inserted.push_back(j);
  return changes;
}
