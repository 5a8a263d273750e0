#include "shell/billing_management.h"

#include "customer/customer_save_customer.h"

#include <gtkmm/box.h>
#include <gdkmm/monitor.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/main.h>
#include <glibmm/main.h>

#include <glib/gstdio.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

gint64 file_size(const char* path) {
  GStatBuf info;
  return g_stat(path, &info) == 0 ? static_cast<gint64>(info.st_size) : -1;
}

bool locked_register(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

void quit_main_loop() {
  // The window's own destruction after the loop ended must not quit again.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// Keeps a container's natural size up to what the screen can show.
void fit_to_screen(Gtk::ScrolledWindow& scrolled) {
  scrolled.set_propagate_natural_width(true);
  scrolled.set_propagate_natural_height(true);
  auto display = Gdk::Display::get_default();
  if (!display) return;
  auto monitor = display->get_primary_monitor();
  if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
  if (!monitor) return;
  Gdk::Rectangle area;
  monitor->get_workarea(area);
  // Room for the title bar, the menu bar, the grid's padding and the status.
  constexpr int kChrome = 120;
  scrolled.set_max_content_width(std::max(200, area.get_width() - 40));
  scrolled.set_max_content_height(std::max(200, area.get_height() - kChrome));
}

}  // namespace

BillingManagement::BillingManagement()
    : item_file("Fichier"),
      item_invoice_preview("Aperçu Factures"),
      item_print_invoices("Imprimer Factures"),
      item_quit("Quitter"),
      item_company("Société"),
      item_load_data("Charger donnée"),
      item_edit_data("Modification donnée"),
      item_save_data("Sauver donnée"),
      item_tenants("Locataires"),
      item_add_tenant("Ajouter Locataire"),
      item_edit_tenant("Modification Locataire"),
      item_delete_tenant("Suppression Locataire"),
      item_save_tenant_data("Enregistrer Données Locataires"),
      item_load_tenant_data("Charger Données Locataires"),
      item_help("Aide"),
      grid_main_view(OverviewGrid::Handlers{
          [this](const CustomerDataCustomer& tenant, const RowIdentity& row, int index) {
            edit_customer.show_edit_customer(tenant, row);
            g_print("numero locataire : %d\n", index);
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
          }}),
      label_status("Demarrage Application!"),
      problem_dialog(*this) {
  g_signal_connect(gobj(), "destroy", G_CALLBACK(quit_main_loop), nullptr);
  signal_delete_event().connect([this](GdkEventAny*) {
    leave();
    return true;
  });
  set_title("Velmora");

  build_menus();
  grid_main_view.set_hexpand(true);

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
  item_file.set_submenu(menu_file);
  item_company.set_submenu(menu_company);
  item_tenants.set_submenu(menu_tenants);
  for (Gtk::MenuItem* item : {&item_file, &item_company, &item_tenants, &item_help})
    menu_bar.append(*item);
}

void BillingManagement::connect_handlers() {
  item_quit.signal_activate().connect(sigc::mem_fun(*this, &BillingManagement::leave));
  auto keys = Gtk::AccelGroup::create();
  add_accel_group(keys);
  item_quit.add_accelerator("activate", keys, GDK_KEY_q, Gdk::CONTROL_MASK, Gtk::ACCEL_VISIBLE);
  item_add_tenant.signal_activate().connect([this] {
    g_print("Ajout d'un locataire\n");
    add_customer.clear_entry();
    add_customer.show_add_customer();
  });
  item_delete_tenant.signal_activate().connect([this] {
    delete_customer.refresh_view_delete_customer();
    delete_customer.show_delete_customer();
  });
  add_customer.button_save.signal_clicked().connect([this] {
    g_print("Buttton addC\n");
    show_refreshed_grid();
  });
  delete_customer.button_delete.signal_clicked().connect(
      sigc::mem_fun(*this, &BillingManagement::show_refreshed_grid));
  item_save_tenant_data.signal_activate().connect(
      sigc::mem_fun(*this, &BillingManagement::on_save_tenant_data));
  // An edit may change a periodicity or a name: the grid must not keep the
  // old ones.
  edit_customer.signal_customer_updated.connect(
      sigc::mem_fun(*this, &BillingManagement::show_refreshed_grid));
}

void BillingManagement::pack_layout() {
  fit_to_screen(scrolled_main_view);
  scrolled_main_view.add(grid_main_view);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(menu_bar, false, false, 0);
  box->pack_start(scrolled_main_view, true, true, 8);
  box->pack_start(label_status, false, false, 0);
  add(*box);
}

void BillingManagement::show_refreshed_grid() {
  refresh_main_view();
  grid_main_view.show();
  fit_height_to_rows();
}

void BillingManagement::leave() {
  // Releasing thousands of cells takes a while; nobody should watch it.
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
  int width = 0, height = 0, minimum = 0, natural = 0;
  get_size(width, height);
  get_preferred_height(minimum, natural);
  if (natural > height) resize(width, natural);
}

void BillingManagement::on_save_tenant_data() {
  g_print("Sauvegarde d'un locataire\n");
  auto save = std::make_unique<CustomerSaveCustomer>();
  const Text path = save->get_path_database_customer();
  if (save->saved || !path)
    g_print("Fichier enregistre : %s\n", text_or_null(path));
  else
    g_print("Fichier non enregistre : %s\n", path->c_str());
  if (!save->problem_what.empty()) problem_dialog.report(save->problem_what, save->problem_why);
}

int BillingManagement::load_init_data() {
  const bool exists = locate_config_file();
  pathDBCustomer = select_database_file_name(exists);
  const char* path = text_or_null(pathDBCustomer);
  if (config_error)
    problem_dialog.report("Le fichier de configuration tenant.conf n'a pas pu être lu.",
                          "tenant.conf : " + *config_error);

  add_customer.set_path_database_customer(path);
  bool ready = add_customer.file_dbcustomer_exist() == 1;
  if (ready) {
    g_print("La base de donnee : %s existe!\n", path);
    // An empty file, made by hand or left by a creation that failed
    // midway, becomes an empty register; any other file is only read.
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR) && file_size(path) == 0) {
      g_print("La base de donnee %s est vide : creation de la table Customer\n", path);
      ready = add_customer.create_database() == 0;
    }
  } else {
    g_print("Tentative de creation de la base de donnee %s\n", path);
    ready = add_customer.create_database() == 0;
    g_print(ready ? "La base de donne a ete cree\n"
                  : "Probleme dans la creation de la base de donnee\n");
  }
  if (ready) {
    delete_customer.set_path_database_customer(path);
    edit_customer.set_path_database_customer(path);
  } else if (path) {
    problem_dialog.report("Le registre " + shortened(path) + " n'a pas pu être créé.",
                          add_customer.failure_reason());
  }
  g_print("Contenu de pathDBCustomer : %s\n", path);

  increment_month(-1, &customer_by_month);
  if (refresh_main_view() != 0) g_print("Erreur de rafraichissement de la vue principale!\n");
  return 0;
}

