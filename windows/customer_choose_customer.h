#pragma once

#include "customer/customer_customer.h"
#include "customer/tenant_rows_model.h"
#include "customer/tenant_search.h"

#include <gtkmm/searchentry.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>

// "Modification Locataire": a search entry over the list of tenants, to
// reach any of them by typing part of its name, its property's address or
// its accounting code; Enter or a double click opens it for editing.
class CustomerChooseCustomer : public CustomerCustomer {
 public:
  CustomerChooseCustomer();

  // Also listens to the register: the list follows what changes.
  void set_register(TenantRegister& shared);

  // Reads the tenants, empties the search and shows the window.
  void show_choose_customer();
  void refresh_view_choose_customer();

  // The overview's rows, when the main window shares them: the list shows
  // them and follows their changes (follow), reading nothing itself.
  std::function<OverviewSnapshot()> overview_rows;
  // The overview's rows after a change: the list shows them if it is open.
  void follow(const OverviewSnapshot& rows);

  // Opens the tenant chosen, at its place in the register's order, as its
  // name button does, then runs `opened`: unless the user keeps the form
  // open on another tenant, and the chooser stays.
  std::function<void(const RowIdentity& row, int index, std::function<void()> opened)>
      open_tenant;

  Gtk::SearchEntry entry_search;

 protected:
  Gtk::TreeView list_customer;
  // The tenants that match the search, in the register's order.
  TenantRowsModel tenants;

 private:
  void on_search_changed();
  // Matches every tenant against the search, and shows those that match.
  void apply_search();
  bool on_entry_key(GdkEventKey* event);
  // Enter in the entry: the row chosen in the list, else the first shown.
  void open_chosen();
  void open(const Gtk::TreeModel::iterator& shown);
  void on_register_changed(const RegisterChange& change);

  TenantSearch search{""};
  // Every tenant, as last read or followed.
  OverviewSnapshot all;
  // Alone, the rows read, with the rules that make them.
  BillableMonths own_rules;
  BillingTypeCustomerByMonth own_counters;
  sigc::connection register_changed;
  sigc::connection pending_refresh;
};
