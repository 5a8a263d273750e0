/*
 * Imports a bank statement in two steps: reading a file into proposals that pair its lines with
 * tenants and invoices, then recording the ones the user leaves ticked. The `desk` owns the
 * proposals, and a null `desk` means that nothing is read. The credit and debit lists are copies
 * of them, built by `fill` and updated one row at a time by `show_line`, with the index column
 * leading from a row back to its proposal. Choices of tenant and invoice go to the desk at once,
 * while the ticks live only in the credit list until `on_confirm` collects them.
 */
#include "windows/statement_import_window.h"

#include "payments/payment.h"
#include "shell/screen_fit.h"

#include <glibmm/main.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/filefilter.h>

StatementImportWindow::StatementImportWindow()
    : button_choose("Choisir…"),
      button_read("Lire le relevé"),
      label_debits("Débits (jamais enregistrés comme paiements)", Gtk::ALIGN_START),
      button_confirm("Enregistrer les paiements"),
      button_close("Fermer") {
  set_title("Importer un relevé bancaire");
  hide_on_delete();
  fit_default_size(*this, 900, 600);
  // The order matters: `on_account_changed` and `on_read` turn the row number back into an
  // account, row 1 being account 2 and anything else account 1.
  for (int account : {1, 2}) combo_account.append(payment_account_label(account));
  combo_account.set_active(0);
  entry_file.set_hexpand(true);
  entry_file.set_placeholder_text("Fichier CAMT.053 (XML), OFX, QFX ou CSV");
  fields.set_row_spacing(6);
  fields.set_column_spacing(6);
  fields.attach(*Gtk::make_managed<Gtk::Label>("Relevé", Gtk::ALIGN_START), 0, 0);
  fields.attach(entry_file, 1, 0);
  fields.attach(button_choose, 2, 0);
  fields.attach(*Gtk::make_managed<Gtk::Label>("Compte", Gtk::ALIGN_START), 0, 1);
  fields.attach(combo_account, 1, 1);
  fields.attach(button_read, 2, 1);

  expander_layout.set_label("Colonnes d'un relevé CSV (retenues pour le compte)");
  layout_fields.set_row_spacing(6);
  layout_fields.set_column_spacing(12);
  layout_fields.set_border_width(6);
  combo_separator.append(";", "Point-virgule (;)");
  combo_separator.append(",", "Virgule (,)");
  combo_separator.append("\t", "Tabulation");
  combo_separator.append("|", "Barre verticale (|)");
  combo_date_format.append("", "JJ/MM/AAAA ou AAAA-MM-JJ");
  for (const std::string& format : csv_date_formats()) combo_date_format.append(format, format);
  combo_amount_kind.append("signed", "Une colonne signée");
  combo_amount_kind.append("split", "Débit et crédit à part");
  spin_header_lines.set_range(0, 50);
  // Columns are numbered from 1 for the user, so 0 is free to mean that there is no reference
  // column.
  spin_reference.set_range(0, 99);
  for (Gtk::SpinButton* spin : {&spin_date, &spin_amount, &spin_debit, &spin_credit, &spin_label}) spin->set_range(1, 99);
  for (Gtk::SpinButton* spin : {&spin_header_lines, &spin_date, &spin_amount, &spin_debit, &spin_credit, &spin_label,
                                &spin_reference}) {
    spin->set_increments(1, 5);
    spin->set_numeric(true);
    spin->set_width_chars(3);
  }
  int at = 0;
  // Places one or two labelled fields on the next grid row; `at` is captured by reference and
  // grows with each call. `text2` is read only when `field2` is given.
  auto add_row = [&](const char* text, Gtk::Widget& field, const char* text2 = nullptr, Gtk::Widget* field2 = nullptr) {
    layout_fields.attach(*Gtk::make_managed<Gtk::Label>(text, Gtk::ALIGN_START), 0, at);
    layout_fields.attach(field, 1, at);
    if (field2) {
      layout_fields.attach(*Gtk::make_managed<Gtk::Label>(text2, Gtk::ALIGN_START), 2, at);
      layout_fields.attach(*field2, 3, at);
    }
    ++at;
  };
  add_row("Séparateur", combo_separator, "Lignes d'en-tête", &spin_header_lines);
  add_row("Colonne de la date", spin_date, "Format de la date", &combo_date_format);
  add_row("Montant", combo_amount_kind, "Colonne du montant", &spin_amount);
  add_row("Colonne du débit", spin_debit, "Colonne du crédit", &spin_credit);
  add_row("Colonne du libellé", spin_label, "Colonne de la référence (0 : aucune)", &spin_reference);
  expander_layout.add(layout_fields);
  show_layout(CsvColumns{});

  credits = Gtk::ListStore::create(columns);
  debits = Gtk::ListStore::create(columns);
  list_credits.set_model(credits);
  list_debits.set_model(debits);
  auto* toggle = Gtk::make_managed<Gtk::CellRendererToggle>();
  toggle->signal_toggled().connect([this](const Glib::ustring& path) {
    if (auto row = credits->get_iter(path)) {
      // A line already imported cannot be ticked, nor can one without a tenant, as there would be
      // nobody to record the payment for. The row holds the status only as its label, hence the
      // comparison of texts.
      if ((*row)[columns.status] == match_status_label(MatchStatus::already_imported)) return;
      if (Glib::ustring((*row)[columns.tenant]).empty()) return;
      (*row)[columns.chosen] = !(*row)[columns.chosen];
    }
  });
  const int toggle_column = list_credits.append_column("Enregistrer", *toggle) - 1;
  // A renderer added by hand shows nothing of the model until its property is tied to a column;
  // clicking only emits the signal above, which changes the stored value.
  list_credits.get_column(toggle_column)->add_attribute(toggle->property_active(), columns.chosen);
  // Both lists share the same columns record, but debits get no tick, tenant, invoice or reason
  // since they are not recorded as payments.
  for (Gtk::TreeView* view : {&list_credits, &list_debits}) {
    view->append_column("Date", columns.date);
    view->append_column("Montant", columns.amount);
    view->append_column("Libellé", columns.label);
    if (view == &list_credits) {
      view->append_column("Locataire", columns.tenant);
      view->append_column("Facture", columns.invoice);
    }
    view->append_column("État", columns.status);
    if (view == &list_credits) view->append_column("Raison", columns.reason);
  }
  choice_fields.set_column_spacing(6);
  choice_fields.attach(*Gtk::make_managed<Gtk::Label>("Payé par", Gtk::ALIGN_START), 0, 0);
  choice_fields.attach(combo_tenant, 1, 0);
  choice_fields.attach(*Gtk::make_managed<Gtk::Label>("pour la facture", Gtk::ALIGN_START), 2, 0);
  choice_fields.attach(combo_invoice, 3, 0);
  combo_tenant.set_hexpand(true);
  combo_invoice.set_hexpand(true);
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
  body.pack_start(fields, Gtk::PACK_SHRINK);
  body.pack_start(expander_layout, Gtk::PACK_SHRINK);
  body.pack_start(credits_scroll, Gtk::PACK_EXPAND_WIDGET);
  body.pack_start(choice_fields, Gtk::PACK_SHRINK);
  body.pack_start(label_debits, Gtk::PACK_SHRINK);
  body.pack_start(debits_scroll, Gtk::PACK_SHRINK);
  body.pack_start(label_message, Gtk::PACK_SHRINK);
  credits_scroll.set_min_content_height(120);
  body_scroll.add(body);
  fit_to_screen(body_scroll, 40, 120);
  layout.pack_start(body_scroll, Gtk::PACK_EXPAND_WIDGET);
  // The buttons are packed outside the scrolled body, so they stay in view when the fields and
  // lists have to scroll.
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();
  button_confirm.set_sensitive(false);

  button_choose.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_choose));
  button_read.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_read));
  button_confirm.signal_clicked().connect(sigc::mem_fun(*this, &StatementImportWindow::on_confirm));
  button_close.signal_clicked().connect([this] { hide(); });
  combo_account.signal_changed().connect(sigc::mem_fun(*this, &StatementImportWindow::on_account_changed));
  // Greys the column numbers that `chosen_layout` ignores for the kind of amount selected.
  combo_amount_kind.signal_changed().connect([this] {
    const bool split = combo_amount_kind.get_active_id() == "split";
    spin_amount.set_sensitive(!split);
    spin_debit.set_sensitive(split);
    spin_credit.set_sensitive(split);
  });
  list_credits.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &StatementImportWindow::on_credit_selected));
  combo_tenant.signal_changed().connect(sigc::mem_fun(*this, &StatementImportWindow::on_tenant_chosen));
  combo_invoice.signal_changed().connect(sigc::mem_fun(*this, &StatementImportWindow::on_invoice_chosen));
  // With no desk yet, this empties and disables the tenant and invoice choices.
  on_credit_selected();
}

