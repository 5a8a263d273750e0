#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A tenant as a list of tenants shows it: the row it was read from and the
// texts of its columns.
struct ListedTenant {
  std::int64_t key = 0;
  std::string version;
  std::vector<std::string> texts;
  bool operator==(const ListedTenant& other) const {
    return key == other.key && version == other.version && texts == other.texts;
  }
};

// What turns a list showing `shown` into one showing `next`: first the
// rows of `shown` that go, removed from the last up, then the rows of
// `next` that come in, inserted from the first down, each at its own index
// in `next`. A row changed in place goes and comes back: its place in the
// order may have moved.
struct ListChanges {
  std::vector<std::size_t> removed;   // indices in `shown`, ascending
  std::vector<std::size_t> inserted;  // indices in `next`, ascending
};

ListChanges list_changes(const std::vector<ListedTenant>& shown,
                         const std::vector<ListedTenant>& next);
