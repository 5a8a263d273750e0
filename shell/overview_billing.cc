#include "shell/overview_billing.h"

TenantBilling compute_tenant_billing(BillableMonths& rules, const CustomerDataCustomer& tenant) {
  TenantBilling billing;
  billing.periodicity = rules.get_periodicity(text_or_null(tenant.RentPeriodicity));
  billing.reference_month = rules.convert_string_to_date_month(text_or_null(tenant.RentReview));
  billing.months = rules.get_list_months_billable(billing.periodicity, billing.reference_month);
  return billing;
}

bool count_tenant_billing(const TenantBilling& billing, const CustomerDataCustomer& tenant,
                          BillingTypeCustomerByMonth& counters) {
  switch (billing.periodicity) {
    case BILLING_TYPE_PERIODICITY_MONTHLY:
      g_print("Mensuelle\n");
      increment_month(13, &counters);
      return true;
    case BILLING_TYPE_PERIODICITY_QUARTERLY:
      g_print("Trimestrielle\n");
      g_print("Revision loyer de %s : %s %d\n", text_or_null(tenant.CompanyName),
              text_or_null(tenant.RentReview), billing.reference_month);
      for (int month : billing.months) {
        g_print("mois =%d\n", month);
        increment_month(month, &counters);
      }
      return true;
    case BILLING_TYPE_PERIODICITY_BIANNUAL:
      g_print("Annuel\n");
      for (int month : billing.months) {
        increment_month(month, &counters);
        const BillingTypeCustomerByMonth snapshot = counters;
        display_customer_by_month(&snapshot);
      }
      return true;
    case BILLING_TYPE_PERIODICITY_BAD:
      g_print("Pas normal\n");
      return false;
  }
  return false;
}
