/*
 * Lets the user issue a credit note on one invoice, then save the issued page as a PDF. Each way
 * of opening the window goes through show_for_invoice, which stores the invoice number, empties
 * the form and calls refresh. refresh reads `subject` from the register, and update_sensitivity
 * derives from `subject` and `issued` which controls are usable. issue() hands the form to
 * issue_credit_note_on and keeps the resulting page in `issued`, which closes the form and opens
 * the PDF button. set_register has to come first: without a register nothing is read, issued or
 * saved.
 */
#include "windows/credit_note_window.h"

#include "windows/pdf_destination.h"

#include "billing/display_text.h"
#include "invoices/invoice_pdf.h"
#include "shell/save_destination.h"
#include "shell/window_keys.h"

#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/grid.h>

namespace {

Glib::ustring shown(const std::string& text) { return displayable(text); }

}  // namespace

CreditNoteWindow::CreditNoteWindow()
    : radio_full("Avoir total"),
      radio_amount("Montant TTC :"),
      button_issue("Émettre l'avoir"),
      button_save_pdf("Enregistrer en PDF…"),
      button_close("Fermer"),
      problem_dialog(*this) {
  set_title("Avoir");
  set_border_width(12);
  set_default_size(520, -1);
  hide_on_escape(*this);
  radio_amount.join_group(radio_full);
  radio_full.set_active(true);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  for (Gtk::Label* label : {&label_invoice, &label_holds, &label_notice}) {
    label->set_halign(Gtk::ALIGN_START);
    label->set_xalign(0);
    label->set_line_wrap(true);
  }
  auto* chosen = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* invoice = Gtk::make_managed<Gtk::Label>("Facture");
  invoice->set_mnemonic_widget(combo_invoice);
  chosen->pack_start(*invoice, false, false, 0);
  chosen->pack_start(combo_invoice, true, true, 0);
  box->pack_start(*chosen, false, false, 0);
  box->pack_start(label_invoice, false, false, 0);
  box->pack_start(label_holds, false, false, 0);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(6);
  grid->set_column_spacing(8);
  grid->attach(radio_full, 0, 0, 2, 1);
  grid->attach(radio_amount, 0, 1, 1, 1);
  grid->attach(entry_amount, 1, 1, 1, 1);
  auto* reason = Gtk::make_managed<Gtk::Label>("Motif");
  reason->set_halign(Gtk::ALIGN_START);
  reason->set_mnemonic_widget(entry_reason);
  grid->attach(*reason, 0, 2, 1, 1);
  entry_reason.set_hexpand(true);
  grid->attach(entry_reason, 1, 2, 1, 1);
  box->pack_start(*grid, false, false, 0);
  box->pack_start(label_notice, false, false, 0);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  buttons->set_halign(Gtk::ALIGN_END);
  for (Gtk::Button* button : {&button_issue, &button_save_pdf, &button_close})
    buttons->pack_start(*button, false, false, 0);
  box->pack_end(*buttons, false, false, 0);
  add(*box);
  // The box's content is shown, not the window: that waits for present() in show_for_invoice.
  box->show_all();

  combo_invoice.signal_changed().connect(sigc::mem_fun(*this, &CreditNoteWindow::on_invoice_chosen));
  // One connection covers both choices: the buttons share a group, so choosing the amount also
  // switches radio_full off and emits its toggled signal.
  radio_full.signal_toggled().connect(sigc::mem_fun(*this, &CreditNoteWindow::update_sensitivity));
  button_issue.signal_clicked().connect([this] { issue(); });
  button_save_pdf.signal_clicked().connect(sigc::mem_fun(*this, &CreditNoteWindow::on_save_pdf_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
  update_sensitivity();
}

// The register is not owned here and may go on emitting, so its link to this window is cut before
// the members go.
CreditNoteWindow::~CreditNoteWindow() { register_changed.disconnect(); }

// Keeps the register's address, so it must outlive its use here. Called again, it drops the former
// connection first, so that one change is not handled twice.
void CreditNoteWindow::set_register(TenantRegister& shared) {
  tenant_register = &shared;
  register_changed.disconnect();
  register_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &CreditNoteWindow::on_register_changed));
}

