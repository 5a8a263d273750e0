#include "shell/billing_management.h"
#include "register/register_wait.h"

#include "customer/customer_save_customer.h"
#include "invoices/company_file.h"
#include "register/postgres_register.h"
#include "register/register_opener.h"
#include "register/sqlite_register.h"
#include "shell/trace_writer.h"
#include "shell/manual_page.h"
#include "shell/screen_fit.h"
#include "shell/save_destination.h"
#include "windows/job_progress.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/filechooserdialog.h>
#include <gdkmm/monitor.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/main.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Gives -1 when the file cannot be examined, so that a missing file is not taken for an empty one
// by the test against 0 in load_init_data.
gint64 file_size(const char* path) {
  GStatBuf info;
  return g_stat(path, &info) == 0 ? static_cast<gint64>(info.st_size) : -1;
}

// The share folder of the prefix the program runs from: beside its bin
// folder once installed, inside the build folder when run from there.
std::string program_share_folder() {
  std::string folder = ".";
  if (gchar* self = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* bin = g_path_get_dirname(self);
    gchar* prefix = g_path_get_dirname(bin);
    folder = g_file_test((std::string(bin) + "/share").c_str(), G_FILE_TEST_IS_DIR)
                 ? std::string(bin) + "/share"
                 : std::string(prefix) + "/share";
    g_free(prefix);
    g_free(bin);
    g_free(self);
  }
  return folder;
}

// Reached by two routes, the window's destroy signal and end_run(), so it has to bear being called
// twice.
void quit_main_loop() {
  // The window's own destruction after the loop ended must not quit again.
  if (gtk_main_level() > 0) gtk_main_quit();
}


}  // namespace

BillingManagement::BillingManagement()
    : item_file("_Fichier", true),
      item_invoice_preview("Aperçu Factures"),
      item_print_invoices("Imprimer Factures"),
      item_quit("Quitter"),
      item_company("_Société", true),
      item_load_data("Charger donnée"),
      item_edit_data("Modification donnée"),
      item_save_data("Sauver donnée"),
      item_tenants("_Locataires", true),
      item_add_tenant("Ajouter Locataire"),
      item_edit_tenant("Modification Locataire"),
      item_delete_tenant("Suppression Locataire"),
      item_save_tenant_data("Enregistrer Données Locataires"),
      item_load_tenant_data("Charger Données Locataires"),
      item_management("_Gestion", true),
      item_situation("Situation des locataires"),
      item_record_payment("Saisir un paiement…"),
      item_reminders("Relances…"),
      item_accountant_export("Exporter pour le comptable…"),
      item_statement_import("Importer un relevé bancaire…"),
      item_collections("Prélèvements…"),
      item_reference_indices("Indices de référence…"),
      item_rent_revisions("Révisions des loyers…"),
      item_help("_Aide", true),
      item_manual("Manuel"),
      item_about("À propos"),
      grid_main_view(OverviewGrid::Handlers{
          [this](const CustomerDataCustomer&, const RowIdentity& row, int index) {
            open_for_editing(row, index);
          },
          [this](int month, BillingTypePeriodicity periodicity, const Text& company,
                 const Text& rent) {
            if (periodicity != BILLING_TYPE_PERIODICITY_MONTHLY)
              g_print("Numéro du mois %d\n", month);
            billing.set_label_company_name(text_or_null(company));
            billing.set_label_month(month);
            billing.set_label_annual_rent_pre_tax(text_or_null(rent));
            billing.show_billing();
            billing.present();
          },
          [this](const RowIdentity& row, int month) { show_cell_invoice(row, month); },
          [this](int month) { month_invoices.show_month(month, month_invoices.today().year); }}),
      label_status("Demarrage Application!"),
      problem_dialog(*this),
      wait_notice(*this) {
  g_signal_connect(gobj(), "destroy", G_CALLBACK(quit_main_loop), nullptr);
  signal_delete_event().connect([this](GdkEventAny*) {
    leave();
    return true;
  });
  set_title("Velmora");
  // Kept above the main window, and placed over it by the desktop.
  for (Gtk::Window* owned : std::initializer_list<Gtk::Window*>{
           &add_customer, &delete_customer, &edit_customer, &billing, &choose_customer,
           &month_invoices, &accountant_export, &reminders,
           &payment_window, &situation_window, &statement_import, &collections})
    owned->set_transient_for(*this);

  build_menus();
  grid_main_view.set_hexpand(true);
  grid_main_view.set_year(month_invoices.today().year);
  company_window.set_transient_for(*this);
  index_values_window.set_transient_for(*this);
  rent_revisions_window.set_transient_for(*this);
  credit_note_window.set_transient_for(*this);

  g_print("Initialisation des donnees : %d\n", load_init_data());

  connect_handlers();
  pack_layout();
}

void BillingManagement::build_menus() {
  for (Gtk::MenuItem* item : {&item_invoice_preview, &item_print_invoices, &item_quit})
    menu_file.append(*item);
  for (Gtk::MenuItem* item : {&item_load_data, &item_edit_data, &item_save_data})
    menu_company.append(*item);
  for (Gtk::MenuItem* item : {&item_add_tenant, &item_edit_tenant, &item_delete_tenant,
                              &item_save_tenant_data, &item_load_tenant_data})
    menu_tenants.append(*item);
  for (Gtk::MenuItem* item : {&item_situation, &item_record_payment, &item_reminders,
                              &item_accountant_export, &item_statement_import, &item_collections})
    menu_management.append(*item);
  menu_management.append(management_separator);
  for (Gtk::MenuItem* item : {&item_reference_indices, &item_rent_revisions})
    menu_management.append(*item);
  for (Gtk::MenuItem* item : {&item_manual, &item_about}) menu_help.append(*item);
  item_file.set_submenu(menu_file);
  item_company.set_submenu(menu_company);
  item_tenants.set_submenu(menu_tenants);
  item_management.set_submenu(menu_management);
  item_help.set_submenu(menu_help);
  for (Gtk::MenuItem* item : {&item_file, &item_company, &item_tenants, &item_management, &item_help})
    menu_bar.append(*item);
}

