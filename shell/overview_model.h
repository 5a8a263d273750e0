#pragma once

#include "register/tenant_register.h"
#include "shell/overview_billing.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One tenant row of the overview, as the grid shows it.
struct OverviewTenant {
  RowIdentity identity;
  CustomerDataCustomer record;  // what the name button opens
  BillingTypePeriodicity periodicity = BILLING_TYPE_PERIODICITY_BAD;
  std::vector<int> cells;  // the months that get an "X", in list order
  std::string name;        // the name button's label
  std::string review;      // the label of column 13
};

// What one rebuild of the overview shows and prints, with no display.
struct OverviewModel {
  bool read = false;  // false: the register could not be read, nothing is shown
  std::vector<OverviewTenant> tenants;
  std::array<int, 12> totals{};  // January first
  int totals_row = 3;
  std::string lines;  // what the rebuild prints, in order

  bool has_cells() const;
};

// Builds the overview of `rows`, the register as read, counting into
// `counters` (set to 0 first), and collects what the rebuild prints. The
// records move into the model.
OverviewModel make_overview(std::vector<TenantRow> rows, bool read, BillableMonths& rules,
                            BillingTypeCustomerByMonth& counters);

// Brings `model` to what make_overview gives for the register after the
// rows of the listed keys changed (each with its row as it stands now, or
// nothing when it is gone), counting and printing every row again.
void update_overview(OverviewModel& model,
                     const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now,
                     BillableMonths& rules, BillingTypeCustomerByMonth& counters);
