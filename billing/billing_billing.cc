#include "billing/billing_billing.h"

#include "billing/display_text.h"
#include "shell/window_keys.h"

#include <gtkmm/separator.h>

BillingBilling::BillingBilling()
    : button_invoice("Facture…"),
      label_company_name("Nom Locataire"),
      label_month("Mois"),
      label_annual_rent_pre_tax("Loyer annuel HT"),
      box_invoice(Gtk::ORIENTATION_VERTICAL, 4) {
  set_title("Facturation");
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  hide_on_escape(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(label_company_name, true, true, 0);
  box->pack_start(label_month, true, true, 0);
  box->pack_start(label_annual_rent_pre_tax, true, true, 0);

  // Below the three lines, and apart from them.
  label_amount.set_line_wrap(true);
  label_amount.set_max_width_chars(60);
  label_amount.set_justify(Gtk::JUSTIFY_CENTER);
  button_invoice.set_halign(Gtk::ALIGN_CENTER);
  box_invoice.set_border_width(6);
  box_invoice.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false, 0);
  box_invoice.pack_start(label_period, false, false, 0);
  box_invoice.pack_start(label_amount, false, false, 0);
  box_invoice.pack_start(button_invoice, false, false, 0);
  box_invoice.show_all();
  // Shown only once a cell has told its invoice, not by the window's show_all.
  box_invoice.set_no_show_all(true);
  box_invoice.hide();
  box->pack_start(box_invoice, false, false, 0);
  add(*box);

  button_invoice.signal_clicked().connect([this] {
    if (open_invoice) open_invoice();
  });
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

void BillingBilling::set_invoice(const CellInvoice& cell, std::function<void()> open) {
  label_period.set_text(displayable(cell.period));
  label_amount.set_text(displayable(cell.amount));
  open_invoice = std::move(open);
  label_period.set_visible(!cell.period.empty());
  button_invoice.set_visible(static_cast<bool>(open_invoice));
  box_invoice.show();
}

void BillingBilling::clear_invoice() {
  label_period.set_text("");
  label_amount.set_text("");
  open_invoice = nullptr;
  box_invoice.hide();
}
