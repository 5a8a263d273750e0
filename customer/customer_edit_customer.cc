/*
 * Runs the window that changes an existing tenant: it fills the shared form from a register row,
 * writes the edits back on that row and watches for changes made elsewhere. Opening a tenant takes
 * a snapshot of the form, and a save hands the register both that snapshot and the new input. The
 * row identity and billing details read at opening go with each save and are compared again when
 * the register signals a change. Saving, reloading and attaching old invoices leave their outcome
 * in last_save, in a dialog or in the warning bar.
 */
#include "customer/customer_edit_customer.h"

#include "register/tenant_details_write.h"
#include "invoices/invoice_rule.h"
#include "invoices/uncoded_invoices.h"

#include <gtkmm/box.h>

#include <algorithm>

CustomerEditCustomer::CustomerEditCustomer() : button_save("Enregistrer les modifications") {
  set_title("Modification d'un Locataire");
  bar_stale.set_message_type(Gtk::MESSAGE_WARNING);
  label_stale.set_line_wrap(true);
  dynamic_cast<Gtk::Container&>(*bar_stale.get_content_area()).add(label_stale);
  button_reload = bar_stale.add_button("_Recharger", Gtk::RESPONSE_ACCEPT);
  bar_stale.signal_response().connect([this](int) { on_reload(); });
  // Keeps show_all() in show_edit_customer from revealing the bar; on_register_changed alone
  // brings it up.
  bar_stale.set_no_show_all(true);
  box_form.pack_start(bar_stale, false, false, 0);
  // The base constructor has already packed the notebook, so the bar must be moved to position 0
  // to stand above the tabs.
  box_form.reorder_child(bar_stale, 0);
  label_code_history.set_line_wrap(true);
  label_code_history.set_no_show_all(true);
  box_form.pack_start(label_code_history, false, false, 0);
  entry_accounting_coding.signal_changed().connect(
      sigc::mem_fun(*this, &CustomerEditCustomer::show_code_history));
  box_form.pack_start(button_save, false, false, 0);
  button_save.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerEditCustomer::on_button_save_clicked));
  save_on_enter_in_last_input(button_save);
  // The click handler runs before clicked() returns, so last_save then holds the result of this
  // very attempt.
  save_form = [this] {
    button_save.clicked();
    return last_save.done();
  };
  unsaved_question = [this] {
    return "Enregistrer les modifications de « " + shortened(displayable(filled.CompanyName)) +
           " » ?";
  };
  add(box_form);
}

void CustomerEditCustomer::set_register(TenantRegister& shared) {
  CustomerGuiCustomer::set_register(shared);
  // Dropping the earlier connection keeps a second call from making each change run the handler
  // twice.
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &CustomerEditCustomer::on_register_changed));
}

// Order matters here: the widgets and the billing details are filled first, then remember_filled()
// takes the snapshot, and only then can the code note be worked out. Setting the code's text
// already triggers show_code_history() against the previous tenant's snapshot, so the later call
// is what makes the note right.
void CustomerEditCustomer::show_edit_customer(const CustomerDataCustomer& c,
                                              std::optional<RowIdentity> row) {
  g_print("Nom société : %s\n", text_or_null(c.CompanyName));
  for (const FormInput& input : form_inputs()) {
    if (input.member == &CustomerDataCustomer::CadastralPlan)
      g_print("adresse bien louée : %s\n", text_or_null(c.RentedPropertyAddress));
    const Text& value = c.*input.member;
    if (input.entry) {
      // An absent value opens empty, never with the previous tenant's text.
      input.entry->set_text(displayable(value));
    } else {
      // Position -1 leaves the list without a choice, which read_form() turns back into an absent
      // value.
      input.combo->set_active(value ? input.position_of(value->c_str()) : -1);
    }
  }
  shown_row = std::move(row);
  // Emptied before the read, so that a failed read shows a blank "Facturation" page instead of the
  // last tenant's.
  shown_details.reset();
  if (tenant_register) {
    const RegisterResult read =
        tenant_register->read_details(c.AccountingCoding.value_or(""), shown_details);
    if (!read.done()) g_print("Erreur %s\n", read.reason.c_str());
  }
  show_details(shown_details);
  remember_filled();
  show_code_history();
  bar_stale.hide();
  show_all();
  focus_first_input();
  present();
}