void BillingManagement::connect_handlers() {
  item_quit.signal_activate().connect(sigc::mem_fun(*this, &BillingManagement::leave));
  accelerators = Gtk::AccelGroup::create();
  add_accel_group(accelerators);
  // Ctrl+Q and F1 work from the tenant windows too.
  for (Gtk::Window* owned : std::initializer_list<Gtk::Window*>{
           &add_customer, &delete_customer, &edit_customer, &choose_customer, &index_values_window,
           &rent_revisions_window})
    owned->add_accel_group(accelerators);
  item_quit.add_accelerator("activate", accelerators, GDK_KEY_q, Gdk::CONTROL_MASK, Gtk::ACCEL_VISIBLE);
  item_manual.add_accelerator("activate", accelerators, GDK_KEY_F1, Gdk::ModifierType(0),
                              Gtk::ACCEL_VISIBLE);
  item_manual.signal_activate().connect(sigc::mem_fun(*this, &BillingManagement::on_manual));
  item_about.signal_activate().connect(sigc::mem_fun(*this, &BillingManagement::on_about));
  item_add_tenant.signal_activate().connect([this] {
    // What the form shown holds is not emptied unasked.
    add_customer.settle_changes([this] {
      g_print("Ajout d'un locataire\n");
      add_customer.clear_entry();
      add_customer.show_add_customer();
    });
  });
  item_invoice_preview.signal_activate().connect([this] {
    const CalendarDate today = month_invoices.today();
    month_invoices.show_month(today.month, today.year);
  });
  item_print_invoices.signal_activate().connect(
      sigc::mem_fun(month_invoices, &MonthInvoicesWindow::show_and_print));
  item_edit_tenant.signal_activate().connect([this] { choose_customer.show_choose_customer(); });
  choose_customer.open_tenant = [this](const RowIdentity& row, int index,
                                       std::function<void()> opened) {
    open_for_editing(row, index, std::move(opened));
  };
  // The delete list and the chooser show the grid's rows and follow its
  // changes: opening them reads nothing.
  delete_customer.overview_rows = [this] { return grid_main_view.snapshot(); };
  delete_customer.bring_up_to_date = [this](const std::vector<std::int64_t>& keys) {
    changed_keys.insert(changed_keys.end(), keys.begin(), keys.end());
    show_refreshed_grid();
  };
  choose_customer.overview_rows = [this] { return grid_main_view.snapshot(); };
  item_delete_tenant.signal_activate().connect([this] {
    delete_customer.refresh_view_delete_customer();
    delete_customer.show_delete_customer();
  });
  add_customer.button_save.signal_clicked().connect([this] {
    g_print("Buttton addC\n");
    flush_refresh();
  });
  delete_customer.button_delete.signal_clicked().connect(
      sigc::mem_fun(*this, &BillingManagement::flush_refresh));
  item_save_tenant_data.signal_activate().connect(
      sigc::mem_fun(*this, &BillingManagement::on_save_tenant_data));
  item_load_tenant_data.signal_activate().connect(
      sigc::mem_fun(*this, &BillingManagement::on_load_tenant_data));
  item_edit_data.signal_activate().connect([this] { company_window.show_company(); });
  item_reference_indices.signal_activate().connect([this] { index_values_window.show_values(); });
  item_rent_revisions.signal_activate().connect([this] { rent_revisions_window.show_next_month(); });
  item_save_data.signal_activate().connect(
      sigc::mem_fun(*this, &BillingManagement::on_save_company_file));
  item_record_payment.signal_activate().connect([this] { payment_window.show_payment(); });
  item_situation.signal_activate().connect([this] { situation_window.show_situation(); });
  situation_window.open_payment = [this](const std::string& code) { payment_window.show_payment(code); };
  situation_window.open_reminders = [this](const std::string& code) { reminders.show_for_tenant(code); };
  situation_window.open_credit_note = [this](const std::string& code) {
    credit_note_window.show_for_tenant(code);
  };
  situation_window.hooks_changed();
  item_load_data.signal_activate().connect(
      sigc::mem_fun(*this, &BillingManagement::on_load_company_file));
  item_accountant_export.signal_activate().connect(
      sigc::mem_fun(accountant_export, &AccountantExportWindow::show_export));
  item_reminders.signal_activate().connect(sigc::mem_fun(reminders, &RemindersWindow::show_reminders));
  item_statement_import.signal_activate().connect(
      sigc::mem_fun(statement_import, &StatementImportWindow::show_import));
  item_collections.signal_activate().connect(
      sigc::mem_fun(collections, &CollectionsWindow::show_collections));
  connect_register();
}

void BillingManagement::connect_register() {
  // Every change, made in any window or by another program, reaches the
  // grid the same way.
  register_changed = tenant_register->signal_changed.connect(
      sigc::mem_fun(*this, &BillingManagement::on_register_changed));
  register_availability = tenant_register->signal_availability.connect([this] {
    if (tenant_register->unavailable_reason()) {
      tell_server_lost();
    } else {
      // What changed while it was away is not known row by row.
      whole_register_changed = true;
      reread_wanted = true;
      problem_dialog.withdraw();
      label_status.set_text("Le serveur du registre est de nouveau joignable.");
      schedule_refresh();
    }
  });
}