// Converts columns counted from 0 into the numbers shown, counted from 1; the header lines are a
// count and stay as they are. A negative amount column means separate debit and credit: amount -1,
// debit 2 and credit 3 show as "split" with 3 and 4. Fields of the kind not in use get a usable
// default, and a reference of -1 shows as 0.
void StatementImportWindow::show_layout(const CsvColumns& c) {
  combo_separator.set_active_id(std::string(1, c.separator));
  // A separator absent from the choices falls back to the first one, the semicolon.
  if (combo_separator.get_active_row_number() < 0) combo_separator.set_active(0);
  spin_header_lines.set_value(c.header_lines);
  spin_date.set_value(c.date + 1);
  combo_date_format.set_active_id(c.date_format);
  if (combo_date_format.get_active_row_number() < 0) combo_date_format.set_active(0);
  const bool split = c.amount < 0;
  combo_amount_kind.set_active_id(split ? "split" : "signed");
  spin_amount.set_value(split ? 3 : c.amount + 1);
  spin_debit.set_value(split ? c.debit + 1 : 3);
  spin_credit.set_value(split ? c.credit + 1 : 4);
  spin_label.set_value(c.label + 1);
  spin_reference.set_value(c.reference + 1);
}

// The inverse of `show_layout`: with one signed column, a 3 on screen becomes amount 2, and debit
// and credit are -1. Exactly one of the two kinds is filled in, which is how `show_layout` tells
// them apart later.
CsvColumns StatementImportWindow::chosen_layout() const {
  CsvColumns c;
  const std::string separator = combo_separator.get_active_id();
  c.separator = separator.empty() ? ';' : separator[0];
  c.header_lines = spin_header_lines.get_value_as_int();
  c.date = spin_date.get_value_as_int() - 1;
  c.date_format = combo_date_format.get_active_id();
  const bool split = combo_amount_kind.get_active_id() == "split";
  c.amount = split ? -1 : spin_amount.get_value_as_int() - 1;
  c.debit = split ? spin_debit.get_value_as_int() - 1 : -1;
  c.credit = split ? spin_credit.get_value_as_int() - 1 : -1;
  c.label = spin_label.get_value_as_int() - 1;
  c.reference = spin_reference.get_value_as_int() - 1;
  return c;
}

