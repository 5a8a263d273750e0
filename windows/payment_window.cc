/*
 * Records a payment received from a tenant and reverses one already recorded, both through one
 * PaymentDesk. show_payment empties the form and reload reads the register; fill_tenants then
 * lists the tenants the search matches, and fill_account follows with the chosen tenant's open
 * invoices and payments, ending in the allocation preview. The tenant chosen is kept as a code,
 * not as a row, so the lists can be rebuilt around it. While they are rebuilt, the flag filling
 * silences the signal handlers that the rebuilding sets off.
 */
#include "windows/payment_window.h"

#include "customer/tenant_search.h"
#include "shell/screen_fit.h"

#include <glibmm/main.h>

namespace {

// The underscore in `text` marks the Alt key that moves the focus to `field`. The label is
// managed, so the grid it is attached to deletes it.
Gtk::Label* field_label(const char* text, Gtk::Widget& field) {
  auto* label = Gtk::make_managed<Gtk::Label>(text, Gtk::ALIGN_START, Gtk::ALIGN_CENTER, true);
  label->set_mnemonic_widget(field);
  return label;
}

}  // namespace

// Builds the form once and leaves it hidden: only layout is shown here, and the window itself
// appears with present() in show_payment. The lists stay empty until the first reload.
PaymentWindow::PaymentWindow()
    : button_record("Enregistrer le paiement"),
      button_reverse("Annuler ce paiement"),
      button_close("Fermer") {
  set_title("Paiement reçu");
  hide_on_delete();
  tenant_store = Gtk::ListStore::create(columns);
  list_tenants.set_model(tenant_store);
  list_tenants.append_column("Société", columns.company);
  list_tenants.append_column("Code Comptable", columns.code);
  list_tenants.set_headers_visible(true);
  tenants_scroll.add(list_tenants);
  tenants_scroll.set_min_content_height(140);
  tenants_scroll.set_vexpand(true);
  entry_search.set_placeholder_text("Nom, adresse des locaux ou Code Comptable");

  // typed() reads both combos back as text, so the labels put here are what the desk receives.
  // Transfer and account 1 come first and are the defaults.
  for (PaymentMode mode : {PaymentMode::transfer, PaymentMode::direct_debit, PaymentMode::cheque,
                           PaymentMode::cash})
    combo_mode.append(payment_mode_label(mode));
  for (int account : {1, 2}) combo_account.append(payment_account_label(account));
  combo_mode.set_active(0);
  combo_account.set_active(0);
  label_allocation.set_line_wrap(true);
  label_allocation.set_xalign(0);
  label_message.set_line_wrap(true);
  label_message.set_xalign(0);

  fields.set_row_spacing(6);
  fields.set_column_spacing(8);
  int row = 0;
  // Label and field share a row, then the counter moves on, so the form follows the order of the
  // calls. _Locataire takes row 0 and the tenant list row 1 over both columns, which puts _Date on
  // row 2.
  auto add_field = [&](const char* label, Gtk::Widget& field) {
    fields.attach(*field_label(label, field), 0, row);
    field.set_hexpand(true);
    fields.attach(field, 1, row++);
  };
  add_field("_Locataire", entry_search);
  fields.attach(tenants_scroll, 0, row++, 2, 1);
  add_field("_Date", entry_date);
  add_field("_Montant", entry_amount);
  // The O, because _Montant already has the M. Each label of the window has its own letter: L, D,
  // M, O, C, R, F here and P, N, T in the reversal part.
  add_field("M_ode", combo_mode);
  add_field("_Compte", combo_account);
  add_field("_Référence", entry_reference);
  add_field("_Facture", combo_invoice);
  fields.attach(label_allocation, 0, row++, 2, 1);
  fields.attach(button_record, 1, row++);

  reversal_fields.set_row_spacing(6);
  reversal_fields.set_column_spacing(8);
  reversal_fields.attach(*field_label("_Paiement", combo_recorded), 0, 0);
  reversal_fields.attach(combo_recorded, 1, 0);
  combo_recorded.set_hexpand(true);
  reversal_fields.attach(*field_label("Date d'a_nnulation", entry_reversal_date), 0, 1);
  reversal_fields.attach(entry_reversal_date, 1, 1);
  reversal_fields.attach(*field_label("Mo_tif", entry_reversal_reason), 0, 2);
  reversal_fields.attach(entry_reversal_reason, 1, 2);
  reversal_fields.attach(button_reverse, 1, 3);

  buttons.pack_end(button_close, Gtk::PACK_SHRINK);
  layout.set_border_width(10);
  form.pack_start(fields, Gtk::PACK_EXPAND_WIDGET);
  form.pack_start(separator, Gtk::PACK_SHRINK);
  form.pack_start(reversal_fields, Gtk::PACK_SHRINK);
  form.pack_start(label_message, Gtk::PACK_SHRINK);
  // With no horizontal scrolling the form gets its full width; only its height scrolls.
  form_scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  form_scroll.add(form);
  fit_to_screen(form_scroll, 40, 120);
  layout.pack_start(form_scroll, Gtk::PACK_EXPAND_WIDGET);
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();

  entry_search.signal_search_changed().connect(sigc::mem_fun(*this, &PaymentWindow::fill_tenants));
  list_tenants.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &PaymentWindow::on_tenant_selected));
  for (Gtk::Entry* entry : {&entry_date, &entry_amount})
    entry->signal_changed().connect(sigc::mem_fun(*this, &PaymentWindow::update_preview));
  combo_invoice.signal_changed().connect(sigc::mem_fun(*this, &PaymentWindow::update_preview));
  button_record.signal_clicked().connect(sigc::mem_fun(*this, &PaymentWindow::on_record));
  button_reverse.signal_clicked().connect(sigc::mem_fun(*this, &PaymentWindow::on_reverse));
  button_close.signal_clicked().connect([this] { hide(); });
}