void BillingManagement::hand_out_register() {
  add_customer.set_register(*tenant_register);
  delete_customer.set_register(*tenant_register);
  edit_customer.set_register(*tenant_register);
  company_window.set_register(*tenant_register);
  month_invoices.set_register(*tenant_register);
  accountant_export.set_register(*tenant_register);
  reminders.set_register(*tenant_register);
  credit_note_window.set_register(*tenant_register);
  choose_customer.set_register(*tenant_register);
  index_values_window.set_register(*tenant_register);
  rent_revisions_window.set_register(*tenant_register);
  payment_window.set_register(*tenant_register);
  account_book.set_register(*tenant_register);
  situation_window.set_register(*tenant_register, account_book);
  statement_import.set_register(*tenant_register, account_book);
  collections.set_register(*tenant_register);
  show_register_name();
}

void BillingManagement::tell_server_lost() {
  const std::string why = tenant_register->unavailable_reason().value_or("");
  label_status.set_text("Le serveur du registre est injoignable : " + why +
                        ". La grille montre la dernière lecture ; Velmora réessaie seul.");
  problem_dialog.report_state("Le serveur du registre est injoignable.", why, [this] {
    tenant_register->reconnect();
    if (!tenant_register->unavailable_reason()) show_refreshed_grid();
  });
}

void BillingManagement::on_register_changed(const RegisterChange& change) {
  if (!change.everything && change.keys.empty()) return;
  if (change.everything) whole_register_changed = reread_wanted = true;
  // What a re-read under way brings may be older than this change.
  if (reread_job) reread_stale = true;
  changed_keys.insert(changed_keys.end(), change.keys.begin(), change.keys.end());
  schedule_refresh();
}

void BillingManagement::schedule_refresh() {
  if (pending_refresh.connected()) return;
  // Tracked: a window closed before the idle comes must not be refreshed.
  pending_refresh = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        // The grid reads the register: not while a call of it waits.
        if (RegisterWait::under_way()) {
          sigc::slot<void()> later = sigc::track_obj([this] { schedule_refresh(); }, *this);
          RegisterWait::when_over([later] { later(); });
        } else {
          show_refreshed_grid();
        }
        return false;
      },
      *this));
}

// Does the waiting refresh now. The idle call need not be cancelled here, because refresh()
// disconnects it first.
void BillingManagement::flush_refresh() {
  if (pending_refresh.connected()) show_refreshed_grid();
}

void BillingManagement::pack_layout() {
  // Room for the title bar, the menu bar, the grid's padding and the status.
  fit_to_screen(scrolled_main_view, 40, 120);
  // A scrollbar of its own place, below the totals, never over them.
  scrolled_main_view.set_overlay_scrolling(false);
  scrolled_main_view.add(grid_main_view);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(menu_bar, false, false, 0);
  box->pack_start(scrolled_main_view, true, true, 8);
  auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  status->pack_start(label_status, true, true, 0);
  label_register.set_halign(Gtk::ALIGN_END);
  label_register.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  status->pack_start(label_register, false, false, 6);
  box->pack_start(*status, false, false, 0);
  add(*box);
}

// Shared by the idle refresh, the retry buttons and use_register(). The window's height is
// adjusted after the render, since the number of rows may have changed.
void BillingManagement::show_refreshed_grid() {
  refresh_main_view();
  grid_main_view.show();
  fit_height_to_rows();
}

// The row is taken by value because the callback given to settle_changes copies it and may run
// after the caller has returned. The index serves only the printed line.
void BillingManagement::open_for_editing(RowIdentity row, int index,
                                         std::function<void()> opened) {
  // The same tenant again: what was typed stays on screen.
  if (edit_customer.has_unsaved_changes() && edit_customer.shown_key() == row.key) {
    edit_customer.present();
    if (opened) opened();
    return;
  }
  edit_customer.settle_changes([this, row, index, opened] {
    open_tenant(row);
    g_print("numero locataire : %d\n", index);
    // Runs once open_tenant() has returned, also when that reported a problem instead of showing
    // the form.
    if (opened) opened();
  });
}

void BillingManagement::settle_every_form(std::function<void()> then) {
  // Each form holding typed input asks in turn; "Annuler" in any stops all.
  add_customer.settle_changes([this, then] {
    edit_customer.settle_changes([this, then] {
      const auto values_then = [this, then] {
        if (index_values_window.get_visible())
          index_values_window.close_form(then);
        else
          then();
      };
      if (company_window.get_visible())
        company_window.close_form(values_then);
      else
        values_then();
    });
  });
}

void BillingManagement::leave() {
  if (RegisterWait::under_way()) {
    // Whatever waits is given up first, as "Annuler" does: the run must
    // not outlast it, and the forms are asked about once it is over.
    RegisterWait::abandon();
    sigc::slot<void()> later = sigc::track_obj([this] { leave(); }, *this);
    RegisterWait::when_over([later] { later(); });
    return;
  }
  // Typed input is not lost on the way out.
  settle_every_form([this] { end_run(); });
}

void BillingManagement::end_run() {
  // Releasing thousands of cells takes a while; nobody should watch it,
  // nor the windows left over the main one.
  for (Gtk::Window* owned : std::initializer_list<Gtk::Window*>{
           &add_customer, &delete_customer, &edit_customer, &billing, &choose_customer,
           &company_window, &accountant_export, &reminders, &index_values_window,
           &rent_revisions_window, &payment_window, &situation_window, &situation_window.receipt_window,
           &statement_import, &collections})
    owned->hide();
  if (manual_window) manual_window->hide();
  hide();
  quit_main_loop();
}

