// The changes that bring a list of tenants up to date: the rows that
// differ only, so that a deletion removes one row.
#include "customer/tenant_list_changes.h"

#include <gtest/gtest.h>

namespace {

ListedTenant row(std::int64_t key, const char* name, const char* version = "v") {
  return ListedTenant{key, version, {name}};
}

// `shown` after the changes, applied as a list store applies them.
std::vector<ListedTenant> applied(std::vector<ListedTenant> shown,
                                  const std::vector<ListedTenant>& next,
                                  const ListChanges& changes) {
  for (auto at = changes.removed.rbegin(); at != changes.removed.rend(); ++at)
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(*at));
  for (std::size_t j : changes.inserted)
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(j), next[j]);
  return shown;
}

}  // namespace

TEST(TenantListChanges, OnlyTheRowsThatDifferGoOrCome) {
  const std::vector<ListedTenant> abc = {row(1, "A"), row(2, "B"), row(3, "C")};
  const struct {
    const char* name;
    std::vector<ListedTenant> shown, next;
    std::vector<std::size_t> removed, inserted;
  } cases[] = {
      {"nothing changed", abc, abc, {}, {}},
      {"one deleted", abc, {row(1, "A"), row(3, "C")}, {1}, {}},
      {"one added", abc, {row(1, "A"), row(4, "Ab"), row(2, "B"), row(3, "C")}, {}, {1}},
      {"one edited in place", abc, {row(1, "A"), row(2, "B", "w"), row(3, "C")}, {1}, {1}},
      {"one renamed to the end", abc, {row(2, "B"), row(3, "C"), row(1, "Z", "w")}, {0}, {2}},
      {"a text shown changed, not the version", abc, {row(1, "A"), row(2, "B2"), row(3, "C")},
       {1}, {1}},
      {"from empty", {}, abc, {}, {0, 1, 2}},
      {"to empty", abc, {}, {0, 1, 2}, {}},
      {"every key new (the register renumbered)", abc, {row(7, "A"), row(8, "B"), row(9, "C")},
       {0, 1, 2}, {0, 1, 2}},
      // Equal names: the same key twice in what is shown keeps one.
      {"a key repeated", {row(1, "A"), row(1, "A")}, {row(1, "A")}, {1}, {}},
      // Order changed without a change of content: what moved goes and comes.
      {"two swapped", abc, {row(2, "B"), row(1, "A"), row(3, "C")}, {1}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListChanges changes = list_changes(c.shown, c.next);
    EXPECT_EQ(changes.removed, c.removed);
    EXPECT_EQ(changes.inserted, c.inserted);
    EXPECT_EQ(applied(c.shown, c.next, changes), c.next);
  }
}

TEST(TenantListChanges, ADeletionAmongTenThousandIsOneRemoval) {
  std::vector<ListedTenant> shown;
  for (int i = 0; i < 10000; ++i) shown.push_back(row(i, "T"));
  std::vector<ListedTenant> next = shown;
  next.erase(next.begin() + 4321);
  const ListChanges changes = list_changes(shown, next);
  EXPECT_EQ(changes.removed, (std::vector<std::size_t>{4321}));
  EXPECT_TRUE(changes.inserted.empty());
}
