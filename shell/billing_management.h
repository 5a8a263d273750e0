#pragma once

#include "billing/billing_billing.h"
#include "customer/customer_add_customer.h"
#include "customer/customer_delete_customer.h"
#include "customer/customer_edit_customer.h"
#include "customer/problem_dialog.h"
#include "shell/configuration_file.h"
#include "shell/overview_grid.h"

#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

// The main window: menus, the overview grid of every tenant against the
// twelve months, and the four windows it owns for the whole run.
class BillingManagement : public Gtk::Window, public ConfigurationFile {
 public:
  BillingManagement();

  static int main(int argc, char** argv);

  int load_init_data();
  int refresh_main_view();

 private:
  void build_menus();
  void connect_handlers();
  void pack_layout();
  void show_refreshed_grid();
  // Takes the window off the screen at once, then ends the run.
  void leave();
  // Closes the register's connections, at the end of the run.
  void close_register();
  // Lets the window grow to show every row, up to what the screen holds.
  void fit_height_to_rows();
  void grow_to_rows();
  void on_save_tenant_data();

  Gtk::MenuBar menu_bar;
  Gtk::MenuItem item_file;
  Gtk::Menu menu_file;
  Gtk::MenuItem item_invoice_preview;
  Gtk::MenuItem item_print_invoices;
  Gtk::MenuItem item_quit;
  Gtk::MenuItem item_company;
  Gtk::Menu menu_company;
  Gtk::MenuItem item_load_data;
  Gtk::MenuItem item_edit_data;
  Gtk::MenuItem item_save_data;
  Gtk::MenuItem item_tenants;
  Gtk::Menu menu_tenants;
  Gtk::MenuItem item_add_tenant;
  Gtk::MenuItem item_edit_tenant;
  Gtk::MenuItem item_delete_tenant;
  Gtk::MenuItem item_save_tenant_data;
  Gtk::MenuItem item_load_tenant_data;
  Gtk::MenuItem item_help;
  OverviewGrid grid_main_view;
  Gtk::Label label_status;
  std::optional<std::string> pathDBCustomer;
  BillingTypeCustomerByMonth customer_by_month;
  CustomerAddCustomer add_customer;
  CustomerDeleteCustomer delete_customer;
  CustomerEditCustomer edit_customer;
  BillingBilling billing;

  // A long register scrolls instead of running off the screen.
  Gtk::ScrolledWindow scrolled_main_view;
  // What went wrong with the register, in the window.
  ProblemDialog problem_dialog;

  friend class BillingManagementProbe;
};
