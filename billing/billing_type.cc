#include "billing/billing_type.h"

namespace billing_labels {
const std::array<const char*, 12> months_fr = {
    "Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
    "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
const std::array<const char*, 12> months_stored = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const std::array<const char*, 4> quarters = {"1er Trimestre", "2eme Trimestre",
                                             "3eme Trimestre", "4eme Trimestre"};
const std::array<const char*, 3> periodicities_fr = {"Mensuelle", "Trimestrielle",
                                                     "Semestrielle"};
const std::array<const char*, 3> periodicities_stored = {"MONTHLY", "QUARTERLY",
                                                         "BIANNUAL"};
const std::array<const char*, 2> iban_codes = {"Code IBAN 1", "Code IBAN 2"};
}  // namespace billing_labels

GType billing_type_periodicity_get_type() {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    static const GEnumValue values[] = {
        {BILLING_TYPE_PERIODICITY_BAD, "BILLING_TYPE_PERIODICITY_BAD", "bad"},
        {BILLING_TYPE_PERIODICITY_MONTHLY, "BILLING_TYPE_PERIODICITY_MONTHLY", "monthly"},
        {BILLING_TYPE_PERIODICITY_QUARTERLY, "BILLING_TYPE_PERIODICITY_QUARTERLY",
         "quarterly"},
        {BILLING_TYPE_PERIODICITY_BIANNUAL, "BILLING_TYPE_PERIODICITY_BIANNUAL", "biannual"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type_id, g_enum_register_static("BillingTypePeriodicity", values));
  }
  return type_id;
}

static gpointer customer_by_month_copy(gpointer boxed) {
  return new BillingTypeCustomerByMonth(*static_cast<BillingTypeCustomerByMonth*>(boxed));
}

static void customer_by_month_free(gpointer boxed) {
  delete static_cast<BillingTypeCustomerByMonth*>(boxed);
}

GType billing_type_customer_by_month_get_type() {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    g_once_init_leave(&type_id,
                      g_boxed_type_register_static("BillingTypeCustomerByMonth",
                                                   customer_by_month_copy,
                                                   customer_by_month_free));
  }
  return type_id;
}

gint32* billing_type_counter(BillingTypeCustomerByMonth* cbm, int month) {
  switch (month) {
    case G_DATE_JANUARY: return &cbm->january;
    case G_DATE_FEBRUARY: return &cbm->february;
    case G_DATE_MARCH: return &cbm->march;
    case G_DATE_APRIL: return &cbm->april;
    case G_DATE_MAY: return &cbm->may;
    case G_DATE_JUNE: return &cbm->june;
    case G_DATE_JULY: return &cbm->july;
    case G_DATE_AUGUST: return &cbm->august;
    case G_DATE_SEPTEMBER: return &cbm->september;
    case G_DATE_OCTOBER: return &cbm->october;
    case G_DATE_NOVEMBER: return &cbm->november;
    case G_DATE_DECEMBER: return &cbm->december;
    default: return nullptr;
  }
}

void increment_month(int month, BillingTypeCustomerByMonth* cbm) {
  g_return_if_fail(cbm != NULL);
  if (month == 13) {
    for (int m = G_DATE_JANUARY; m <= G_DATE_DECEMBER; ++m) ++*billing_type_counter(cbm, m);
  } else if (gint32* counter = billing_type_counter(cbm, month)) {
    ++*counter;
  } else {
    // -1 asks for a reset; any other month out of range resets as well.
    *cbm = BillingTypeCustomerByMonth{};
  }
}

void display_customer_by_month(const BillingTypeCustomerByMonth* cbm) {
  g_return_if_fail(cbm != NULL);
  g_print("%s", customer_by_month_line(*cbm).c_str());
}

std::string customer_by_month_line(const BillingTypeCustomerByMonth& cbm) {
  return "Janvier " + std::to_string(cbm.january) + "\tFevrier " + std::to_string(cbm.february) +
         "\tMars " + std::to_string(cbm.march) + "\tAvril " + std::to_string(cbm.april) +
         "\tMai " + std::to_string(cbm.may) + "\n";
}

int INT_MONTH(const char* month) {
  g_return_val_if_fail(month != NULL, 0);
  return billing_labels::position_of(month, billing_labels::months_stored);
}

int INT_QUARTERREVIEW(const char* quarter) {
  g_return_val_if_fail(quarter != NULL, 0);
  return billing_labels::position_of(quarter, billing_labels::quarters);
}

int INT_RENTPERIODICITY(const char* periodicity) {
  g_return_val_if_fail(periodicity != NULL, 0);
  return billing_labels::position_of(periodicity, billing_labels::periodicities_fr);
}

int INT_CODEIBAN(const char* iban) {
  g_return_val_if_fail(iban != NULL, 0);
  return billing_labels::position_of(iban, billing_labels::iban_codes);
}