void BillingManagement::fit_height_to_rows() {
  // New rows are measured once styled, at the next layout: ask after it.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &BillingManagement::grow_to_rows),
                                   Glib::PRIORITY_DEFAULT_IDLE);
}

void BillingManagement::grow_to_rows() {
  if (!get_realized()) return;
  int width = 0, height = 0, minimum = 0, natural = 0, minimum_width = 0, natural_width = 0;
  get_size(width, height);
  get_preferred_height(minimum, natural);
  // Wider names, or months that get their first "X": the window grows to
  // show every column, as far as the screen allows (the scrolled window
  // caps its natural size there).
  get_preferred_width(minimum_width, natural_width);
  if (natural > height || natural_width > width)
    resize(std::max(width, natural_width), std::max(height, natural));
}

void BillingManagement::on_save_tenant_data() {
  g_print("Sauvegarde d'un locataire\n");
  auto save = std::make_unique<CustomerSaveCustomer>(this, tenant_register->register_file());
  const Text path = save->get_path_database_customer();
  if (save->saved || !path)
    g_print("Fichier enregistre : %s\n", text_or_null(path));
  else
    g_print("Fichier non enregistre : %s\n", path->c_str());
  if (!save->problem_what.empty()) {
    problem_dialog.report(save->problem_what, save->problem_why);
    return;
  }
  if (!save->saved || !path) return;
  save.reset();
  Gtk::MessageDialog question(*this, "Ouvrir le registre créé ?", false, Gtk::MESSAGE_QUESTION,
                              Gtk::BUTTONS_NONE, true);
  question.set_secondary_text("Le nouveau registre « " + shortened(*path) +
                              " » est vide. Les fenêtres montrent toujours « " +
                              shortened(tenant_register->description()) + " ».");
  question.add_button("_Non", Gtk::RESPONSE_NO);
  question.add_button("_Oui", Gtk::RESPONSE_YES);
  question.set_default_response(Gtk::RESPONSE_NO);
  const int answer = question.run();
  question.hide();
  if (answer == Gtk::RESPONSE_YES) open_and_offer_to_remember(*path);
}

void BillingManagement::on_manual() {
  // The French page man finds, whatever the session's language, else the
  // one beside the program under its own prefix (or its build folder).
  const ManualPage page("velmora", {program_share_folder() + "/man/fr/man1/velmora.1.gz",
                                    program_share_folder() + "/man/fr/man1/velmora.1"});
  // The desktop's help viewer shows the page best; it is given the page's
  // path, so that it shows the French one too.
  if (const std::optional<std::string> found = page.path()) {
    if (gchar* yelp = g_find_program_in_path("yelp")) {
      const std::string uri = "man:" + *found;
      const gchar* argv[] = {yelp, uri.c_str(), nullptr};
      const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                                         G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
      g_free(yelp);
      if (started) {
        g_print("Manuel : %s\n", uri.c_str());
        return;
      }
    }
  }
  std::string error;
  const std::vector<ManualRun> runs = page.runs(error);
  if (runs.empty()) {
    problem_dialog.report("Le manuel n'a pas pu être affiché.", error);
    return;
  }
  g_print("Manuel : %s\n", page.path().value_or("").c_str());
  if (!manual_window) {
    manual_window = std::make_unique<ManualWindow>();
    manual_window->set_transient_for(*this);
    manual_window->add_accel_group(accelerators);
  }
  manual_window->show_runs(runs);
}

void BillingManagement::on_about() {
  if (!about_dialog) {
    // Installed under another prefix, or run from its build folder.
    auto icons = Gtk::IconTheme::get_default();
    if (icons && !icons->has_icon("fr.velmora.Velmora"))
      icons->append_search_path(program_share_folder() + "/icons");
    about_dialog = std::make_unique<Gtk::AboutDialog>();
    about_dialog->set_transient_for(*this);
    about_dialog->set_modal(true);
    about_dialog->set_program_name("Velmora");
    about_dialog->set_version(VELMORA_VERSION);
    about_dialog->set_comments(
        "Le registre des locataires de locaux commerciaux et le calendrier de leurs factures.");
    about_dialog->set_copyright("© 2026 Velmora");
    about_dialog->set_website("https://velmora.fr/");
    about_dialog->set_license_type(Gtk::LICENSE_GPL_3_0);
    about_dialog->set_logo_icon_name("fr.velmora.Velmora");
    // Half the toolkit's 128 pixels: the dialog then fits a laptop's
    // screen at twice the scale.
    std::function<void(Gtk::Widget&)> shrink_logo = [&shrink_logo](Gtk::Widget& widget) {
      if (auto* image = dynamic_cast<Gtk::Image*>(&widget)) image->set_pixel_size(64);
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) shrink_logo(*child);
    };
    shrink_logo(*about_dialog);
    about_dialog->signal_response().connect([this](int) { about_dialog->hide(); });
  }
  about_dialog->present();
}

