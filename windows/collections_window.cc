#include "windows/collections_window.h"

#include "bank/pain008_message.h"
#include "billing/billing_type.h"
#include "billing/display_text.h"
#include "customer/tenant_store.h"
#include "invoices/month_invoices.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

namespace {

std::string month_file_name(int month, int year) {
  char name[40];
  g_snprintf(name, sizeof name, "Prelevements-%04d-%02d.xml", year, month);
  return name;
}

}  // namespace

CollectionsWindow::CollectionsWindow()
    : today(local_today), button_write("_Enregistrer le fichier…", true), button_close("_Fermer", true) {
  set_title("Prélèvements");
  hide_on_delete();
  hide_on_escape(*this);
  fit_default_size(*this, 640, 400);
  for (const char* month : billing_labels::months_fr) combo_month.append(month);
  spin_year.set_range(1900, 2999);
  spin_year.set_increments(1, 10);
  spin_year.set_numeric(true);
  entry_collection_date.set_placeholder_text("jj/mm/aaaa");
  entry_collection_date.set_width_chars(12);

  rows = Gtk::ListStore::create(columns);
  list_collections.set_model(rows);
  list_collections.append_column("Locataire", columns.company);
  list_collections.append_column("Facture", columns.invoice);
  list_collections.append_column("Montant dû", columns.amount);
  list_collections.append_column("Type", columns.scheme);
  list_collections.append_column("Mandat (RUM)", columns.mandate);
  for (Gtk::Label* label : {&label_total, &label_left_out, &label_notice}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(50);
    label->set_selectable(true);
  }

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(6);
  grid->set_column_spacing(12);
  auto* month_caption = Gtk::make_managed<Gtk::Label>("_Mois :", true);
  month_caption->set_mnemonic_widget(combo_month);
  auto* year_caption = Gtk::make_managed<Gtk::Label>("_Année :", true);
  year_caption->set_mnemonic_widget(spin_year);
  auto* date_caption = Gtk::make_managed<Gtk::Label>("_Date de prélèvement :", true);
  date_caption->set_mnemonic_widget(entry_collection_date);
  grid->attach(*month_caption, 0, 0, 1, 1);
  grid->attach(combo_month, 1, 0, 1, 1);
  grid->attach(*year_caption, 2, 0, 1, 1);
  grid->attach(spin_year, 3, 0, 1, 1);
  grid->attach(*date_caption, 0, 1, 1, 1);
  grid->attach(entry_collection_date, 1, 1, 3, 1);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scrolled->set_vexpand(true);
  scrolled->add(list_collections);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(button_close, false, false, 0);
  buttons->pack_start(button_write, false, false, 0);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_border_width(12);
  box->pack_start(*grid, false, false, 0);
  box->pack_start(*scrolled, true, true, 0);
  box->pack_start(label_total, false, false, 0);
  box->pack_start(label_left_out, false, false, 0);
  box->pack_start(label_notice, false, false, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  button_write.get_style_context()->add_class("suggested-action");

  combo_month.signal_changed().connect([this] { reload(); });
  spin_year.signal_value_changed().connect([this] { reload(); });
  button_write.signal_clicked().connect(sigc::mem_fun(*this, &CollectionsWindow::on_write_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
}

CollectionsWindow::~CollectionsWindow() {
  register_changed.disconnect();
  pending_reload.disconnect();
}

void CollectionsWindow::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(sigc::mem_fun(*this, &CollectionsWindow::on_register_changed));
  desk = std::make_unique<CollectionDesk>(shared);
}

void CollectionsWindow::on_register_changed(const RegisterChange& change) {
  if (!get_visible()) return;
  if (!change.everything && !change.journal && !change.accounts && change.keys.empty()) return;
  if (!pending_reload.connected())
    pending_reload = Glib::signal_idle().connect([this] {
      reload();
      return false;
    });
}

void CollectionsWindow::show_collections() {
  g_print("Prelevements\n");
  const CalendarDate now = today();
  combo_month.set_active(now.month - 1);
  spin_year.set_value(now.year);
  label_notice.set_text("");
  reload();
  show_all();
  present();
}

void CollectionsWindow::reload() {
  pending_reload.disconnect();
  rows->clear();
  label_left_out.set_text("");
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared || !desk || combo_month.get_active_row_number() < 0) return;
  const int month = combo_month.get_active_row_number() + 1;
  const int year = spin_year.get_value_as_int();
  entry_collection_date.set_text(CollectionDesk::first_offered_date(year, month, today()).french());
  std::string error;
  if (!desk->load(year, month, error)) {
    label_total.set_text("Les prélèvements n'ont pas pu être lus : " + error + ".");
    button_write.set_sensitive(false);
    return;
  }
  const CollectionBatch& batch = desk->batch();
  for (const CollectionItem& item : batch.items) {
    Gtk::TreeModel::Row row = *rows->append();
    row[columns.company] = item.company;
    row[columns.invoice] = item.debit.invoice_number;
    row[columns.amount] = format_amount(item.debit.amount);
    row[columns.scheme] = item.debit.scheme + " " + item.debit.sequence;
    row[columns.mandate] = item.debit.mandate_reference;
  }
  label_total.set_text(batch.items.empty()
                           ? std::string("Aucune facture à prélever ce mois-ci.")
                           : std::to_string(batch.items.size()) + " prélèvement(s), total " +
                                 format_amount(batch.total()));
  std::string left;
  for (const CollectionLeftOut& out : batch.left_out)
    left += (left.empty() ? "Non prélevées :\n" : "\n") + out.company + " (" + out.invoice_number + ") : " + out.reason;
  label_left_out.set_text(left);
  button_write.set_sensitive(!batch.items.empty());
}

void CollectionsWindow::on_write_clicked() {
  chooser = std::make_unique<Gtk::FileChooserDialog>(*this, "Fichier de prélèvements pour la banque",
                                                     Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser->set_modal(true);
  chooser->add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser->add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  chooser->set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser->set_current_name(month_file_name(combo_month.get_active_row_number() + 1, spin_year.get_value_as_int()));
  std::string folder = Glib::get_current_dir();
  if (TenantRegister* shared = get_register())
    if (const Text file = shared->register_file())
      if (names_a_file(*file)) folder = Glib::path_get_dirname(Glib::canonicalize_filename(*file));
  chooser->set_current_folder(folder);
  chooser->signal_response().connect([this](int response) {
    const std::string path = response == Gtk::RESPONSE_ACCEPT ? chooser->get_filename() : "";
    chooser->hide();
    if (!path.empty()) write_to(path);
  });
  chooser->present();
}

bool CollectionsWindow::write_to(const std::string& path) {
  if (!desk || !reachable_register(G_STRFUNC)) return false;
  std::string created;
  const std::string id = CollectionDesk::new_message_id(created);
  const CollectionDesk::Written written = desk->write(path, entry_collection_date.get_text(), today(), id, created);
  if (!written.done()) {
    g_print("Prelevements refuses : %s\n", written.refusal.c_str());
    label_notice.set_text("Aucun fichier n'a été écrit.");
    store_failure_dialog.report("Le fichier de prélèvements n'a pas été écrit.", written.refusal + ".");
    return false;
  }
  g_print("Fichier de prelevements : %s (%s)\n", written.path.c_str(), id.c_str());
  label_notice.set_text("Fichier « " + shortened(written.path) +
                        " » enregistré : à remettre à votre banque. Les factures sont marquées « prélèvement demandé ».");
  reload();
  return true;
}
