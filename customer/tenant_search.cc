#include "customer/tenant_search.h"

#include "register/french_order.h"

std::string tenant_search_text(const CustomerDataCustomer& record) {
  // A line break cannot come out of a key: no word matches across fields.
  std::string text = french_sort_key(record.CompanyName.value_or(""));
  text += '\n';
  text += french_sort_key(record.RentedPropertyAddress.value_or(""));
  text += '\n';
  text += french_sort_key(record.AccountingCoding.value_or(""));
  return text;
}

TenantSearch::TenantSearch(std::string_view typed) {
  const std::string key = french_sort_key(typed);
  std::size_t start = 0;
  while (start < key.size()) {
    std::size_t end = key.find(' ', start);
    if (end == std::string::npos) end = key.size();
    if (end > start) words.push_back(key.substr(start, end - start));
    start = end + 1;
  }
}

bool TenantSearch::matches(std::string_view search_text) const {
  // A word holds no line break, so it never matches across two fields.
  for (const std::string& word : words)
    if (search_text.find(word) == std::string_view::npos) return false;
  return true;
}
