/*
 * Registers a periodicity enum and a small reference-counted class with GLib's type system, and
 * lists the months billable for a periodicity. The class is a fundamental type of its own, not a
 * GObject, so its creation, counting and release are handled here: billing_billing_new gives the
 * first reference, and the unref that drops the last one finalizes and frees the instance. The two
 * month functions keep nothing in the instance; the caller carries the list from one to the other.
 */
#include "billing.h"

GType billing_rent_periodicity_get_type() {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    // Static because GLib keeps the pointer to this table rather than a copy; the entry of nulls
    // marks its end.
    static const GEnumValue values[] = {
        {BILLING_RENT_PERIODICITY_MONTHLY, "BILLING_RENT_PERIODICITY_MONTHLY", "monthly"},
        {BILLING_RENT_PERIODICITY_QUARTERLY, "BILLING_RENT_PERIODICITY_QUARTERLY", "quarterly"},
        {BILLING_RENT_PERIODICITY_BIANNUAL, "BILLING_RENT_PERIODICITY_BIANNUAL", "biannual"},
        {0, nullptr, nullptr}};
    // Publishes the id and wakes threads waiting in g_once_init_enter, so the type is registered
    // once even when several threads ask for it first.
    g_once_init_leave(&type_id, g_enum_register_static("BillingRentPeriodicity", values));
  }
  return type_id;
}

static void billing_billing_finalize(BillingBilling* self) {
  // Disconnects the signal handlers still attached to the instance; with no GObject parent, no
  // inherited finalizer would do it.
  g_signal_handlers_destroy(self);
}

static void billing_billing_class_init(gpointer klass, gpointer) {
  static_cast<BillingBillingClass*>(klass)->finalize = billing_billing_finalize;
}

static void billing_billing_init(GTypeInstance* instance, gpointer) {
  // The creator starts out owning this one reference and must give it back with
  // billing_billing_unref.
  reinterpret_cast<BillingBilling*>(instance)->ref_count = 1;
}

GType billing_billing_get_type() {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    static const GTypeInfo info = {
        sizeof(BillingBillingClass), nullptr, nullptr, billing_billing_class_init, nullptr,
        nullptr, sizeof(BillingBilling), 0, billing_billing_init, nullptr};
    static const GTypeFundamentalInfo fundamental = {static_cast<GTypeFundamentalFlags>(
        G_TYPE_FLAG_CLASSED | G_TYPE_FLAG_INSTANTIATABLE | G_TYPE_FLAG_DERIVABLE |
        G_TYPE_FLAG_DEEP_DERIVABLE)};
    g_once_init_leave(&type_id,
                      g_type_register_fundamental(g_type_fundamental_next(), "BillingBilling",
                                                  &info, &fundamental,
                                                  static_cast<GTypeFlags>(0)));
  }
  return type_id;
}

BillingBilling* billing_billing_new() {
  return reinterpret_cast<BillingBilling*>(g_type_create_instance(billing_billing_get_type()));
}

BillingBilling* billing_billing_ref(BillingBilling* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  g_atomic_int_inc(&self->ref_count);
  return self;
}

void billing_billing_unref(BillingBilling* self) {
  g_return_if_fail(self != NULL);
  // Of several threads releasing at once, only the one that brings the count to zero enters here.
  // finalize is taken from the instance's own class, so a derived type's version runs, and it has
  // to run before the memory is freed. From 2 the count drops to 1 and nothing else happens.
  if (g_atomic_int_dec_and_test(&self->ref_count)) {
    G_TYPE_INSTANCE_GET_CLASS(self, billing_billing_get_type(), BillingBillingClass)
        ->finalize(self);
    g_type_free_instance(&self->parent_instance);
  }
}

std::vector<int> billing_billing_get_list_months_billable(BillingBilling* self, int periodicity,
                                                          int month) {
  std::vector<int> list;
  // The list is declared first so that a null instance yields an empty one, after GLib's warning.
  g_return_val_if_fail(self != NULL, list);
  switch (periodicity) {
    case BILLING_RENT_PERIODICITY_MONTHLY:
      // The monthly case ignores `month` and returns 1 to 12; the other periodicities return an
      // empty list.
      for (int m = G_DATE_JANUARY; m <= G_DATE_DECEMBER; ++m) list.push_back(m);
      break;
    case BILLING_RENT_PERIODICITY_QUARTERLY:
      // This earlier form of the rule only names the group; it adds no month.
      switch (month) {
        case 1: case 4: case 7: case 10:
          g_print("Mensuelle Janvier/Avril/Juillet/Octobre\n");
          break;
        case 2: case 5: case 8: case 11:
          g_print("Mensuelle Février/Mai/Aout/Novembre\n");
          break;
        case 3: case 6: case 9: case 12:
          g_print("Mensuelle Mars/Juin/Septembre/Decembre\n");
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return list;
}

void billing_billing_display_list_months_billable(BillingBilling* self,
                                                  const std::vector<int>& list) {
  g_return_if_fail(self != NULL);
  // Indexed by the month's value, so the order must follow GDateMonth, with the bad month at 0.
  static const char* const names[] = {
      "G_DATE_BAD_MONTH", "G_DATE_JANUARY",   "G_DATE_FEBRUARY", "G_DATE_MARCH",
      "G_DATE_APRIL",     "G_DATE_MAY",       "G_DATE_JUNE",     "G_DATE_JULY",
      "G_DATE_AUGUST",    "G_DATE_SEPTEMBER", "G_DATE_OCTOBER",  "G_DATE_NOVEMBER",
      "G_DATE_DECEMBER"};
  for (int month : list) {
    // Guards the array index: 4 prints "4 G_DATE_APRIL", while 13 prints "13 G_DATE_BAD_MONTH".
    const bool known = month >= G_DATE_BAD_MONTH && month <= G_DATE_DECEMBER;
    g_print("%d %s\n", month, known ? names[month] : names[G_DATE_BAD_MONTH]);
  }
}