int BillingManagement::load_init_data() {
  ConfiguredRegister configured = open_configured_register(*this);
  const bool exists = configured.config_existed;
  pathDBCustomer = configured.file_name;
  const char* path = text_or_null(pathDBCustomer);
  if (config_error)
    problem_dialog.report("Le fichier de configuration tenant.conf n'a pas pu être lu.",
                          "tenant.conf : " + *config_error);

  // An office's register on a server: the file's line is not used.
  if (configured.opened.server) {
    auto* server_register = configured.opened.server.get();
    g_print("Serveur du registre : %s\n", text_or_null(server_register->printed_path()));
    g_print("Contenu de pathDBCustomer : %s\n", path);
    tenant_register = std::move(configured.opened.server);
    hand_out_register();
    increment_month(-1, &customer_by_month);
    const std::optional<std::string> refused = configured.opened.refused;
    const bool lost = tenant_register->unavailable_reason().has_value();
    refresh(!lost);
    if (refused) {
      // Trying again cannot mend the line itself.
      label_status.set_text("Registre non ouvert : " + *refused);
      problem_dialog.report("La ligne SERVER_TENANT de tenant.conf ne peut pas être utilisée.",
                            *refused);
    } else if (lost) {
      tell_server_lost();
    }
    if (auto what = server_register->pending_upgrade())
      ask_for_server_upgrade(*what);
    else
      tell_if_read_only();
    tenant_register->watch();
    return 0;
  }

  std::unique_ptr<SqliteRegister> sqlite = std::move(configured.opened.file);
  bool ready = sqlite->file_exists() == 1;
  std::optional<std::string> unread_status;
  if (ready) {
    g_print("La base de donnee : %s existe!\n", path);
    // An empty file, made by hand or left by a creation that failed
    // midway, becomes an empty register; any other file is only read.
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR) && file_size(path) == 0) {
      g_print("La base de donnee %s est vide : creation de la table Customer\n", path);
      ready = sqlite->create() == 0;
    }
  } else if (exists && path && names_a_file(path)) {
    // Not a first start: the register that tenant.conf names is not
    // there. An empty one made in its place would take the tenants typed
    // next, away from the real one.
    g_print("Registre introuvable : %s\n", path);
    std::string why = dangling_link_target(path)
                          ? plain_reason(SQLITE_CANTOPEN, std::nullopt, pathDBCustomer)
                          : "le fichier « " + shortened(path) + " » n'existe pas dans le dossier « " +
                                shortened(path_directory.value_or("")) + " »";
    if (configured_value && *configured_value != path &&
        g_file_test(configured_value->c_str(), G_FILE_TEST_EXISTS))
      why += ". tenant.conf nomme « " + shortened(*configured_value) +
             " », mais le nom s'y arrête à la première espace : renommez ce fichier sans "
             "espace, ou choisissez-le";
    unread_status = "Registre introuvable : " + shortened(path);
    ask_for_missing_register(path, why);
  } else {
    g_print("Tentative de creation de la base de donnee %s\n", path);
    ready = sqlite->create() == 0;
    g_print(ready ? "La base de donne a ete cree\n"
                  : "Probleme dans la creation de la base de donnee\n");
  }
  if (!ready && !unread_status && path) {
    const std::string why = sqlite->failure_reason();
    problem_dialog.report("Le registre " + shortened(path) + " n'a pas pu être créé.", why);
    unread_status = "Le registre n'a pas pu être créé : " + why;
  }
  g_print("Contenu de pathDBCustomer : %s\n", path);

  tenant_register = std::move(sqlite);
  hand_out_register();

  increment_month(-1, &customer_by_month);
  refresh(!unread_status);
  if (unread_status) label_status.set_text(*unread_status);
  tell_if_read_only();
  tenant_register->watch();
  return 0;
}

int BillingManagement::refresh_main_view() {
  refresh(true);
  return 0;
}

// Gives the rows that changed, or nothing when the whole register has to be read. Within the list,
// a key without a row means a tenant no longer in the register. More than 64 changes, duplicates
// counted, are left to one full read.
std::optional<std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>>
BillingManagement::read_changed_rows() {
  // Only a few rows told changed: the rest is what the grid shows, read
  // before. Asked without a change, the grid reads the register anew.
  if (whole_register_changed || !grid_shows_a_read || changed_keys.empty() ||
      changed_keys.size() > 64)
    return std::nullopt;
  // Sorting brings equal keys together so that unique() can drop them: 12, 7, 12 becomes 7, 12,
  // and two rows are read instead of three.
  std::sort(changed_keys.begin(), changed_keys.end());
  changed_keys.erase(std::unique(changed_keys.begin(), changed_keys.end()), changed_keys.end());
  std::vector<std::pair<std::int64_t, std::optional<TenantRow>>> now;
  for (std::int64_t key : changed_keys) {
    std::optional<TenantRow> row;
    // One failed row abandons the short path. The full read that follows decides what to show and
    // how to report it.
    if (!tenant_register->read_tenant(key, row).done()) return std::nullopt;
    now.emplace_back(key, std::move(row));
  }
  return now;
}

void BillingManagement::refresh(bool report) {
  pending_refresh.disconnect();
  const auto changed_rows = read_changed_rows();
  changed_keys.clear();
  if (!changed_rows && reread_wanted && grid_shows_a_read && reread_off_loop()) return;
  if (changed_rows) {
    // The model kept, its changed rows replaced and counted again; every
    // row's lines are written by the trace's writer, as a rebuild prints them.
    OverviewModel model = grid_main_view.take_model();
    update_overview(model, *changed_rows, billing, customer_by_month);
    label_status.set_text("Nombre de Locataire " + std::to_string(model.tenants.size()));
    print_overview(model);
    grid_main_view.render(std::move(model));
    follow_in_lists();
    return;
  }
  std::vector<TenantRow> rows;
  const RegisterResult read = tenant_register->read_overview(rows);
  // A failed read leaves the grid as it was: the next one reads it all.
  whole_register_changed = !read.done();
  if (!read.done() && grid_shows_a_read) {
    // What was shown stays, said not to be current: a register that
    // cannot be read now is not an empty one.
    label_status.set_text("La grille n'est pas à jour : le registre n'a pas pu être lu (" +
                          read.reason + ")");
  } else {
    // A first read that failed shows no tenant and no totals.
    OverviewModel model =
        make_overview(std::move(rows), read.done(), billing, customer_by_month);
    if (read.done())
      label_status.set_text("Nombre de Locataire " + std::to_string(model.tenants.size()));
    else
      label_status.set_text("Le registre n'a pas pu être lu : " + read.reason);
    print_overview(model);
    grid_main_view.render(std::move(model));
    grid_shows_a_read = read.done();
    follow_in_lists();
    // The accounts are read once the register is known to be readable,
    // after the grid's frame.
    if (read.done()) account_book.begin();
  }
  if (!read.done() && report)
    problem_dialog.report("Le registre des locataires n'a pas pu être lu.", read.reason,
                          read.can_retry()
                              ? std::function<void()>([this] { show_refreshed_grid(); })
                              : nullptr);
}

