#include "shell/overview_model.h"

#include "billing/display_text.h"
#include "register/overview_rows.h"

#include <algorithm>

namespace {

// Gathers g_print output for as long as it lives, so that the lines of a
// rebuild come out together and in order.
class PrintCollector {
 public:
  explicit PrintCollector(std::string& into) {
    target = &into;
    previous = g_set_print_handler([](const char* text) { *target += text; });
  }
  ~PrintCollector() {
    g_set_print_handler(previous);
    target = nullptr;
  }
  PrintCollector(const PrintCollector&) = delete;
  PrintCollector& operator=(const PrintCollector&) = delete;

 private:
  static inline std::string* target = nullptr;
  GPrintFunc previous;
};

}  // namespace

bool OverviewModel::has_cells() const {
  for (const OverviewTenant& tenant : tenants)
    if (!tenant.cells.empty()) return true;
  return false;
}

namespace {

// The review month as the grid shows it: the stored month word in French,
// nothing for the stored "NULL"; any other text as it is.
std::string review_label(const Text& stored) {
  if (!stored || *stored == "NULL") return "";
  const int month = billing_labels::position_of(stored->c_str(), billing_labels::months_stored);
  return month >= 0 ? billing_labels::months_fr[month] : displayable(stored);
}

// Counts and prints every tenant of `model` in its order, as a rebuild
// does: the half-yearly lines print the counters as they stand, so that
// every tenant after a changed one prints anew.
void count_rows(OverviewModel& model, BillableMonths& rules, BillingTypeCustomerByMonth& counters) {
  model.lines.clear();
  PrintCollector collect(model.lines);
  increment_month(-1, &counters);
  for (OverviewTenant& tenant : model.tenants) {
    const TenantBilling billing = compute_tenant_billing(rules, tenant.record);
    tenant.periodicity = billing.periodicity;
    tenant.name = displayable(tenant.record.CompanyName);
    tenant.review = review_label(tenant.record.RentReview);
    g_print("Nom %s\n", text_or_null(tenant.record.CompanyName));
    tenant.cells.clear();
    if (count_tenant_billing(billing, tenant.record, counters)) tenant.cells = billing.months;
  }
  const int n = static_cast<int>(model.tenants.size());
  const int last_row = n > 0 ? n - 1 : 0;
  g_print("snbC = %s\n", std::to_string(last_row + 1).c_str());

  model.totals_row = last_row + 3;
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    model.totals[month - 1] = *billing_type_counter(&counters, month);
}

bool shown_before(const OverviewTenant& tenant, const TenantRow& row) {
  return tenant_order_less(tenant.record.CompanyName, tenant.identity.key, row.record.CompanyName,
                           row.identity.key);
}

}  // namespace

OverviewModel make_overview(std::vector<TenantRow> rows, bool read, BillableMonths& rules,
                            BillingTypeCustomerByMonth& counters) {
  OverviewModel model;
  model.read = read;
  if (read) {
    model.tenants.reserve(rows.size());
    for (TenantRow& row : rows) {
      OverviewTenant tenant;
      tenant.record = std::move(row.record);
      tenant.identity = std::move(row.identity);
      model.tenants.push_back(std::move(tenant));
    }
  }
  count_rows(model, rules, counters);
  return model;
}

void update_overview(OverviewModel& model,
                     const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now,
                     BillableMonths& rules, BillingTypeCustomerByMonth& counters) {
  std::vector<std::int64_t> changed;
  for (const auto& told : now) changed.push_back(told.first);
  std::sort(changed.begin(), changed.end());
  auto& tenants = model.tenants;
  tenants.erase(std::remove_if(tenants.begin(), tenants.end(),
                               [&](const OverviewTenant& tenant) {
                                 return std::binary_search(changed.begin(), changed.end(),
                                                           tenant.identity.key);
                               }),
                tenants.end());
  for (const auto& [key, row] : now) {
    if (!row) continue;
    TenantRow shown = overview_row(*row);
    shown.identity.key = key;
    auto place = std::partition_point(tenants.begin(), tenants.end(),
                                      [&](const OverviewTenant& tenant) { return shown_before(tenant, shown); });
    OverviewTenant tenant;
    tenant.identity = std::move(shown.identity);
    tenant.record = std::move(shown.record);
    tenants.insert(place, std::move(tenant));
  }
  count_rows(model, rules, counters);
}
