/*
 * Compares tenants by company name, then by key, and cuts a tenant down to the few fields a list
 * needs.
 */
#include "register/overview_rows.h"

#include "register/french_order.h"


bool tenant_order_less(const Text& x, std::int64_t key_a, const Text& y, std::int64_t key_b) {
  // Past this line both names are present or both are absent, so *y may be read whenever x is
  // present.
  if (x.has_value() != y.has_value()) return !x.has_value();
  if (x) {
    if (const int order = french_compare(*x, *y); order != 0) return order < 0;
  }
  // Decides between equal names, so that sorting gives the same list each time.
  return key_a < key_b;
}

bool tenant_order_less(const TenantRow& a, const TenantRow& b) {
  return tenant_order_less(a.record.CompanyName, a.identity.key, b.record.CompanyName,
                           b.identity.key);
}

TenantRow overview_row(const TenantRow& whole) {
  TenantRow row;
  row.identity.key = whole.identity.key;
  row.record.CompanyName = whole.record.CompanyName;
  row.record.RentPeriodicity = whole.record.RentPeriodicity;
  row.record.RentReview = whole.record.RentReview;
  row.record.AnnualRentPreTax = whole.record.AnnualRentPreTax;
  row.record.RentedPropertyAddress = whole.record.RentedPropertyAddress;
  row.record.AccountingCoding = whole.record.AccountingCoding;
  return row;
}
