#pragma once

#include "shell/billing_management.h"
#include "support/gui_helpers.h"

#include <gtkmm/menuitem.h>

#include <stdexcept>
#include <string>
#include <vector>

// Reaches the main window's private members, for the tests only.
class BillingManagementProbe {
 public:
  explicit BillingManagementProbe(BillingManagement& window) : w(window) {}
  OverviewGrid& grid() { return w.grid_main_view; }
  Gtk::Label& status() { return w.label_status; }
  Gtk::MenuBar& menu_bar() { return w.menu_bar; }
  Gtk::ScrolledWindow& scrolled() { return w.scrolled_main_view; }
  CustomerAddCustomer& add() { return w.add_customer; }
  CustomerDeleteCustomer& remove() { return w.delete_customer; }
  CustomerEditCustomer& edit() { return w.edit_customer; }
  CustomerChooseCustomer& chooser() { return w.choose_customer; }
  // Made when first asked for.
  ManualWindow* manual() { return w.manual_window.get(); }
  Gtk::AboutDialog* about() { return w.about_dialog.get(); }
  BillingBilling& billing() { return w.billing; }
  MonthInvoicesWindow& month_invoices() { return w.month_invoices; }
  ProblemDialog& problem() { return w.problem_dialog; }
  CompanyWindow& company() { return w.company_window; }
  AccountantExportWindow& accountant_export() { return w.accountant_export; }
  RemindersWindow& reminders() { return w.reminders; }
  IndexValuesWindow& index_values() { return w.index_values_window; }
  RentRevisionsWindow& rent_revisions() { return w.rent_revisions_window; }
  PaymentWindow& payment() { return w.payment_window; }
  StatementImportWindow& statement_import() { return w.statement_import; }
  CollectionsWindow& collections() { return w.collections; }
  SituationWindow& situation() { return w.situation_window; }
  KeptAccountBook& account_book() { return w.account_book; }
  // The question asked when tenant.conf names a register that is not there.
  Gtk::MessageDialog* missing_register() { return w.missing_register_dialog.get(); }
  Gtk::MessageDialog* server_upgrade() { return w.server_upgrade_dialog.get(); }
  TenantRegister& tenant_register() { return *w.tenant_register; }
  Gtk::Label& register_label() { return w.label_register; }
  // How many tenants the register holds now.
  int tenant_count() {
    std::vector<TenantRow> rows;
    w.tenant_register->read_tenants(rows);
    return static_cast<int>(rows.size());
  }
  // What the add, edit and delete handlers run after their write.
  void show_refreshed_grid() { w.show_refreshed_grid(); }
  // Runs at once the refresh that a change of the register scheduled.
  void flush_refresh() { w.flush_refresh(); }
  // Shows `next` in place of the register opened at the start.
  void use_register(std::unique_ptr<TenantRegister> next) { w.use_register(std::move(next)); }
  // Forgets the refresh that a change of the register scheduled.
  void drop_scheduled_refresh() { w.pending_refresh.disconnect(); }
  void quit() { w.item_quit.activate(); }
  // What the program does once its main loop has ended.
  void close_register() { w.close_register(); }
  // "Sauver donnée" once its file is chosen.
  bool save_company_file(const std::string& path, const CompanyRecord& record) {
    return w.save_company_file(path, record);
  }
  // The menu item that reads `label`, its mnemonic's underscore aside.
  Gtk::MenuItem& item(const std::string& label) {
    for (Gtk::MenuItem* item : find_all<Gtk::MenuItem>(w.menu_bar))
      if (without_mnemonic(item->get_label()) == label) return *item;
    for (Gtk::Menu* menu : {&w.menu_file, &w.menu_company, &w.menu_tenants, &w.menu_management, &w.menu_help})
      for (Gtk::Widget* child : menu->get_children())
        if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
            without_mnemonic(item->get_label()) == label)
          return *item;
    throw std::runtime_error("no menu item " + label);
  }
  std::vector<std::string> submenu(const std::string& label) {
    std::vector<std::string> labels;
    if (Gtk::Menu* menu = item(label).get_submenu())
      for (Gtk::Widget* child : menu->get_children())
        labels.push_back(without_mnemonic(static_cast<Gtk::MenuItem*>(child)->get_label()));
    return labels;
  }

 private:
  BillingManagement& w;
};

