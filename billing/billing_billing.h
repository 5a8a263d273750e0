#pragma once

#include "billing/billable_months.h"
#include "invoices/month_invoices.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>

// The invoice preview: whom, which month, which annual rent; below them the
// period, the amount due with tax and a way to the month's invoices. It
// also carries the billable-month rules that the overview grid calls.
class BillingBilling : public Gtk::Window, public BillableMonths {
 public:
  BillingBilling();

  void set_label_company_name(const char* companyName);
  void set_label_month(int month);
  void set_label_annual_rent_pre_tax(const char* arp);
  void show_billing();

  // The invoice of the cell shown; "Facture…" runs `open`.
  void set_invoice(const CellInvoice& cell, std::function<void()> open);
  // No invoice to tell: only the three lines show.
  void clear_invoice();

  Gtk::Button button_invoice;

 private:
  Gtk::Label label_company_name;
  Gtk::Label label_month;
  Gtk::Label label_annual_rent_pre_tax;
  Gtk::Box box_invoice;
  Gtk::Label label_period;
  Gtk::Label label_amount;
  std::function<void()> open_invoice;
};
