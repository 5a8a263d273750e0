#pragma once

#include "billing/billable_months.h"

#include <gtkmm/label.h>
#include <gtkmm/window.h>

// The invoice preview: whom, which month, which annual rent. It also
// carries the billable-month rules that the overview grid calls.
class BillingBilling : public Gtk::Window, public BillableMonths {
 public:
  BillingBilling();

  void set_label_company_name(const char* companyName);
  void set_label_month(int month);
  void set_label_annual_rent_pre_tax(const char* arp);
  void show_billing();

 private:
  Gtk::Label label_company_name;
  Gtk::Label label_month;
  Gtk::Label label_annual_rent_pre_tax;
};
