#pragma once

#include "billing/billable_months.h"
#include "customer/customer_data_customer.h"

#include <vector>

// What the overview grid needs to know of one tenant's billing.
struct TenantBilling {
  BillingTypePeriodicity periodicity = BILLING_TYPE_PERIODICITY_BAD;
  int reference_month = G_DATE_BAD_MONTH;
  std::vector<int> months;
};

TenantBilling compute_tenant_billing(BillableMonths& rules, const CustomerDataCustomer& tenant);

// Prints the tenant's periodicity lines and adds its invoices to the
// counters; true when the grid shows a cell for each of its months.
bool count_tenant_billing(const TenantBilling& billing, const CustomerDataCustomer& tenant,
                          BillingTypeCustomerByMonth& counters);
