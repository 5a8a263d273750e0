#include "windows/statement_import_window.h"

#include "payments/payment.h"

#include <glibmm/main.h>
#include <gtkmm/cellrenderertoggle.h>

StatementImportWindow::StatementImportWindow()
    : button_choose("Choisir…"),
      button_read("Lire le relevé"),
      label_debits("Débits (jamais enregistrés comme paiements)", Gtk::ALIGN_START),
      button_confirm("Enregistrer les paiements"),
      button_close("Fermer") {
  set_title("Importer un relevé bancaire");
  hide_on_delete();
  set_default_size(800, 520);
  for (int account : {1, 2}) combo_account.append(payment_account_label(account));
  combo_account.set_active(0);
  entry_file.set_hexpand(true);
  entry_file.set_placeholder_text("Fichier CAMT.053 (XML) ou CSV");
  fields.set_row_spacing(6);
  fields.set_column_spacing(6);
  fields.attach(*Gtk::make_managed<Gtk::Label>("Relevé", Gtk::ALIGN_START), 0, 0);
  fields.attach(entry_file, 1, 0);
  fields.attach(button_choose, 2, 0);
  fields.attach(*Gtk::make_managed<Gtk::Label>("Compte", Gtk::ALIGN_START), 0, 1);
  fields.attach(combo_account, 1, 1);
  fields.attach(button_read, 2, 1);

  credits = Gtk::ListStore::create(columns);
  debits = Gtk::ListStore::create(columns);
  list_credits.set_model(credits);
  list_debits.set_model(debits);
  auto* toggle = Gtk::make_managed<Gtk::CellRendererToggle>();
  toggle->signal_toggled().connect([this](const Glib::ustring& path) {
    if (auto row = credits->get_iter(path)) {
      if ((*row)[columns.status] == match_status_label(MatchStatus::already_imported)) return;
      if (Glib::ustring((*row)[columns.tenant]).empty()) return;
      (*row)[columns.chosen] = !(*row)[columns.chosen];
    }
  });
  const int toggle_column = list_credits.append_column("Enregistrer", *toggle) - 1;
  list_credits.get_column(toggle_column)->add_attribute(toggle->property_active(), columns.chosen);
  for (Gtk::TreeView* view : {&list_credits, &list_debits}) {
    view->append_column("Date", columns.date);
    view->append_column("Montant", columns.amount);
    view->append_column("Libellé", columns.label);
    if (view == &list_credits) view->append_column("Locataire", columns.tenant);
    view->append_column("État", columns.status);
  }
  credits_scroll.add(list_credits);
  credits_scroll.set_vexpand(true);
  debits_scroll.add(list_debits);
  debits_scroll.set_min_content_height(100);
  label_message.set_line_wrap(true);
  label_message.set_halign(Gtk::ALIGN_START);
  buttons.set_halign(Gtk::ALIGN_END);
  buttons.pack_start(button_confirm, Gtk::PACK_SHRINK);
  buttons.pack_start(button_close, Gtk::PACK_SHRINK);
  layout.set_border_width(12);
  layout.pack_start(fields, Gtk::PACK_SHRINK);
  layout.pack_start(credits_scroll, Gtk::PACK_EXPAND_WIDGET);
  layout.pack_start(label_debits, Gtk::PACK_SHRINK);
  layout.pack_start(debits_scroll, Gtk::PACK_SHRINK);
  layout.pack_start(label_message, Gtk::PACK_SHRINK);
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();
  button_confirm.set_sensitive(false);

  button_choose.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_choose));
  button_read.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_read));
  button_confirm.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_confirm));
  button_close.signal_clicked().connect([this] { hide(); });
}

void StatementImportWindow::show_import() {
  desk.reset();
  fill();
  label_message.set_text("");
  present();
}

void StatementImportWindow::on_choose() {
  if (!chooser) {
    chooser = std::make_unique<Gtk::FileChooserDialog>(*this, "Choisir le relevé", Gtk::FILE_CHOOSER_ACTION_OPEN);
    chooser->add_button("Annuler", Gtk::RESPONSE_CANCEL);
    chooser->add_button("Ouvrir", Gtk::RESPONSE_ACCEPT);
    chooser->set_modal(true);
    chooser->signal_response().connect([this](int response) {
      if (response == Gtk::RESPONSE_ACCEPT) entry_file.set_text(chooser->get_filename());
      // Released after the signal: the dialog is still emitting.
      Glib::signal_idle().connect_once([this] { chooser.reset(); });
    });
  }
  chooser->present();
}

void StatementImportWindow::on_read() {
  TenantRegister* reg = reachable_register("Importer un relevé bancaire");
  if (!reg) return;
  desk = std::make_unique<StatementDesk>(*reg);
  std::string error;
  const int account = combo_account.get_active_row_number() == 1 ? 2 : 1;
  if (!desk->load(entry_file.get_text(), account, CsvColumns{}, error)) {
    desk.reset();
    fill();
    label_message.set_text("Relevé refusé : " + error);
    g_print("Relevé refusé : %s\n", error.c_str());
    return;
  }
  fill();
  label_message.set_text(std::to_string(desk->proposals().size()) + " lignes lues.");
}

void StatementImportWindow::fill() {
  credits->clear();
  debits->clear();
  button_confirm.set_sensitive(false);
  if (!desk) return;
  const std::vector<LineProposal>& proposals = desk->proposals();
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    const LineProposal& p = proposals[i];
    auto row = *(p.line.credit ? credits : debits)->append();
    row[columns.chosen] = p.status == MatchStatus::matched;
    row[columns.date] = p.line.booking_date.french();
    row[columns.amount] = format_amount(p.line.amount);
    row[columns.label] = p.line.remittance;
    row[columns.tenant] = p.tenant_code;
    row[columns.status] = match_status_label(p.status);
    row[columns.index] = static_cast<int>(i);
    if (p.status != MatchStatus::already_imported) button_confirm.set_sensitive(true);
  }
}

void StatementImportWindow::on_confirm() {
  if (!desk) return;
  std::vector<bool> confirmed(desk->proposals().size(), false);
  for (const auto& row : credits->children()) confirmed[row[columns.index]] = row[columns.chosen];
  int returned = 0;
  for (const LineProposal& p : desk->proposals()) returned += p.status == MatchStatus::debit_return ? 1 : 0;
  int recorded = 0;
  const RegisterResult result = desk->confirm(confirmed, recorded);
  if (!result.done()) {
    label_message.set_text("Rien n'a été enregistré : " + result.reason);
    g_print("Relevé non enregistré : %s\n", result.reason.c_str());
    return;
  }
  fill();
  std::string told = std::to_string(recorded) + (recorded > 1 ? " paiements enregistrés." : " paiement enregistré.");
  if (returned > 0)
    told += " " + std::to_string(returned) +
            (returned > 1 ? " prélèvements rejetés : leurs factures sont de nouveau dues."
                          : " prélèvement rejeté : sa facture est de nouveau due.");
  label_message.set_text(told);
  g_print("Relevé importé : %d paiement(s)\n", recorded);
}
