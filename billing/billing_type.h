#pragma once

#include <glib-object.h>

#include <array>
#include <cstring>
#include <string>

// Rent periodicity as the billing calendar counts it. The form's list
// position is a different numbering (see INT_RENTPERIODICITY).
enum BillingTypePeriodicity {
  BILLING_TYPE_PERIODICITY_BAD = 0,
  BILLING_TYPE_PERIODICITY_MONTHLY = 1,
  BILLING_TYPE_PERIODICITY_QUARTERLY = 2,
  BILLING_TYPE_PERIODICITY_BIANNUAL = 3,
};

GType billing_type_periodicity_get_type();

// Twelve invoice counters, January first.
struct BillingTypeCustomerByMonth {
  gint32 january = 0;
  gint32 february = 0;
  gint32 march = 0;
  gint32 april = 0;
  gint32 may = 0;
  gint32 june = 0;
  gint32 july = 0;
  gint32 august = 0;
  gint32 september = 0;
  gint32 october = 0;
  gint32 november = 0;
  gint32 december = 0;
};

GType billing_type_customer_by_month_get_type();

// The counter of month 1 to 12; nullptr for any other value.
gint32* billing_type_counter(BillingTypeCustomerByMonth* cbm, int month);

namespace billing_labels {
// French month names, index 0 is January.
extern const std::array<const char*, 12> months_fr;
// Month words of the record and the database, index 0 is JANUARY.
extern const std::array<const char*, 12> months_stored;
extern const std::array<const char*, 4> quarters;
// Form list order: Mensuelle, Trimestrielle, Semestrielle.
extern const std::array<const char*, 3> periodicities_fr;
extern const std::array<const char*, 3> periodicities_stored;
extern const std::array<const char*, 2> iban_codes;

// Position of the first label equal to `label` byte for byte, or -1.
template <std::size_t N>
int position_of(const char* label, const std::array<const char*, N>& labels) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::strcmp(label, labels[i]) == 0) return static_cast<int>(i);
  }
  return -1;
}
}  // namespace billing_labels

void increment_month(int month, BillingTypeCustomerByMonth* cbm);
void display_customer_by_month(const BillingTypeCustomerByMonth* cbm);
// The line display_customer_by_month prints.
std::string customer_by_month_line(const BillingTypeCustomerByMonth& cbm);

int INT_MONTH(const char* month);
int INT_QUARTERREVIEW(const char* quarter);
int INT_RENTPERIODICITY(const char* periodicity);
int INT_CODEIBAN(const char* iban);
