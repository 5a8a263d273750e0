#include "windows/accountant_export_window.h"

#include "accounting/accountant_export.h"
#include "accounting/fec_export.h"
#include "billing/display_text.h"
#include "customer/tenant_store.h"
#include "invoices/month_invoices.h"
#include "shell/window_keys.h"

#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/grid.h>

AccountantExportWindow::AccountantExportWindow()
    : today(local_today),
      button_choose_folder("_Choisir…", true),
      button_export("_Exporter", true),
      button_close("_Fermer", true) {
  set_title("Exporter pour le comptable");
  hide_on_delete();
  hide_on_escape(*this);
  spin_year.set_range(1900, 2999);
  spin_year.set_increments(1, 10);
  spin_year.set_digits(0);
  spin_year.set_numeric(true);
  entry_folder.set_hexpand(true);
  entry_folder.set_width_chars(36);
  for (Gtk::Label* label : {&label_file, &label_notice}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(60);
    label->set_selectable(true);
  }

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(6);
  grid->set_column_spacing(12);
  grid->set_border_width(12);
  auto* year_caption = Gtk::make_managed<Gtk::Label>("_Année :", true);
  year_caption->set_mnemonic_widget(spin_year);
  year_caption->set_xalign(1);
  auto* folder_caption = Gtk::make_managed<Gtk::Label>("_Dossier :", true);
  folder_caption->set_mnemonic_widget(entry_folder);
  folder_caption->set_xalign(1);
  grid->attach(*year_caption, 0, 0, 1, 1);
  spin_year.set_halign(Gtk::ALIGN_START);
  grid->attach(spin_year, 1, 0, 2, 1);
  grid->attach(*folder_caption, 0, 1, 1, 1);
  grid->attach(entry_folder, 1, 1, 1, 1);
  grid->attach(button_choose_folder, 2, 1, 1, 1);
  grid->attach(label_file, 0, 2, 3, 1);
  grid->attach(label_notice, 0, 3, 3, 1);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_border_width(12);
  buttons->pack_start(button_close, false, false, 0);
  buttons->pack_start(button_export, false, false, 0);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(*grid, true, true, 0);
  job_row.set_border_width(12);
  box->pack_start(job_row, false, false, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  button_export.set_can_default(true);
  button_export.get_style_context()->add_class("suggested-action");
  set_default(button_export);

  year_changed =
      spin_year.signal_value_changed().connect(sigc::mem_fun(*this, &AccountantExportWindow::show_file_name));
  button_choose_folder.signal_clicked().connect(
      sigc::mem_fun(*this, &AccountantExportWindow::on_choose_folder));
  button_export.signal_clicked().connect([this] { export_now(); });
  button_close.signal_clicked().connect([this] { hide(); });
  // Closed while the file is made: no file.
  signal_hide().connect([this] { job_row.cancel(); });
}

AccountantExportWindow::~AccountantExportWindow() {
  // The year's entry, losing the focus as the window goes, would set a
  // label already gone.
  year_changed.disconnect();
}

void AccountantExportWindow::show_export() {
  g_print("Export pour le comptable\n");
  spin_year.set_value(last_closed_year(today()));
  if (entry_folder.get_text().empty()) {
    // Beside the register, where the landlord keeps the rest.
    std::string folder = Glib::get_current_dir();
    if (tenant_register)
      if (const Text file = tenant_register->register_file())
        if (names_a_file(*file)) folder = Glib::path_get_dirname(Glib::canonicalize_filename(*file));
    entry_folder.set_text(folder);
  }
  label_notice.set_text("");
  show_file_name();
  show_all();
  present();
}

void AccountantExportWindow::show_file_name() {
  TenantRegister* shared = tenant_register;
  if (!shared) return;
  CompanyFields fields;
  bool exists = false;
  std::optional<std::string> siren;
  if (shared->read_company(fields, exists).done())
    siren = siren_of_siret(CompanyRecord::from_fields(fields).siret.value_or(""));
  label_file.set_text(siren ? "Fichier : " + fec_file_name(*siren, spin_year.get_value_as_int())
                            : std::string("Le fichier porte le SIREN de la société : le « SIRET » "
                                          "est à remplir (Société > Modification donnée)."));
}

void AccountantExportWindow::on_choose_folder() {
  folder_dialog = std::make_unique<Gtk::FileChooserDialog>(*this, "Dossier du fichier pour le comptable",
                                                           Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  Gtk::FileChooserDialog& chooser = *folder_dialog;
  chooser.set_modal(true);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Choisir", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_current_folder(entry_folder.get_text());
  chooser.signal_response().connect([this](int response) {
    const std::string folder = response == Gtk::RESPONSE_ACCEPT ? folder_dialog->get_filename() : "";
    folder_dialog->hide();
    if (!folder.empty()) entry_folder.set_text(folder);
  });
  chooser.present();
}

bool AccountantExportWindow::export_now() {
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return false;
  const int year = spin_year.get_value_as_int();
  std::string folder = entry_folder.get_text();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) {
    store_failure_dialog.report("Le fichier pour le comptable n'a pas été écrit.",
                                "« Dossier » : choisissez le dossier où l'écrire.");
    entry_folder.grab_focus();
    return false;
  }
  auto input = std::make_shared<AccountantExportInput>();
  auto made = std::make_shared<AccountantExport>();
  const auto refused = [this](const AccountantExport& said) {
    label_notice.set_text("Aucun fichier n'a été écrit.");
    store_failure_dialog.report("Le fichier pour le comptable n'a pas été écrit.", said.message,
                                said.can_retry ? std::function<void()>([this] { export_now(); })
                                               : std::function<void()>());
  };
  if (job_row.running()) return false;  // one file at a time
  if (!read_for_accountant(*shared, year, folder, *input, *made)) {
    refused(*made);
    return false;
  }
  label_notice.set_text("");
  button_export.set_sensitive(false);
  job_row.start(
      "Écriture du fichier pour le comptable",
      [input, made](BackgroundJob::Control& control) {
        control.progress(0, 2);
        bool stopped = false;
        write_for_accountant(std::move(*input), *made, [&control, &stopped] {
          control.progress(1, 2);
          return !(stopped = control.cancelled());
        });
        if (stopped) return false;
        control.progress(2, 2);
        return true;
      },
      [this, made, refused, year](bool cancelled) {
        button_export.set_sensitive(true);
        if (cancelled) {
          label_notice.set_text("Export annulé : aucun fichier écrit.");
          g_print("Fichier pour le comptable annulé : %s (%d), aucun fichier écrit\n", made->path.c_str(), year);
          return;
        }
        if (!made->written) {
          refused(*made);
          return;
        }
        label_notice.set_text("Écritures de " + std::to_string(year) + " enregistrées dans « " +
                              shortened(made->path) + " ».");
        g_print("Fichier pour le comptable : %s (%d)\n", made->path.c_str(), year);
      });
  return true;
}
