#pragma once

#include "billing/billing_billing.h"
#include "windows/month_invoices_window.h"
#include "windows/accountant_export_window.h"
#include "windows/reminders_window.h"
#include "windows/company_window.h"
#include "windows/index_values_window.h"
#include "windows/rent_revisions_window.h"
#include "windows/credit_note_window.h"
#include "customer/customer_add_customer.h"
#include "windows/customer_choose_customer.h"
#include "customer/customer_delete_customer.h"
#include "customer/customer_edit_customer.h"
#include "customer/problem_dialog.h"
#include "windows/wait_notice.h"
#include "shell/configuration_file.h"
#include "windows/manual_window.h"
#include "windows/missing_register_question.h"
#include "windows/payment_window.h"
#include "windows/statement_import_window.h"
#include "windows/collections_window.h"
#include "windows/situation_window.h"
#include "shell/background_job.h"
#include "shell/overview_grid.h"
#include "register/tenant_register.h"

#include <gtkmm/aboutdialog.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>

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
  // Runs `then` once no form would lose what was typed: each form holding
  // changes asks first, as quitting does.
  void settle_every_form(std::function<void()> then);
  // Ends the run once no form would lose what was typed.
  void leave();
  // Takes the windows off the screen at once, then ends the run.
  void end_run();
  // Closes the register's connections, at the end of the run.
  void close_register();
  // Lets the window grow to show every row, up to what the screen holds.
  void fit_height_to_rows();
  void grow_to_rows();
  void on_save_tenant_data();
  // Opens the tenant of `row`, at `index` in the grid, in the edit window,
  // as its name button does: a form holding changes on another tenant asks
  // first. `opened` follows, unless the user keeps the form as it is.
  void open_for_editing(RowIdentity row, int index, std::function<void()> opened = {});
  // "Aide": the manual in the desktop's help viewer, or in a window.
  void on_manual();
  void on_about();
  // A change of the register is shown once the action that made it is
  // over; the add and delete buttons show it at once.
  void schedule_refresh();
  void flush_refresh();
  void on_register_changed(const RegisterChange& change);
  // Reads the register again and shows it; `report` false when the
  // window already says why it cannot be read.
  void refresh(bool report);
  // The delete list and the chooser, when open, follow the grid's rows.
  void follow_in_lists();
  // Reads the whole register again on a thread of its own, beside the
  // grid's rows, and shows it once read; one already under way is read
  // again once over, its rows dropped. False when this register cannot be
  // read that way.
  bool reread_off_loop();
  void show_reread(OverviewReread& reread, const RegisterResult& read);
  void stop_reread();
  // The changed rows as they stand now, when only a few were told changed
  // and each could be read.
  std::optional<std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>> read_changed_rows();
  // "Charger Données Locataires": another register file, chosen by the
  // user, shown in place of this one.
  void on_load_tenant_data();
  // Opens `path` once it is known to be a register and the form open for
  // editing is settled; then `opened`.
  void open_register_file(const std::string& path, std::function<void()> opened = {});
  // Opens `path` and asks whether tenant.conf is to name it from now on.
  void open_and_offer_to_remember(const std::string& path);
  void offer_to_remember(const std::string& path);
  // Opens the edit form on the tenant of `row`, read afresh.
  void open_tenant(const RowIdentity& row);
  // The preview's invoice of the tenant of `row` for `month` of this year.
  void show_cell_invoice(const RowIdentity& row, int month);
  // Hands `next` to every window in place of the register shown.
  void use_register(std::unique_ptr<TenantRegister> next);
  // When tenant.conf names a register that is not there: choose one,
  // create an empty one, or leave.
  void ask_for_missing_register(const std::string& path, const std::string& why);
  // A register whose rows cannot be told apart is shown, and said read-only.
  void tell_if_read_only();
  // A server's register older than the program: says what migrating it
  // changes, and migrates it only if the user agrees.
  void ask_for_server_upgrade(const std::string& what);
  void show_register_name();
  // Hands the register to every window, and listens to it.
  void hand_out_register();
  void connect_register();
  // A server that cannot be reached: the status and one dialog say so, and
  // "Réessayer" reaches for it at once.
  void tell_server_lost();
  // "Sauver donnée" and "Charger donnée": the company to and from a file
  // the user keeps.
  void on_save_company_file();
  // Writes `record` where the user chose, unless the program holds that
  // file; true when written.
  bool save_company_file(const std::string& chosen, const CompanyRecord& record);
  void on_load_company_file();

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
  Gtk::MenuItem item_management;
  Gtk::Menu menu_management;
  Gtk::MenuItem item_situation;
  Gtk::MenuItem item_record_payment;
  Gtk::MenuItem item_reminders;
  Gtk::MenuItem item_accountant_export;
  Gtk::MenuItem item_statement_import;
  Gtk::MenuItem item_collections;
  Gtk::SeparatorMenuItem management_separator;
  Gtk::MenuItem item_reference_indices;
  Gtk::MenuItem item_rent_revisions;
  Gtk::MenuItem item_help;
  Gtk::Menu menu_help;
  Gtk::MenuItem item_manual;
  Gtk::MenuItem item_about;
  OverviewGrid grid_main_view;
  Gtk::Label label_status;
  std::optional<std::string> pathDBCustomer;
  BillingTypeCustomerByMonth customer_by_month;
  // The one register of the run, handed to every window; it outlives them.
  std::unique_ptr<TenantRegister> tenant_register;
  // Every tenant's account, kept up to date beside the register.
  KeptAccountBook account_book;
  CustomerAddCustomer add_customer;
  CustomerDeleteCustomer delete_customer;
  CustomerEditCustomer edit_customer;
  BillingBilling billing;
  CompanyWindow company_window;
  // "Factures du mois", for "Aperçu Factures", "Imprimer Factures" and the
  // preview's "Facture…".
  MonthInvoicesWindow month_invoices;
  // "Exporter pour le comptable…".
  AccountantExportWindow accountant_export;
  // "Relances…", on every tenant or on one.
  RemindersWindow reminders;
  // "Indices de référence" and "Révisions des loyers", from "Gestion".
  IndexValuesWindow index_values_window;
  RentRevisionsWindow rent_revisions_window;
  // "Avoir", on one issued invoice.
  CreditNoteWindow credit_note_window;
  CustomerChooseCustomer choose_customer;
  // "Paiement reçu" and "Situation des locataires", from the "Gestion" menu.
  PaymentWindow payment_window;
  SituationWindow situation_window;
  // "Importer un relevé bancaire…".
  StatementImportWindow statement_import;
  CollectionsWindow collections;

  // A long register scrolls instead of running off the screen.
  Gtk::ScrolledWindow scrolled_main_view;
  // What went wrong with the register, in the window.
  ProblemDialog problem_dialog;
  // What a register call waits for, once it lasts.
  WaitNotice wait_notice;
  // Which register the window shows, beside the status.
  Gtk::Label label_register;
  sigc::connection pending_refresh;
  sigc::connection register_changed;
  sigc::connection register_availability;
  std::unique_ptr<MissingRegisterQuestion> missing_register_dialog;
  std::unique_ptr<Gtk::MessageDialog> server_upgrade_dialog;
  // Ctrl+Q and F1, in every window of the program.
  Glib::RefPtr<Gtk::AccelGroup> accelerators;
  std::unique_ptr<ManualWindow> manual_window;
  std::unique_ptr<Gtk::AboutDialog> about_dialog;
  // The grid shows a register that was read; a later failed read keeps it,
  // marked as not current.
  bool grid_shows_a_read = false;
  // What changed since the grid's last read: the rows of these keys, or,
  // when `whole_register_changed`, anything.
  std::vector<std::int64_t> changed_keys;
  bool whole_register_changed = true;
  // Set by a change of the register that named no rows: read on a thread.
  bool reread_wanted = false;
  // A change came while the re-read was under way: its rows may be older.
  bool reread_stale = false;
  // Last, so that it stops before anything it would hand its rows to goes.
  std::unique_ptr<BackgroundJob> reread_job;

  friend class BillingManagementProbe;
};