// The old connection is dropped first; otherwise handing the same register twice would run
// on_register_changed twice per change. Nothing is read here: show_payment does that.
void PaymentWindow::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  desk.set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(sigc::mem_fun(*this, &PaymentWindow::on_register_changed));
}

// Leaves the form untouched when no register can be reached. When the register is reached but
// cannot be read, the window still appears, with the message of reload in it.
void PaymentWindow::show_payment(const std::string& code) {
  if (!reachable_register("Paiement reçu")) return;
  // Cleared before reload, or fill_tenants would select the tenant of the last visit again.
  tenant_code.clear();
  entry_search.set_text("");
  entry_date.set_text(today().french());
  entry_amount.set_text("");
  entry_reference.set_text("");
  combo_mode.set_active(0);
  combo_account.set_active(0);
  entry_reversal_date.set_text(today().french());
  entry_reversal_reason.set_text("");
  label_message.set_text("");
  reload();
  // After reload, since choose_tenant looks for its row in the list just filled. The search was
  // emptied above so that an old one does not hide that row.
  if (!code.empty()) choose_tenant(code);
  present();
  entry_search.grab_focus();
}

// On failure the lists on screen keep what they showed, and false is returned.
bool PaymentWindow::reload() {
  const RegisterResult read = desk.reload();
  if (!read.done()) {
    tell("Le registre n'a pas pu être lu : " + read.reason + ".");
    report_failure("Le registre n'a pas pu être lu.", read, [this] { reload(); });
    return false;
  }
  fill_tenants();
  return true;
}

void PaymentWindow::fill_tenants() {
  const TenantSearch search(entry_search.get_text().raw());
  const std::string kept = tenant_code;
  // Clearing the store and selecting a row both fire the selection's signal. Without the flag,
  // on_tenant_selected would empty tenant_code as soon as the chosen row went.
  filling = true;
  tenant_store->clear();
  Gtk::TreeModel::iterator chosen;
  for (const PaymentDesk::Tenant& tenant : desk.tenants()) {
    if (!search.matches(tenant.search_text)) continue;
    Gtk::TreeModel::Row row = *tenant_store->append();
    row[columns.company] = tenant.identity.company;
    row[columns.code] = tenant.identity.code;
    if (!kept.empty() && tenant.identity.code == kept) chosen = row;
  }
  // When the search hides the chosen tenant no row is selected, but tenant_code still holds it and
  // its account stays shown below.
  if (chosen) list_tenants.get_selection()->select(chosen);
  filling = false;
  // Called directly, because the handler that normally does it was silenced.
  fill_account();
}