// A hidden window can skip the change because opening it reads the invoice again. refresh leaves
// the typed amount, the reason, the notice and `issued` alone, so a change made elsewhere does not
// cost the user the form.
void CreditNoteWindow::on_register_changed(const RegisterChange& change) {
  // Another desk's credit note on the same invoice lowers what it holds.
  if (change.journal && get_visible()) refresh();
}

void CreditNoteWindow::show_for_invoice(const std::string& number) {
  // The flag is already set when show_for_tenant calls, and its freshly filled list is then left
  // as it is. Otherwise it is set here, so that on_invoice_chosen ignores the selections made by
  // code instead of calling back into this method.
  if (!filling_invoices) {
    // Opened on one invoice: "Facture" names it alone.
    filling_invoices = true;
    // An id already listed is only selected and the list stays, as happens when the user picks
    // another invoice in it. An unknown number replaces the list, and an empty one leaves it
    // empty.
    if (!combo_invoice.set_active_id(number)) {
      combo_invoice.remove_all();
      if (!number.empty()) {
        combo_invoice.append(number, "n° " + number);
        combo_invoice.set_active_id(number);
      }
    }
    filling_invoices = false;
  }
  invoice_number = number;
  // Dropped before refresh, as update_sensitivity keeps the form closed while an issued page is
  // held.
  issued.reset();
  radio_full.set_active(true);
  entry_amount.set_text("");
  entry_reason.set_text("");
  label_notice.set_text("");
  refresh();
  present();
}

void CreditNoteWindow::show_for_tenant(const std::string& code) {
  std::vector<std::string> numbers;
  if (tenant_register) {
    std::vector<JournalEntry> journal;
    if (tenant_register->read_whole_journal(journal).done()) numbers = invoices_of_account(journal, code);
  }
  filling_invoices = true;
  combo_invoice.remove_all();
  for (const std::string& number : numbers) combo_invoice.append(number, "n° " + number);
  if (!numbers.empty()) combo_invoice.set_active_id(numbers.front());
  // Called with filling_invoices still set, so that the account's list survives and its first
  // number is the one shown.
  show_for_invoice(numbers.empty() ? std::string() : numbers.front());
  filling_invoices = false;
  // Written after show_for_invoice, because refresh puts its own text in label_holds.
  if (numbers.empty()) {
    label_holds.set_text(shown("Ce locataire n'a aucune facture émise."));
  }
}

// Picking another invoice starts a new form through show_for_invoice. An empty id, as when the
// list has just been cleared, opens nothing.
void CreditNoteWindow::on_invoice_chosen() {
  if (filling_invoices || combo_invoice.get_active_id().empty()) return;
  show_for_invoice(combo_invoice.get_active_id());
}

void CreditNoteWindow::refresh() {
  // Emptied before the read: if the read fails, update_sensitivity finds no subject and closes the
  // form, rather than leaving it open on old figures.
  subject.reset();
  if (!tenant_register) return;
  const RegisterResult read = read_credit_note_subject(*tenant_register, invoice_number, subject);
  if (!read.done()) {
    label_invoice.set_text(shown("Facture n° " + invoice_number));
    label_holds.set_text(shown("La facture ne peut être lue : " + read.reason + "."));
  } else {
    const JournalEntry& entry = subject->entry;
    label_invoice.set_text(shown("Facture n° " + entry.number + " — " + entry.company_name + ", " +
                                 entry.period_text + " : " + format_amount(entry.with_tax_cents) +
                                 " TTC"));
    std::string holds = "Elle porte encore " + format_amount(subject->holds) + " TTC";
    if (!subject->notes.empty()) {
      holds += " (avoirs déjà émis :";
      // Credit notes carry negative amounts, so the sign is turned for display: -12000 cents is
      // formatted from 12000. Each note ends with a comma, and the last comma is then overwritten
      // by the closing parenthesis.
      for (const JournalEntry& note : subject->notes)
        holds += " n° " + note.number + " de " + format_amount(-note.with_tax_cents) + ",";
      holds.back() = ')';
    }
    label_holds.set_text(shown(holds + "."));
  }
  update_sensitivity();
}

