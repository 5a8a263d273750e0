/*
 * Runs the billing calls once, from creation to release, for a quarterly rent and the month of
 * April.
 */
#include "billing.h"

#include <cstdio>

int main(int, char**) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  BillingBilling* billing = billing_billing_new();
  std::vector<int> months = billing_billing_get_list_months_billable(
      billing, BILLING_RENT_PERIODICITY_QUARTERLY, G_DATE_APRIL);
  billing_billing_display_list_months_billable(billing, months);
  months.clear();
  billing_billing_unref(billing);
  return 0;
}
