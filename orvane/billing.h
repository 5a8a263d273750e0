/*
 * Declares a reference-counted root type of the GLib type system and two calls around it. One
 * works out a list of months from a periodicity and a month, the other displays such a list, so a
 * caller holds the list in between.
 */
#pragma once

#include <glib-object.h>

#include <vector>

enum BillingRentPeriodicity {
  BILLING_RENT_PERIODICITY_MONTHLY = 0,
  BILLING_RENT_PERIODICITY_QUARTERLY = 1,
  BILLING_RENT_PERIODICITY_BIANNUAL = 2,
};

GType billing_rent_periodicity_get_type();

// A root type of the object system: no base class, no data but its count.
struct BillingBilling {
  GTypeInstance parent_instance;
  gint ref_count;
};

struct BillingBillingClass {
  GTypeClass parent_class;
  void (*finalize)(BillingBilling* self);
};

GType billing_billing_get_type();

BillingBilling* billing_billing_new();
BillingBilling* billing_billing_ref(BillingBilling* self);
void billing_billing_unref(BillingBilling* self);

// The periodicity is a plain int that carries a BillingRentPeriodicity value.
std::vector<int> billing_billing_get_list_months_billable(BillingBilling* self, int periodicity,
                                                          int month);
void billing_billing_display_list_months_billable(BillingBilling* self,
                                                  const std::vector<int>& list);
