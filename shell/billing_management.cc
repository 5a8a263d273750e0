#include "shell/billing_management.h"

#include "customer/customer_save_customer.h"
#include "shell/overview_billing.h"
#include "shell/regular_file.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gdkmm/monitor.h>
#include <gtkmm/main.h>

#include <glib/gstdio.h>

#include <algorithm>

#include <cstdio>
#include <memory>

namespace {

// The style sheet of the month cells, read at most once per rebuild.
class CellStyle {
 public:
  static constexpr std::size_t kMaxBytes = 1024 * 1024;

  void attach_to(Gtk::Widget& cell, BillingTypePeriodicity periodicity) {
    if (!loaded) {
      loaded = true;
      // Read here rather than by the toolkit, which would wait on a FIFO
      // or read a device to no end.
      std::string sheet;
      if (read_regular_file("tenant.css", kMaxBytes, sheet, message)) {
        try {
          provider = Gtk::CssProvider::create();
          provider->load_from_data(sheet);
        } catch (const Glib::Error& error) {
          provider.reset();
          message = error.what();
        }
      } else {
        message = "tenant.css : " + message;
      }
    }
    if (provider) {
      cell.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER);
      return;
    }
    const int line = periodicity == BILLING_TYPE_PERIODICITY_MONTHLY     ? 282
                     : periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ? 310
                                                                         : 337;
    g_printerr("BillingManagement:%d: Erreur : %s\n", line, message.c_str());
  }

 private:
  bool loaded = false;
  Glib::RefPtr<Gtk::CssProvider> provider;
  std::string message;
};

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
      label_status("Demarrage Application!"),
      problem_dialog(*this) {
  g_signal_connect(gobj(), "destroy", G_CALLBACK(quit_main_loop), nullptr);
  signal_delete_event().connect([](GdkEventAny*) {
    quit_main_loop();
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
  item_quit.signal_activate().connect(sigc::ptr_fun(&quit_main_loop));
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
  grid_main_view.show_all();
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
  // Refilled out of the window: in it, every attach restyles and lays out
  // the grid again. Put back hidden, so that whoever shows the grid shows
  // the new cells before the grid is mapped, not one by one after.
  Gtk::Container* parent = grid_main_view.get_parent();
  if (parent) parent->remove(grid_main_view);

  // remove() would hand managed children back alive; destroy them.
  for (Gtk::Widget* child : grid_main_view.get_children()) gtk_widget_destroy(child->gobj());

  increment_month(-1, &customer_by_month);
  CellStyle style;
  grid_main_view.set_column_spacing(0);

  auto* header = Gtk::make_managed<Gtk::Label>("Nom des locataires");
  header->set_hexpand(false);
  grid_main_view.attach(*header, 0, 0, 1, 1);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    auto* button = Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[month - 1]);
    button->set_hexpand(true);
    grid_main_view.attach(*button, month, 0, 1, 1);
  }

  // A register that could not be read shows no tenant: the list the store
  // still holds is an earlier one.
  const bool read = add_customer.select_table_customer() == 0;
  const int n = read ? add_customer.get_number_customer() : 0;
  if (read) {
    label_status.set_text("Nombre de Locataire " + std::to_string(n));
  } else {
    const std::string why = add_customer.failure_reason();
    label_status.set_text("Le registre n'a pas pu être lu : " + why);
    problem_dialog.report("Le registre des locataires n'a pas pu être lu.", why,
                          locked_register(add_customer.error_code)
                              ? std::function<void()>([this] { show_refreshed_grid(); })
                              : nullptr);
  }

  int last_row = 0;
  for (int i = 0; i < n; ++i) {
    const CustomerDataCustomer tenant = add_customer.get_data_customer(i);
    const std::optional<RowIdentity> row = add_customer.get_row_identity(i);
    const TenantBilling tenant_billing = compute_tenant_billing(billing, tenant);

    auto* name = Gtk::make_managed<Gtk::Button>(displayable(tenant.CompanyName));
    name->set_hexpand(false);
    name->set_vexpand(false);
    name->set_size_request(140, 8);
    grid_main_view.attach(*name, 0, i + 1, 1, 1);
    last_row = i;
    name->signal_clicked().connect([this, tenant, row, i] {
      edit_customer.show_edit_customer(tenant, row);
      g_print("numero locataire : %d\n", i);
    });
    g_print("Nom %s\n", text_or_null(tenant.CompanyName));

    if (count_tenant_billing(tenant_billing, tenant, customer_by_month)) {
      const BillingTypePeriodicity periodicity = tenant_billing.periodicity;
      for (int month : tenant_billing.months) {
        auto* cell = Gtk::make_managed<Gtk::Button>("X");
        style.attach_to(*cell, periodicity);
        grid_main_view.attach(*cell, month, i + 1, 1, 1);
        cell->signal_clicked().connect([this, month, periodicity, company = tenant.CompanyName,
                                        rent = tenant.AnnualRentPreTax] {
          if (periodicity != BILLING_TYPE_PERIODICITY_MONTHLY)
            g_print("Numéro du mois %d\n", month);
          billing.set_label_company_name(text_or_null(company));
          billing.set_label_month(month);
          billing.set_label_annual_rent_pre_tax(text_or_null(rent));
          billing.show_billing();
          billing.present();
        });
      }
    }
    grid_main_view.attach(*Gtk::make_managed<Gtk::Label>(displayable(tenant.RentReview)), 13,
                          i + 1, 1, 1);
  }
  g_print("snbC = %s\n", std::to_string(last_row + 1).c_str());

  // Totals of a register that could not be read would read as none due.
  const int totals_row = last_row + 3;
  if (read) {
    grid_main_view.attach(*Gtk::make_managed<Gtk::Label>("Total factures"), 0, totals_row, 1,
                          1);
    for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
      const int count = *billing_type_counter(&customer_by_month, month);
      grid_main_view.attach(*Gtk::make_managed<Gtk::Label>(std::to_string(count)), month,
                            totals_row, 1, 1);
    }
  }

  grid_main_view.hide();
  if (parent) parent->add(grid_main_view);
  return 0;
}

int BillingManagement::main(int argc, char** argv) {
  // Diagnostics are read live through pipes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  auto window = std::make_unique<BillingManagement>();
  window->show_all();
  gtk_main();
  window.reset();
  return 0;
}