namespace {

// What a re-read on its thread brings back; counted as under way for as
// long as either end of the job holds it.
struct RereadState {
  RereadState() { count_overview_reread(1); }
  ~RereadState() { count_overview_reread(-1); }
  RereadState(const RereadState&) = delete;
  RereadState& operator=(const RereadState&) = delete;
  OverviewReread rows;
  RegisterResult read;
};

}  // namespace

bool BillingManagement::reread_off_loop() {
  if (reread_job) {
    reread_stale = true;
    return true;
  }
  TenantRegister::OverviewReader reader = tenant_register->overview_reader();
  if (!reader) return false;
  reread_wanted = false;
  // Changes told from now on are shown in place meanwhile, and make this
  // read stale.
  whole_register_changed = false;
  reread_stale = false;
  auto state = std::make_shared<RereadState>();
  reread_job = std::make_unique<BackgroundJob>(
      [reader = std::move(reader), shown = grid_main_view.snapshot(),
       state](BackgroundJob::Control& control) {
        state->read =
            reread_overview(reader, shown, [&control] { return control.cancelled(); }, state->rows);
        return !control.cancelled();
      },
      nullptr,
      [this, state](bool cancelled) {
        reread_job.reset();
        if (!cancelled) show_reread(state->rows, state->read);
        account_book.hold(false);
      });
  account_book.hold(true);
  return true;
}

void BillingManagement::stop_reread() {
  reread_job.reset();
  reread_stale = false;
  account_book.hold(false);
}

void BillingManagement::show_reread(OverviewReread& reread, const RegisterResult& read) {
  if (reread_stale || !read.done()) {
    // Read again, this time on the loop if need be, which tells a failure.
    reread_stale = false;
    whole_register_changed = true;
    reread_wanted = read.done();
    schedule_refresh();
    return;
  }
  OverviewModel model = merged_overview(std::move(reread), customer_by_month);
  label_status.set_text("Nombre de Locataire " + std::to_string(model.tenants.size()));
  print_overview(model);
  grid_main_view.render(std::move(model), true);
  follow_in_lists();
  grid_main_view.show();
  fit_height_to_rows();
}

void BillingManagement::follow_in_lists() {
  const OverviewSnapshot rows = grid_main_view.snapshot();
  delete_customer.follow(rows);
  choose_customer.follow(rows);
}

void BillingManagement::open_tenant(const RowIdentity& row) {
  // The grid holds only what it shows: the form is filled from the row as
  // it stands now, whose version then guards the save.
  std::optional<TenantRow> now;
  const RegisterResult read = tenant_register->read_tenant(row.key, now);
  if (!read.done()) {
    problem_dialog.report("Le locataire n'a pas pu être lu.", read.reason,
                          read.can_retry()
                              ? std::function<void()>([this, row] { open_tenant(row); })
                              : nullptr);
    return;
  }
  // The read succeeded but found no row, which means the tenant was deleted since the grid was
  // drawn, not that the register failed.
  if (!now) {
    problem_dialog.report("Ce locataire n'est plus dans le registre.",
                          "Il a été supprimé ailleurs (dans une autre fenêtre de Velmora ou par "
                          "un autre programme). La grille montre le registre tel qu'il est.");
    // No key is recorded here, and a refresh without keys reads the whole register, so the deleted
    // row leaves the grid.
    schedule_refresh();
    return;
  }
  edit_customer.show_edit_customer(now->record, now->identity);
}

void BillingManagement::show_cell_invoice(const RowIdentity& row, int month) {
  // The month of this year: the grid shows months, not years; the window
  // it opens chooses any other.
  const CalendarDate today = month_invoices.today();
  const CellInvoice cell = read_cell_invoice(*tenant_register, row.key, month, today.year, today);
  // The callback keeps copies of the month, the year and the key, since it may run long after this
  // method has returned.
  billing.set_invoice(cell, [this, month, year = today.year, key = cell.tenant_key] {
    month_invoices.show_month(month, year, key);
  });
}

void BillingManagement::use_register(std::unique_ptr<TenantRegister> next) {
  // What the forms hold belongs to the register being left: none of it may
  // be stored in the next one.
  edit_customer.hide();
  company_window.hide();
  index_values_window.hide();
  rent_revisions_window.hide();
  credit_note_window.hide();
  add_customer.hide();
  add_customer.clear_entry();
  payment_window.hide();
  statement_import.hide();
  collections.hide();
  situation_window.receipt_window.hide();
  situation_window.hide();
  register_changed.disconnect();
  register_availability.disconnect();
  stop_reread();
  reread_wanted = false;
  account_book.forget();
  tenant_register = std::move(next);
  hand_out_register();
  connect_register();
  grid_shows_a_read = false;
  show_refreshed_grid();
  if (delete_customer.get_visible()) delete_customer.refresh_view_delete_customer();
  if (choose_customer.get_visible()) choose_customer.refresh_view_choose_customer();
  if (reminders.get_visible()) reminders.reload();
  tell_if_read_only();
  tenant_register->watch();
}