// Returns 0 once the register has accepted the write and -1 otherwise. After a success the
// snapshots move forward to what was saved, so the form counts as unchanged and the next save
// starts from the new values.
int CustomerEditCustomer::update_customer(const CustomerDataCustomer& c) {
  if (!shown_row) {
    last_save = RegisterResult::with(RegisterOutcome::failed,
                                     "aucune ligne du registre n'est associée à ce formulaire");
    g_print("Erreur %s\n", "aucune ligne du registre n'est associee a ce formulaire");
    return -1;
  }
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return -1;
  // The page "Facturation" as it is now, as the register keeps it.
  TenantDetails details;
  read_details(details);
  // The details are read afresh from the widgets here, so they need normalising again even when
  // the button's handler has already checked them.
  if (const std::optional<std::string> problem = normalise_details(details)) {
    last_save = RegisterResult::with(RegisterOutcome::refused, *problem);
    return -1;
  }
  last_save = shared->update_tenant_and_details(*shown_row, filled, c, shown_details, details);
  if (!last_save.done()) return -1;
  CustomerDataCustomer before;
  // The old values are set aside before the snapshot is overwritten, because offer_attaching()
  // compares the code before and after.
  CustomerDataCustomer::copy(filled, before);
  CustomerDataCustomer::copy(c, filled);
  // Version 0 stands for no stored details, as it does in on_register_changed.
  shown_details = details.version ? std::optional<TenantDetails>(details) : std::nullopt;
  // The form takes the normalised values, then the snapshot is read back from the widgets;
  // otherwise a value rewritten by normalising would look like an unsaved change.
  show_details(shown_details);
  read_details(filled_details);
  show_code_history();
  offer_attaching(before, c);
  return 0;
}

// Asks only when a code appears where there was none: from empty to "C12" it may ask, from "C12"
// to "C13" it does not. It also stays silent when the tenant was declined before or when no
// uncoded invoice is found.
void CustomerEditCustomer::offer_attaching(const CustomerDataCustomer& before,
                                           const CustomerDataCustomer& saved) {
  const std::string code = account_key(saved);
  if (!account_key(before).empty() || code.empty() || !shown_row || !tenant_register) return;
  if (attach_declined.count(shown_row->key)) return;
  std::vector<JournalEntry> journal;
  const RegisterResult read = tenant_register->read_whole_journal(journal);
  if (!read.done()) {
    g_print("Erreur %s\n", read.reason.c_str());
    return;
  }
  // Known by the name and address the invoices printed, as they were shown.
  std::vector<JournalEntry> found = uncoded_invoices(journal, before);
  if (found.empty()) return;
  // present() returns before the user answers, so what the question is about waits in members
  // until on_attach_answer.
  attach_entries = std::move(found);
  attach_code = code;
  attach_key = shown_row->key;
  if (!attach_dialog) {
    attach_dialog = std::make_unique<Gtk::MessageDialog>(*this, "", false, Gtk::MESSAGE_QUESTION,
                                                         Gtk::BUTTONS_NONE, true);
    attach_dialog->add_button("_Non", Gtk::RESPONSE_NO);
    attach_dialog->add_button("_Oui", Gtk::RESPONSE_YES);
    attach_dialog->set_default_response(Gtk::RESPONSE_YES);
    attach_dialog->signal_response().connect(
        sigc::mem_fun(*this, &CustomerEditCustomer::on_attach_answer));
    // Returning true stops the default closing, which would destroy the dialog; it is built once
    // and reused.
    attach_dialog->signal_delete_event().connect([](GdkEventAny*) { return true; });
  }
  attach_dialog->set_message(attach_question(code));
  attach_dialog->set_secondary_text(attach_details(attach_entries));
  attach_dialog->present();
}

Gtk::MessageDialog* CustomerEditCustomer::attach_question_shown() {
  return attach_dialog && attach_dialog->get_visible() ? attach_dialog.get() : nullptr;
}

void CustomerEditCustomer::on_attach_answer(int answer) {
  attach_dialog->hide();
  // Moved out so that nothing stays pending once the question is answered. The key and code are
  // those of the moment of asking, whatever tenant the form shows by now.
  std::vector<JournalEntry> entries = std::move(attach_entries);
  attach_entries.clear();
  if (answer != Gtk::RESPONSE_YES) {
    // Closed or declined alike: asked once.
    attach_declined.insert(attach_key);
    return;
  }
  attach(entries, attach_code);
}

void CustomerEditCustomer::attach(const std::vector<JournalEntry>& entries, const std::string& code) {
  if (!tenant_register) return;
  const RegisterResult attached = tenant_register->attach_invoices(entries, code);
  if (attached.done()) {
    g_print("Factures rattachees au code %s : %zu\n", code.c_str(), entries.size());
    return;
  }
  // The retry runs later, when the arguments may be gone, so it holds its own copies of them.
  report_failure("Les factures n'ont pas été rattachées.", attached,
                 [this, entries, code] { attach(entries, code); });
}

void CustomerEditCustomer::show_code_history() {
  CustomerDataCustomer typed;
  typed.AccountingCoding = entry_accounting_coding.get_text();
  const auto note = code_change_note(filled, typed);
  label_code_history.set_text(note.value_or(""));
  label_code_history.set_visible(note.has_value());
}