// Selecting the row fires on_tenant_selected, which sets tenant_code and fills the account. A code
// that is not in the list as filtered now leaves the choice as it was.
void PaymentWindow::choose_tenant(const std::string& code) {
  for (const auto& row : tenant_store->children())
    if (Glib::ustring(row[columns.code]).raw() == code) {
      list_tenants.get_selection()->select(row);
      return;
    }
}

void PaymentWindow::on_tenant_selected() {
  if (filling) return;
  const auto selected = list_tenants.get_selection()->get_selected();
  tenant_code = selected ? Glib::ustring((*selected)[columns.code]).raw() : std::string();
  fill_account();
}

// Row 0 is the fixed first choice, so row n stands for invoice_numbers[n - 1]: row 2 gives
// invoice_numbers[1]. Row 0 and no row at all (-1) both give an empty string.
std::string PaymentWindow::chosen_invoice() const {
  const int active = combo_invoice.get_active_row_number();
  if (active <= 0 || static_cast<std::size_t>(active) > invoice_numbers.size()) return std::string();
  return invoice_numbers[static_cast<std::size_t>(active - 1)];
}

void PaymentWindow::fill_account() {
  // Both choices are noted before the combos are emptied, by number and id rather than by row,
  // since rows shift when an invoice is settled or a payment is added.
  const std::string kept_invoice = chosen_invoice();
  const std::string kept_payment =
      combo_recorded.get_active_row_number() >= 0 &&
              static_cast<std::size_t>(combo_recorded.get_active_row_number()) < recorded_ids.size()
          ? recorded_ids[static_cast<std::size_t>(combo_recorded.get_active_row_number())]
          : std::string();
  filling = true;
  combo_invoice.remove_all();
  invoice_numbers.clear();
  combo_invoice.append("Les plus anciennes d'abord");
  combo_invoice.set_active(0);
  combo_recorded.remove_all();
  recorded_ids.clear();
  if (!tenant_code.empty()) {
    for (const InvoiceBalance& open : desk.open_invoices(tenant_code)) {
      invoice_numbers.push_back(open.number);
      combo_invoice.append(open.number + " — échéance du " + open.due_date.french() + " — reste " +
                           format_amount(open.open()));
      // The size just after push_back is the combo's row: the first invoice makes it 1, right
      // below the fixed choice. If the kept invoice is no longer open, row 0 stays active.
      if (open.number == kept_invoice) combo_invoice.set_active(static_cast<int>(invoice_numbers.size()));
    }
    for (const PaymentDesk::RecordedPayment& one : desk.payments_of(tenant_code)) {
      recorded_ids.push_back(one.payment.id);
      combo_recorded.append("n° " + one.payment.id + " du " + one.payment.date.french() + ", " +
                            payment_mode_label(one.payment.mode) + ", " + format_amount(one.payment.amount) +
                            (one.reversed ? " (annulé)" : ""));
      // There is no fixed first row here, so the first payment makes the size 1 and its row 0.
      // Without a match no row is active.
      if (one.payment.id == kept_payment) combo_recorded.set_active(static_cast<int>(recorded_ids.size()) - 1);
    }
  }
  filling = false;
  button_reverse.set_sensitive(!recorded_ids.empty());
  // The changes to combo_invoice above were ignored while filling was set, so the preview is
  // brought up to date once, here.
  update_preview();
}

// Dates and amounts go as the text typed; nothing is parsed or checked here, and the desk answers
// with a refusal when it does not accept them.
PaymentInput PaymentWindow::typed() const {
  PaymentInput input;
  input.tenant_code = tenant_code;
  input.date = entry_date.get_text();
  input.amount = entry_amount.get_text();
  input.mode = combo_mode.get_active_text();
  input.account = combo_account.get_active_text();
  input.reference = entry_reference.get_text();
  input.chosen_invoice = chosen_invoice();
  return input;
}

void PaymentWindow::update_preview() {
  if (filling) return;
  if (tenant_code.empty()) {
    label_allocation.set_text("Choisissez le locataire qui a payé.");
    return;
  }
  if (entry_amount.get_text().empty()) {
    label_allocation.set_text("Tapez le montant reçu : la répartition s'affiche ici avant l'enregistrement.");
    return;
  }
  // Gets the same typed() input that on_record sends, so preview and recording start from the same
  // fields.
  const PaymentDesk::Preview preview = desk.preview(typed());
  label_allocation.set_text(preview.refusal ? preview.refusal->message
                                            : "Répartition : " + preview.allocation.summary);
}