void BillingManagement::show_register_name() {
  // A name of any length fits the status line: the whole of it, within
  // reason, is in the tooltip.
  const std::string name = tenant_register->description();
  // The label takes a shorter limit, 60, than the tooltip, 400.
  label_register.set_text("Registre : " + shortened(name, 60));
  label_register.set_tooltip_text(shortened(name, 400));
}

void BillingManagement::tell_if_read_only() {
  // No reason means the register can be written, and nothing is said.
  if (auto reason = tenant_register->read_only_reason())
    problem_dialog.report("Ce registre est ouvert en lecture seule.",
                          "Ses locataires sont montrés, mais aucun ne peut être ajouté, modifié "
                          "ni supprimé : " + *reason + ".");
}

void BillingManagement::open_register_file(const std::string& path, std::function<void()> opened) {
  g_print("Ouverture du registre : %s\n", path.c_str());
  std::string why;
  switch (examine_register_file(path)) {
    case ExistingFile::tenant_register:
      break;
    case ExistingFile::none:
      why = "« " + shortened(path) + " » n'existe pas.";
      break;
    case ExistingFile::empty:
      why = "« " + shortened(path) + " » est un fichier vide, pas un registre de locataires.";
      break;
    case ExistingFile::other:
      why = "« " + shortened(path) +
            " » n'est pas un registre de locataires (ni un fichier SQLite qui contient une "
            "table Customer). Il n'a pas été modifié.";
      break;
  }
  if (!why.empty()) {
    problem_dialog.report("Ce registre n'a pas été ouvert.", why);
    return;
  }
  // What the forms hold belongs to the register being left.
  settle_every_form([this, path, opened] {
    use_register(std::make_unique<SqliteRegister>(path));
    if (access(path.c_str(), W_OK) != 0)
      problem_dialog.report("Ce registre est en lecture seule.",
                            "« " + shortened(path) +
                                " » peut être lu mais pas modifié : les ajouts, modifications et "
                                "suppressions seront refusés.");
    if (opened) opened();
  });
}