// Checks the name, then the tenant's inputs, then the billing details, and stops at the first
// refusal. Each refusal is put in last_save, so that save_form reports a failure instead of an
// earlier success.
void CustomerEditCustomer::on_button_save_clicked() {
  // What was last saved stays so until this input is.
  CustomerDataCustomer typed;
  read_form(typed);
  if (refuse_blank_name(typed)) {
    last_save = RegisterResult::with(RegisterOutcome::refused, "le nom de la société est vide");
    g_print("Probleme dans l'enregistrement des modifications\n");
    return;
  }
  if (refuse_unreadable_input(typed, "Les modifications n'ont pas été enregistrées.")) {
    last_save = RegisterResult::with(RegisterOutcome::refused, "une saisie est illisible");
    g_print("Probleme dans l'enregistrement des modifications\n");
    return;
  }
  TenantDetails typed_details;
  read_details(typed_details);
  if (refuse_unusable_details(typed_details, "Les modifications n'ont pas été enregistrées.")) {
    last_save = RegisterResult::with(RegisterOutcome::refused, "une saisie est illisible");
    g_print("Probleme dans l'enregistrement des modifications\n");
    return;
  }
  CustomerDataCustomer::copy(typed, data_customer);
  CustomerDataCustomer copy;
  CustomerDataCustomer::copy(data_customer, copy);
  if (update_customer(copy) == 0) {
    g_print("Enregistrement Modification\n");
    // An unreadable indexation clause does not block the save; the user is told afterwards.
    tell_unreadable_clause(typed);
    return;
  }
  g_print("Probleme dans l'enregistrement des modifications\n");
  // rfind from position 0 is a prefix test: only a reason that begins with the code's name sends
  // the user to that field.
  if (last_save.outcome == RegisterOutcome::refused &&
      last_save.reason.rfind("« Code Comptable »", 0) == 0) {
    point_at_code();
    store_failure_dialog.report("Les modifications n'ont pas été enregistrées.",
                                last_save.reason + ". Rien n'a été enregistré, et le formulaire "
                                                   "garde ce que vous avez saisi.");
    return;
  }
  // Other failures offer a retry, which clicks the button again and so rereads and rechecks the
  // form. A conflict offers none.
  if (last_save.outcome != RegisterOutcome::conflict) {
    report_failure("Les modifications n'ont pas été enregistrées.", last_save,
                   [this] { button_save.clicked(); });
    return;
  }
  // What the user typed stays in the form; the grid shows the register as
  // it now is, so the tenant can be opened again from there.
  store_failure_dialog.report(
      "Les modifications n'ont pas été enregistrées.",
      "Ce locataire a été modifié ou supprimé ailleurs (dans une autre fenêtre de Velmora ou "
      "par un autre programme) depuis que vous l'avez ouvert. Rien n'a été écrit. La grille "
      "montre maintenant le registre tel qu'il est : rouvrez le locataire pour le modifier.");
}

void CustomerEditCustomer::on_register_changed(const RegisterChange& change) {
  if (!shown_row || !get_visible() || !tenant_register) return;
  const bool ours = change.everything || std::find(change.keys.begin(), change.keys.end(),
                                                   shown_row->key) != change.keys.end();
  if (!ours) return;
  std::optional<TenantRow> now;
  if (!tenant_register->read_tenant(shown_row->key, now).done()) return;
  // The billing details are kept apart from the row: saved elsewhere, they
  // make the form as stale as the row would.
  bool details_changed = false;
  if (now && now->identity == *shown_row) {
    std::optional<TenantDetails> details;
    // Missing details count as version 0: a form opened without any becomes stale when another
    // window saves them with version 1.
    if (tenant_register->read_details(filled.AccountingCoding.value_or(""), details).done())
      details_changed = (details ? details->version : 0) != (shown_details ? shown_details->version : 0);
    if (!details_changed) {
      bar_stale.hide();
      return;
    }
  }
  label_stale.set_text(now ? "Ce locataire a été modifié ailleurs."
                           : "Ce locataire a été supprimé ailleurs.");
  // A deleted tenant has nothing to reload, so the button goes.
  button_reload->set_visible(static_cast<bool>(now));
  // show_all() does not descend into the bar, so its label has to be shown by hand.
  label_stale.show();
  bar_stale.show();
}

void CustomerEditCustomer::on_reload() {
  // Reloading drops what was typed.
  settle_changes([this] { reload(); });
}

// Looks the row up by key alone, so a newer state of it is found; showing it renews the identity
// and the snapshot and hides the bar. When the row is gone, the form stays as it is.
void CustomerEditCustomer::reload() {
  if (!shown_row || !tenant_register) return;
  std::optional<TenantRow> now;
  const RegisterResult read = tenant_register->read_tenant(shown_row->key, now);
  if (!read.done()) {
    report_failure("Le locataire n'a pas pu être relu.", read, [this] { reload(); });
    return;
  }
  if (now) show_edit_customer(now->record, now->identity);
}