void StatementImportWindow::on_account_changed() {
  TenantRegister* reg = get_register();
  if (!reg) return;
  // A temporary desk looks up the account's columns, so lines already read in `desk` are
  // untouched. Layout fields edited by hand are overwritten.
  show_layout(StatementDesk(*reg).columns_for(combo_account.get_active_row_number() == 1 ? 2 : 1));
}

// `row` and `line` may be used only when this returns true. It fails without a desk, without a
// selection, or when the index stored in the row lies beyond the proposals.
bool StatementImportWindow::selected_line(Gtk::TreeModel::Row& row, std::size_t& line) {
  if (!desk) return false;
  auto chosen = list_credits.get_selection()->get_selected();
  if (!chosen) return false;
  row = *chosen;
  line = static_cast<std::size_t>(static_cast<int>(row[columns.index]));
  return line < desk->proposals().size();
}

void StatementImportWindow::on_credit_selected() {
  // Emptying and filling the combos emits their changed signals; the flag stops `on_tenant_chosen`
  // and `on_invoice_chosen` from taking these for choices of the user.
  filling_choices = true;
  combo_tenant.remove_all();
  combo_invoice.remove_all();
  Gtk::TreeModel::Row row;
  std::size_t line = 0;
  const bool open = selected_line(row, line) && desk->proposals()[line].status != MatchStatus::already_imported;
  if (open) {
    const LineProposal& p = desk->proposals()[line];
    combo_tenant.append("", "(aucun)");
    for (const TenantIdentity& t : desk->tenants()) combo_tenant.append(t.code, t.code + " — " + t.company);
    combo_tenant.set_active_id(p.tenant_code);
    combo_invoice.append("", "Les plus anciennes d'abord");
    for (const InvoiceBalance& i : desk->open_invoices(p.tenant_code))
      combo_invoice.append(i.number, i.number + " — " + format_amount(i.open()) + " dus le " + i.due_date.french());
    combo_invoice.set_active_id(p.invoice_number);
  }
  combo_tenant.set_sensitive(open);
  // `open` must be tested first: without a selected line, `desk` may be null and `line` is still
  // 0.
  combo_invoice.set_sensitive(open && !desk->proposals()[line].tenant_code.empty());
  filling_choices = false;
}

