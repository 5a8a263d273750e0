#include "register/overview_rows.h"

#include "register/french_order.h"

#include <algorithm>
#include <unordered_set>

bool tenant_order_less(const TenantRow& a, const TenantRow& b) {
  const Text& x = a.record.CompanyName;
  const Text& y = b.record.CompanyName;
  if (x.has_value() != y.has_value()) return !x.has_value();
  if (x) {
    if (const int order = french_compare(*x, *y); order != 0) return order < 0;
  }
  return a.identity.key < b.identity.key;
}

TenantRow overview_row(const TenantRow& whole) {
  TenantRow row;
  row.identity.key = whole.identity.key;
  row.record.CompanyName = whole.record.CompanyName;
  row.record.RentPeriodicity = whole.record.RentPeriodicity;
  row.record.RentReview = whole.record.RentReview;
  row.record.AnnualRentPreTax = whole.record.AnnualRentPreTax;
  return row;
}

void apply_row_changes(std::vector<TenantRow>& rows,
                       const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now) {
  std::unordered_set<std::int64_t> changed;
  for (const auto& [key, row] : now) changed.insert(key);
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const TenantRow& row) { return changed.count(row.identity.key) > 0; }),
             rows.end());
  for (const auto& [key, row] : now) {
    if (!row) continue;
    TenantRow shown = overview_row(*row);
    shown.identity.key = key;
    rows.insert(std::upper_bound(rows.begin(), rows.end(), shown, tenant_order_less),
                std::move(shown));
  }
}
