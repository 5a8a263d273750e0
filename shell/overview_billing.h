#pragma once

#include "billing/billable_months.h"
#include "customer/customer_data_customer.h"

#include <string>
#include <vector>

// What the overview grid needs to know of one tenant's billing.
struct TenantBilling {
  BillingTypePeriodicity periodicity = BILLING_TYPE_PERIODICITY_BAD;
  int reference_month = G_DATE_BAD_MONTH;
  std::vector<int> months;
};

TenantBilling compute_tenant_billing(BillableMonths& rules, const CustomerDataCustomer& tenant);

// Appends the tenant's periodicity lines to `out` and adds its invoices to
// the counters; true when the grid shows a cell for each of its months.
bool append_tenant_lines(std::string& out, const TenantBilling& billing,
                         const CustomerDataCustomer& tenant, BillingTypeCustomerByMonth& counters);
// The lines that open a tenant's part of the trace and close a rebuild's.
void append_name_line(std::string& out, const CustomerDataCustomer& tenant);
void append_count_line(std::string& out, int rows_built);

// Prints the tenant's periodicity lines and adds its invoices to the
// counters; true when the grid shows a cell for each of its months.
bool count_tenant_billing(const TenantBilling& billing, const CustomerDataCustomer& tenant,
                          BillingTypeCustomerByMonth& counters);