// Copies the fields that a choice of tenant or invoice can alter. The row's index must already be
// set, and the tick is left to the caller.
void StatementImportWindow::show_line(const Gtk::TreeModel::Row& row) {
  const LineProposal& p = desk->proposals()[static_cast<std::size_t>(static_cast<int>(row[columns.index]))];
  row[columns.tenant] = p.tenant_code;
  row[columns.invoice] = p.invoice_number;
  row[columns.status] = match_status_label(p.status);
  row[columns.reason] = p.reason;
}

void StatementImportWindow::on_tenant_chosen() {
  Gtk::TreeModel::Row row;
  std::size_t line = 0;
  if (filling_choices || !selected_line(row, line)) return;
  const std::string code = combo_tenant.get_active_id();
  // Compared before `assign`, while the proposal still holds the former tenant. Choosing the same
  // tenant again then leaves the user's tick as it was.
  const bool changed = desk->proposals()[line].tenant_code != code;
  if (!desk->assign(line, code) || !changed) return;
  show_line(row);
  // Chosen by the user: to be recorded, unless no tenant is.
  row[columns.chosen] = !code.empty();
  // The invoices offered belong to the tenant, so the choices are rebuilt for the new one.
  on_credit_selected();
}

void StatementImportWindow::on_invoice_chosen() {
  Gtk::TreeModel::Row row;
  std::size_t line = 0;
  if (filling_choices || !selected_line(row, line)) return;
  // A refused choice leaves the row as it was, and an accepted one does not change the tick.
  if (desk->choose_invoice(line, combo_invoice.get_active_id())) show_line(row);
}

void StatementImportWindow::set_register(TenantRegister& shared, KeptAccountBook& accounts) {
  CustomerCustomer::set_register(shared);
  book = &accounts;
  // Proposals were made against the former register, so they are dropped and the lists emptied
  // with them.
  desk.reset();
  fill();
}

// Each opening starts afresh: earlier proposals and messages go, and the layout fields return to
// the columns kept for the account.
void StatementImportWindow::show_import() {
  desk.reset();
  fill();
  on_account_changed();
  label_message.set_text("");
  present();
}

