#include "billing/billable_months.h"

BillingTypePeriodicity BillableMonths::get_periodicity(const char* periodicity) const {
  g_return_val_if_fail(periodicity != NULL, BILLING_TYPE_PERIODICITY_BAD);
  switch (billing_labels::position_of(periodicity, billing_labels::periodicities_fr)) {
    case 0: return BILLING_TYPE_PERIODICITY_MONTHLY;
    case 1: return BILLING_TYPE_PERIODICITY_QUARTERLY;
    case 2: return BILLING_TYPE_PERIODICITY_BIANNUAL;
    default: return BILLING_TYPE_PERIODICITY_BAD;
  }
}

int BillableMonths::convert_string_to_date_month(const char* smonth) const {
  g_return_val_if_fail(smonth != NULL, 0);
  // An unknown word falls back to January, never to "no month".
  const int position = billing_labels::position_of(smonth, billing_labels::months_stored);
  return position < 0 ? G_DATE_JANUARY : position + 1;
}

std::string BillableMonths::convert_date_month_to_string_fr(int month) const {
  if (month < G_DATE_JANUARY || month > G_DATE_DECEMBER) month = G_DATE_JANUARY;
  return std::string(billing_labels::months_fr[month - 1]);
}

std::vector<int> BillableMonths::billable_months(int periodicity, int month) {
  std::vector<int> months;
  const bool in_year = month >= G_DATE_JANUARY && month <= G_DATE_DECEMBER;
  int step = 0;
  switch (periodicity) {
    case BILLING_TYPE_PERIODICITY_MONTHLY:
      for (int m = G_DATE_JANUARY; m <= G_DATE_DECEMBER; ++m) months.push_back(m);
      return months;
    case BILLING_TYPE_PERIODICITY_QUARTERLY: step = 3; break;
    case BILLING_TYPE_PERIODICITY_BIANNUAL: step = 6; break;
    default: return months;
  }
  if (in_year) {
    for (int m = (month - 1) % step + 1; m <= G_DATE_DECEMBER; m += step) months.push_back(m);
  }
  return months;
}

std::vector<int> BillableMonths::get_list_months_billable(int periodicity, int month) {
  list_months_billable = billable_months(periodicity, month);
  if (periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY && !list_months_billable.empty())
    g_print("%s", quarter_group_line(list_months_billable.front()));
  return list_months_billable;
}

const char* BillableMonths::quarter_group_line(int first_month) {
  static const char* const groups[] = {
      "Trimestrielle Janvier/Avril/Juillet/Octobre\n",
      "Trimestrielle Février/Mai/Aout/Novembre\n",
      "Trimestrielle Mars/Juin/Septembre/Decembre\n"};
  return first_month >= 1 && first_month <= 3 ? groups[first_month - 1] : "";
}