// Turns the field name of a desk refusal into the widget to focus. "Date" means the payment's
// date, so on_reverse handles that name itself. An unlisted name gives null, and tell then leaves
// the focus where it is.
Gtk::Widget* PaymentWindow::field_named(const std::string& field) {
  if (field == "Locataire") return &entry_search;
  if (field == "Date") return &entry_date;
  if (field == "Montant") return &entry_amount;
  if (field == "Mode") return &combo_mode;
  if (field == "Compte") return &combo_account;
  if (field == "Paiement") return &combo_recorded;
  if (field == "Motif") return &entry_reversal_reason;
  return nullptr;
}

void PaymentWindow::tell(const std::string& text, Gtk::Widget* field) {
  label_message.set_text(text);
  if (field) field->grab_focus();
}

void PaymentWindow::on_record() {
  if (!reachable_register("Enregistrer le paiement")) return;
  const PaymentDesk::Outcome outcome = desk.record(typed());
  if (outcome.refusal) {
    tell("Le paiement n'a pas été enregistré. " + outcome.refusal->message, field_named(outcome.refusal->field));
    return;
  }
  if (!outcome.result.done()) {
    tell("Le paiement n'a pas été enregistré : " + outcome.result.reason + ".");
    // The lambda starts again from on_record, so it takes the fields as they are when it runs.
    report_failure("Le paiement n'a pas été enregistré.", outcome.result, [this] { on_record(); });
    return;
  }
  const Payment& paid = outcome.recorded;
  g_print("Paiement n° %s enregistré : %s, %s\n", paid.id.c_str(), paid.tenant_code.c_str(),
          format_amount(paid.amount).c_str());
  // Copied now, because emptying the amount just below makes update_preview replace this text with
  // its prompt.
  const std::string allocated = label_allocation.get_text();
  entry_amount.set_text("");
  entry_reference.set_text("");
  reload();
  // Told after reload, which may write to the same label when it fails; the outcome of the payment
  // is what stays.
  tell("Paiement n° " + paid.id + " enregistré. " + allocated);
}

void PaymentWindow::on_reverse() {
  if (!reachable_register("Annuler ce paiement")) return;
  const int active = combo_recorded.get_active_row_number();
  // With no active row (-1) the id is empty; the desk is still asked, and a refusal is told like
  // the others.
  const std::string id = active >= 0 && static_cast<std::size_t>(active) < recorded_ids.size()
                             ? recorded_ids[static_cast<std::size_t>(active)]
                             : std::string();
  const PaymentDesk::Outcome outcome =
      desk.reverse(tenant_code, id, entry_reversal_date.get_text(), entry_reversal_reason.get_text());
  if (outcome.refusal) {
    // The desk names the reversal date "Date" too, which field_named would take for the date of
    // the payment form.
    tell("Le paiement n'a pas été annulé. " + outcome.refusal->message,
         outcome.refusal->field == "Date" ? &entry_reversal_date : field_named(outcome.refusal->field));
    return;
  }
  if (!outcome.result.done()) {
    tell("Le paiement n'a pas été annulé : " + outcome.result.reason + ".");
    report_failure("Le paiement n'a pas été annulé.", outcome.result, [this] { on_reverse(); });
    return;
  }
  g_print("Paiement n° %s annulé\n", id.c_str());
  // Only the reason is emptied; the reversal date stays for a further one.
  entry_reversal_reason.set_text("");
  // fill_account finds the same id again and keeps this payment selected.
  reload();
  tell("Paiement n° " + id + " annulé : ce qu'il réglait est de nouveau dû.");
}

// A hidden window ignores changes, since show_payment reads the register again before showing it.
// A change that touches neither accounts nor journal, is not marked as everything and names no key
// is ignored too.
void PaymentWindow::on_register_changed(const RegisterChange& change) {
  if (!get_visible()) return;
  if (!change.accounts && !change.journal && !change.everything && change.keys.empty()) return;
  // A reload already waiting will read this change as well, so a burst of changes costs one
  // reload.
  if (pending_reload.connected()) return;
  // Once the action that wrote is over; the typed fields stay as they are.
  pending_reload = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        reload();
        // Runs once: returning false disconnects the idle handler, which lets the next change
        // queue another reload.
        return false;
      },
      *this));
}