void CreditNoteWindow::update_sensitivity() {
  // The form is open only while the invoice was read, still holds something and no note was issued
  // since it was shown. An invoice of 120000 cents already credited for 120000 holds 0, and its
  // form stays closed.
  const bool open = subject && subject->holds > 0 && !issued;
  button_issue.set_sensitive(open);
  radio_full.set_sensitive(open);
  radio_amount.set_sensitive(open);
  entry_amount.set_sensitive(open && radio_amount.get_active());
  entry_reason.set_sensitive(open);
  button_save_pdf.set_sensitive(issued.has_value());
}

// Returns true only when the note was issued. Once `issued` is set, a further call does nothing,
// so a second note on the same invoice needs the window opened anew.
bool CreditNoteWindow::issue() {
  if (!tenant_register || !subject || issued) return false;
  const CreditNoteIssue made =
      issue_credit_note_on(*tenant_register, invoice_number, radio_full.get_active(), entry_amount.get_text(),
                           entry_reason.get_text(), today());
  // A refusal concerns what was typed, and the focus goes to the field at fault: the reason for
  // "Motif", the amount for any other. A result that is not done, below, is the register's failure
  // and may offer a retry, which reads the form and the day again.
  if (made.refusal) {
    problem_dialog.report("L'avoir n'a pas été émis.", made.refusal->message);
    (made.refusal->field == "Motif" ? entry_reason : entry_amount).grab_focus();
    return false;
  }
  if (!made.result.done()) {
    problem_dialog.report("L'avoir n'a pas été émis.", made.result.reason + ". Aucun numéro n'a été pris.",
                          made.result.can_retry() ? std::function<void()>([this] { issue(); }) : nullptr);
    return false;
  }
  // Set before refresh, whose update_sensitivity then closes the form and enables the PDF button,
  // while its read brings the amount still held up to date.
  issued = made.page;
  refresh();
  label_notice.set_text(shown("Avoir n° " + made.issued.number + " sur la facture n° " + invoice_number +
                              " émis : " + format_amount(-made.issued.with_tax_cents) + " TTC."));
  g_print("Avoir émis : %s sur la facture %s (%s)\n", made.issued.number.c_str(), invoice_number.c_str(),
          format_amount_plain(made.issued.with_tax_cents).c_str());
  return true;
}

void CreditNoteWindow::on_save_pdf_clicked() {
  if (!issued) return;
  ask_pdf_destination(*this, file_dialog, "Enregistrer l'avoir en PDF",
                      credit_note_pdf_name(issued->number.value_or("")), last_folder, problem_dialog,
                      [this](const std::string& path) { save_pdf(path); });
}

bool CreditNoteWindow::save_pdf(const std::string& chosen) {
  if (!issued || !tenant_register) return false;
  // The destination is judged from the chosen path, the extension and the register's own file, and
  // a refusal is reported before anything is written. From here on to.path() is used, not
  // `chosen`.
  const SaveDestination to(chosen, ".pdf", tenant_register->register_file());
  if (to.refusal()) {
    problem_dialog.report("Le PDF n'a pas été enregistré.", *to.refusal());
    return false;
  }
  std::string error;
  // A failed write leaves `issued` untouched, so the same page can be saved again without issuing
  // another note.
  if (!write_invoices_pdf(to.path(), {*issued}, error)) {
    problem_dialog.report("Le PDF n'a pas été enregistré.",
                          error + ".\n\nL'avoir reste émis ; enregistrez-le à nouveau.");
    return false;
  }
  label_notice.set_text(shown("Avoir n° " + issued->number.value_or("") + " enregistré dans « " +
                              Glib::path_get_basename(to.path()) + " »."));
  g_print("PDF enregistré : %s (avoir %s)\n", to.path().c_str(), issued->number.value_or("").c_str());
  return true;
}