int BillingManagement::refresh_main_view() {
  const bool read = add_customer.select_table_customer() == 0;
  // A register that could not be read shows no tenant and no totals: the
  // list the store still holds is an earlier one.
  OverviewModel model = make_overview(add_customer, read, billing, customer_by_month);
  if (read) {
    label_status.set_text("Nombre de Locataire " + std::to_string(model.tenants.size()));
  } else {
    const std::string why = add_customer.failure_reason();
    label_status.set_text("Le registre n'a pas pu être lu : " + why);
    problem_dialog.report("Le registre des locataires n'a pas pu être lu.", why,
                          locked_register(add_customer.error_code)
                              ? std::function<void()>([this] { show_refreshed_grid(); })
                              : nullptr);
  }
  g_print("%s", model.lines.c_str());
  grid_main_view.render(std::move(model));
  return 0;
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
  Gtk::Main::init_gtkmm_internals();
  auto window = std::make_unique<BillingManagement>();
  window->show_all();
  gtk_main();
  // The window left the screen when asked. What it still holds grows with
  // the register and goes with the process, not piece by piece: only the
  // register is closed first.
  window->close_register();
  std::fflush(stdout);
  std::_Exit(0);
}

void BillingManagement::close_register() {
  for (TenantStore* store : {static_cast<TenantStore*>(&add_customer),
                             static_cast<TenantStore*>(&delete_customer),
                             static_cast<TenantStore*>(&edit_customer)})
    store->database.reset();
}
