#include "shell/overview_model.h"

#include "billing/display_text.h"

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

OverviewModel make_overview(std::vector<TenantRow> rows, bool read, BillableMonths& rules,
                            BillingTypeCustomerByMonth& counters) {
  OverviewModel model;
  model.read = read;
  PrintCollector collect(model.lines);
  increment_month(-1, &counters);

  const int n = read ? static_cast<int>(rows.size()) : 0;
  model.tenants.reserve(n);
  for (int i = 0; i < n; ++i) {
    OverviewTenant tenant;
    tenant.record = std::move(rows[i].record);
    tenant.identity = std::move(rows[i].identity);
    const TenantBilling billing = compute_tenant_billing(rules, tenant.record);
    tenant.periodicity = billing.periodicity;
    tenant.name = displayable(tenant.record.CompanyName);
    tenant.review = displayable(tenant.record.RentReview);
    g_print("Nom %s\n", text_or_null(tenant.record.CompanyName));
    if (count_tenant_billing(billing, tenant.record, counters)) tenant.cells = billing.months;
    model.tenants.push_back(std::move(tenant));
  }
  const int last_row = n > 0 ? n - 1 : 0;
  g_print("snbC = %s\n", std::to_string(last_row + 1).c_str());

  model.totals_row = last_row + 3;
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    model.totals[month - 1] = *billing_type_counter(&counters, month);
  return model;
}
