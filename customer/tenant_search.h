#pragma once

#include "customer/customer_data_customer.h"

#include <string>
#include <string_view>
#include <vector>

// What the tenant chooser finds a tenant by: its company name, the address
// of the let property and its accounting code, folded as the French order
// folds them (no case, no accents, no punctuation), one field a line.
std::string tenant_search_text(const CustomerDataCustomer& record);

// A text typed in the chooser: each of its words must appear, anywhere, in
// one of the fields of a tenant's search text.
class TenantSearch {
 public:
  explicit TenantSearch(std::string_view typed);

  // Nothing to look for: every tenant matches.
  bool empty() const { return words.empty(); }
  bool matches(std::string_view search_text) const;

 private:
  std::vector<std::string> words;
};
