#include "billing/billing_billing.h"

#include "billing/display_text.h"
#include "shell/window_keys.h"

#include <gtkmm/box.h>

BillingBilling::BillingBilling()
    : label_company_name("Nom Locataire"),
      label_month("Mois"),
      label_annual_rent_pre_tax("Loyer annuel HT") {
  set_title("Facturation");
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  hide_on_escape(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(label_company_name, true, true, 0);
  box->pack_start(label_month, true, true, 0);
  box->pack_start(label_annual_rent_pre_tax, true, true, 0);
  add(*box);
}

void BillingBilling::set_label_company_name(const char* companyName) {
  if (companyName == NULL) {
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, "companyName != NULL");
    // Never the previous tenant's name above this tenant's month.
    label_company_name.set_text("Société (sans nom)");
    return;
  }
  label_company_name.set_text("Société " + displayable(std::string(companyName)));
}

void BillingBilling::set_label_month(int month) {
  label_month.set_text("Facture de " + convert_date_month_to_string_fr(month));
}

void BillingBilling::set_label_annual_rent_pre_tax(const char* arp) {
  if (arp == NULL) {
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, "arp != NULL");
    // Never the previous tenant's rent: an absent one is said so.
    label_annual_rent_pre_tax.set_text("Loyer Annuel HT non renseigné");
    return;
  }
  label_annual_rent_pre_tax.set_text("Loyer Annuel HT " + displayable(std::string(arp)) + "€");
}

void BillingBilling::show_billing() { show_all(); }
