#include "shell/overview_billing.h"

#include <cstdarg>

namespace {

void append_printf(std::string& out, const char* format, ...) G_GNUC_PRINTF(2, 3);

void append_printf(std::string& out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  gchar* text = g_strdup_vprintf(format, arguments);
  va_end(arguments);
  out += text;
  g_free(text);
}

}  // namespace

TenantBilling compute_tenant_billing(BillableMonths& rules, const CustomerDataCustomer& tenant) {
  TenantBilling billing;
  billing.periodicity = rules.get_periodicity(text_or_null(tenant.RentPeriodicity));
  billing.reference_month = rules.convert_string_to_date_month(text_or_null(tenant.RentReview));
  billing.months = rules.get_list_months_billable(billing.periodicity, billing.reference_month);
  return billing;
}

bool append_tenant_lines(std::string& out, const TenantBilling& billing,
                         const CustomerDataCustomer& tenant, BillingTypeCustomerByMonth& counters) {
  switch (billing.periodicity) {
    case BILLING_TYPE_PERIODICITY_MONTHLY:
      out += "Mensuelle\n";
      increment_month(13, &counters);
      return true;
    case BILLING_TYPE_PERIODICITY_QUARTERLY:
      out += "Trimestrielle\n";
      append_printf(out, "Revision loyer de %s : %s %d\n", text_or_null(tenant.CompanyName),
                    text_or_null(tenant.RentReview), billing.reference_month);
      for (int month : billing.months) {
        append_printf(out, "mois =%d\n", month);
        increment_month(month, &counters);
      }
      return true;
    case BILLING_TYPE_PERIODICITY_BIANNUAL:
      out += "Annuel\n";
      for (int month : billing.months) {
        increment_month(month, &counters);
        out += customer_by_month_line(counters);
      }
      return true;
    case BILLING_TYPE_PERIODICITY_BAD:
      out += "Pas normal\n";
      return false;
  }
  return false;
}

bool count_tenant_billing(const TenantBilling& billing, const CustomerDataCustomer& tenant,
                          BillingTypeCustomerByMonth& counters) {
  std::string lines;
  const bool cells = append_tenant_lines(lines, billing, tenant, counters);
  g_print("%s", lines.c_str());
  return cells;
}

void append_name_line(std::string& out, const CustomerDataCustomer& tenant) {
  append_printf(out, "Nom %s\n", text_or_null(tenant.CompanyName));
}

void append_count_line(std::string& out, int rows_built) {
  append_printf(out, "snbC = %s\n", std::to_string(rows_built).c_str());
}