void StatementImportWindow::on_choose() {
  // Built on demand and dropped after an answer; clicking again while it is open only brings the
  // same dialog forward.
  if (!chooser) {
    chooser = std::make_unique<Gtk::FileChooserDialog>(*this, "Choisir le relevé", Gtk::FILE_CHOOSER_ACTION_OPEN);
    chooser->add_button("Annuler", Gtk::RESPONSE_CANCEL);
    chooser->add_button("Ouvrir", Gtk::RESPONSE_ACCEPT);
    chooser->set_modal(true);
    auto statements = Gtk::FileFilter::create();
    statements->set_name("Relevés bancaires (XML, OFX, QFX, CSV)");
    for (const char* pattern : {"*.xml", "*.XML", "*.ofx", "*.OFX", "*.qfx", "*.QFX", "*.csv", "*.CSV", "*.txt"})
      statements->add_pattern(pattern);
    chooser->add_filter(statements);
    auto everything = Gtk::FileFilter::create();
    everything->set_name("Tous les fichiers");
    everything->add_pattern("*");
    chooser->add_filter(everything);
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
  // Replaces any earlier desk, so ticks and choices not yet confirmed are lost. Without an account
  // book, the desk works from the register alone.
  desk = book ? std::make_unique<StatementDesk>(*reg, *book) : std::make_unique<StatementDesk>(*reg);
  std::string error;
  const int account = combo_account.get_active_row_number() == 1 ? 2 : 1;
  if (!desk->load(entry_file.get_text(), account, chosen_layout(), error)) {
    // A refused file leaves no desk, so the lists are emptied and nothing remains to confirm, not
    // even the lines of the statement read before.
    desk.reset();
    fill();
    label_message.set_text("Relevé refusé : " + error);
    g_print("Relevé refusé : %s\n", error.c_str());
    return;
  }
  fill();
  label_message.set_text(std::to_string(desk->proposals().size()) + " lignes lues." +
                         (desk->notice().empty() ? std::string() : " Attention : " + desk->notice() + "."));
}

// Rebuilds both lists from the desk, or leaves them empty without one. The button starts disabled
// and is enabled by the first line not yet imported, whether credit or debit.
void StatementImportWindow::fill() {
  credits->clear();
  debits->clear();
  button_confirm.set_sensitive(false);
  on_credit_selected();
  if (!desk) return;
  const std::vector<LineProposal>& proposals = desk->proposals();
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    const LineProposal& p = proposals[i];
    auto row = *(p.line.credit ? credits : debits)->append();
    // Only lines the desk has matched start ticked; the others wait for the user.
    row[columns.chosen] = p.status == MatchStatus::matched;
    row[columns.date] = p.line.booking_date.french();
    row[columns.amount] = format_amount(p.line.amount);
    row[columns.label] = p.line.remittance;
    row[columns.index] = static_cast<int>(i);
    show_line(row);
    if (p.status != MatchStatus::already_imported) button_confirm.set_sensitive(true);
  }
}

void StatementImportWindow::on_confirm() {
  if (!desk) return;
  // One entry per proposal, in the desk's order. Debits have no tick, so their entries stay false.
  std::vector<bool> confirmed(desk->proposals().size(), false);
  for (const auto& row : credits->children()) confirmed[row[columns.index]] = row[columns.chosen];
  // Counted before `confirm`, from the statuses the user was looking at when confirming.
  int returned = 0;
  for (const LineProposal& p : desk->proposals()) returned += p.status == MatchStatus::debit_return ? 1 : 0;
  int recorded = 0;
  const RegisterResult result = desk->confirm(confirmed, recorded);
  // Returning before `fill` keeps the ticks and choices on screen, so the user can try again.
  if (!result.done()) {
    label_message.set_text("Rien n'a été enregistré : " + result.reason);
    g_print("Relevé non enregistré : %s\n", result.reason.c_str());
    return;
  }
  fill();
  // French takes the singular for 0 as for 1, hence the test for more than one.
  std::string told = std::to_string(recorded) + (recorded > 1 ? " paiements enregistrés." : " paiement enregistré.");
  if (returned > 0)
    told += " " + std::to_string(returned) +
            (returned > 1 ? " prélèvements rejetés : leurs factures sont de nouveau dues."
                          : " prélèvement rejeté : sa facture est de nouveau due.");
  label_message.set_text(told);
  g_print("Relevé importé : %d paiement(s)\n", recorded);
}