void BillingManagement::on_load_tenant_data() {
  g_print("Chargement d'un registre\n");
  Gtk::FileChooserDialog chooser(*this, "Ouvrir un registre", Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Ouvrir", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  // Any answer but Ouvrir, closing the dialog included, leaves the current register alone.
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string path = chooser.get_filename();
  // The chooser lives until the method returns, so it is hidden before other dialogs appear.
  chooser.hide();
  if (path.empty()) {
    problem_dialog.report("Ce registre n'a pas été ouvert.",
                          "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
    return;
  }
  open_and_offer_to_remember(path);
}

// The offer is made from the callback, so a file that was refused, or a switch held back by an
// unsettled form, does not lead to it.
void BillingManagement::open_and_offer_to_remember(const std::string& path) {
  open_register_file(path, [this, path] { offer_to_remember(path); });
}

void BillingManagement::offer_to_remember(const std::string& path) {
  // Only the user's "Oui" changes what the next start opens.
  Gtk::MessageDialog question(*this, "Ouvrir ce registre à chaque démarrage ?", false,
                              Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  question.set_secondary_text("tenant.conf nommera « " + shortened(path) +
                              " » au lieu de « " + shortened(pathDBCustomer.value_or("")) + " ».");
  question.add_button("_Non", Gtk::RESPONSE_NO);
  question.add_button("_Oui", Gtk::RESPONSE_YES);
  question.set_default_response(Gtk::RESPONSE_NO);
  if (question.run() != Gtk::RESPONSE_YES) return;
  question.hide();
  std::string error;
  // When no configuration file was located at the start, kFileName is the name written to.
  if (!remember_register(path_config_file.value_or(kFileName).c_str(), path, error)) {
    problem_dialog.report("tenant.conf n'a pas été changé.", error);
    return;
  }
  // Changed only after the file was written, so the next offer names as the old value what
  // tenant.conf really holds.
  pathDBCustomer = path;
  g_print("tenant.conf nomme maintenant : %s\n", path.c_str());
}

void BillingManagement::on_save_company_file() {
  g_print("Sauvegarde de la société\n");
  CompanyFields fields;
  bool exists = false;
  const RegisterResult read = tenant_register->read_company(fields, exists);
  if (!read.done()) {
    problem_dialog.report("La société n'a pas pu être lue.", read.reason);
    return;
  }
  if (!exists) {
    problem_dialog.report("Aucune société n'a été sauvée.",
                          "Ce registre ne contient pas encore de société : saisissez-la dans "
                          "Société > Modification donnée.");
    return;
  }
  const CompanyRecord record = CompanyRecord::from_fields(fields);
  Gtk::FileChooserDialog chooser(*this, "Sauver la société", Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_name(std::string(record.company_name && !record.company_name->empty()
                                           ? *record.company_name
                                           : "societe") +
                           company_file::kExtension);
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string path = chooser.get_filename();
  chooser.hide();
  save_company_file(path, record);
}

bool BillingManagement::save_company_file(const std::string& chosen, const CompanyRecord& record) {
  if (chosen.empty()) {
    problem_dialog.report("La société n'a pas été sauvée.",
                          "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
    return false;
  }
  const SaveDestination to(chosen, company_file::kExtension, tenant_register->register_file());
  std::string error;
  if (to.refusal()) {
    error = *to.refusal();
  } else if (company_file::save(to.path(), record, error)) {
    g_print("Société sauvée : %s\n", to.path().c_str());
    return true;
  }
  problem_dialog.report("La société n'a pas été sauvée.", error);
  return false;
}

// Reads a company file and hands the record to the company window; this method itself writes
// nothing to the register.
void BillingManagement::on_load_company_file() {
  g_print("Chargement de la société\n");
  Gtk::FileChooserDialog chooser(*this, "Charger une société", Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Ouvrir", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  auto companies = Gtk::FileFilter::create();
  companies->set_name("Sociétés Velmora");
  companies->add_pattern(std::string("*") + company_file::kExtension);
  chooser.add_filter(companies);
  // The first filter shows only files with the company extension; this second one lets the user
  // reach a file named otherwise.
  auto everything = Gtk::FileFilter::create();
  everything->set_name("Tous les fichiers");
  everything->add_pattern("*");
  chooser.add_filter(everything);
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string path = chooser.get_filename();
  chooser.hide();
  CompanyRecord loaded;
  std::vector<std::string> unknown;
  std::string error;
  // An empty path is tested first, so load() is not called with it. The message below repeats the
  // test, because error is still empty in that case.
  if (path.empty() || !company_file::load(path, loaded, unknown, error)) {
    problem_dialog.report("La société n'a pas été chargée.",
                          path.empty() ? "L'emplacement choisi n'est pas sur un disque de cet "
                                         "ordinateur."
                                       : error);
    return;
  }
  company_window.show_loaded(loaded);
  // Unknown keys do not stop the load: the rest is shown first, then the ignored keys are listed.
  if (!unknown.empty()) {
    std::string keys;
    // The separator depends on whether keys is still empty: a and b give "« a », « b »".
    for (const std::string& key : unknown) keys += (keys.empty() ? "« " : ", « ") + key + " »";
    problem_dialog.report("Des lignes du fichier ont été ignorées.",
                          "Ces clés ne sont pas des champs de la société : " + keys + ".");
  }
}

void BillingManagement::ask_for_missing_register(const std::string& path,
                                                 const std::string& why) {
  auto create = [this, path] {
    auto created = std::make_unique<SqliteRegister>(path);
    g_print("Tentative de creation de la base de donnee %s\n", path.c_str());
    const bool made = created->create() == 0;
    g_print(made ? "La base de donne a ete cree\n"
                 : "Probleme dans la creation de la base de donnee\n");
    if (!made) {
      problem_dialog.report("Le registre " + shortened(path) + " n'a pas pu être créé.",
                            created->failure_reason());
      return;
    }
    settle_every_form([this, path] { use_register(std::make_unique<SqliteRegister>(path)); });
  };
  missing_register_dialog = std::make_unique<MissingRegisterQuestion>(
      *this, path, why,
      MissingRegisterQuestion::Answers{[this] { on_load_tenant_data(); }, create,
                                       [this] { leave(); }});
  missing_register_dialog->present();
}

void BillingManagement::ask_for_server_upgrade(const std::string& what) {
  server_upgrade_dialog = std::make_unique<Gtk::MessageDialog>(
      *this, "Mettre à jour le registre du serveur ?", false, Gtk::MESSAGE_QUESTION,
      Gtk::BUTTONS_NONE, true);
  Gtk::MessageDialog& dialog = *server_upgrade_dialog;
  dialog.set_secondary_text(what + "\n\nJusque-là, le registre est ouvert en lecture seule.");
  enum { kLater = 1, kUpgrade = 2 };
  dialog.add_button("_Plus tard", kLater);
  dialog.add_button("_Mettre à jour", kUpgrade);
  dialog.set_default_response(kLater);
  dialog.signal_response().connect([this](int response) {
    server_upgrade_dialog->hide();
    // The register the question was about, if it is still the one open.
    auto* server = dynamic_cast<PostgresRegister*>(tenant_register.get());
    if (response != kUpgrade || !server) return;
    const RegisterResult done = server->upgrade();
    if (!done.done()) {
      problem_dialog.report("Le registre du serveur n'a pas été mis à jour.", done.reason);
      return;
    }
    refresh(true);
  });
  dialog.present();
}

int BillingManagement::main(int argc, char** argv) {
  // Diagnostics are read live through pipes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // One name for the desktop file, the X window class and the Wayland app
  // id, so that the desktop matches the window to its launcher.
  g_set_prgname("fr.velmora.Velmora");
  g_set_application_name("Velmora");
  gtk_init(&argc, &argv);
  // After the toolkit's start, which would capitalise it.
  gdk_set_program_class("fr.velmora.Velmora");
  gtk_window_set_default_icon_name("fr.velmora.Velmora");
  Gtk::Main::init_gtkmm_internals();
  // The lines grow with the register: they are written beside the main
  // loop, in their order, and all of them before the process ends.
  TraceWriter trace;
  auto window = std::make_unique<BillingManagement>();
  window->show_all();
  gtk_main();
  // A document still being written is stopped, its file not left behind.
  JobProgress::stop_all();
  // The window left the screen when asked. What it still holds grows with
  // the register and goes with the process, not piece by piece: only the
  // register is closed first.
  window->close_register();
  trace.finish();
  std::fflush(stdout);
  std::_Exit(0);
}

void BillingManagement::close_register() {
  stop_reread();
  register_changed.disconnect();
  register_availability.disconnect();
  account_book.forget();
  tenant_register.reset();
}
