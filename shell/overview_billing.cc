#include "shell/overview_billing.h"

namespace {

// A text as printf's "%s" prints it, an absent one included.
void append_text(std::string& out, const Text& text) { out += text ? text->c_str() : "(null)"; }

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
      out += "Trimestrielle\nRevision loyer de ";
      append_text(out, tenant.CompanyName);
      out += " : ";
      append_text(out, tenant.RentReview);
      out += ' ';
      out += std::to_string(billing.reference_month);
      out += '\n';
      for (int month : billing.months) {
        out += "mois =";
        out += std::to_string(month);
        out += '\n';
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
  out += "Nom ";
  append_text(out, tenant.CompanyName);
  out += '\n';
}

void append_count_line(std::string& out, int rows_built) {
  out += "snbC = ";
  out += std::to_string(rows_built);
  out += '\n';
}
