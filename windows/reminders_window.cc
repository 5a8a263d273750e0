/*
 * Lists the overdue invoices still owed, lets the user tick some, writes their letters into a
 * single PDF and then notes the sending in the register. reload() reads the register into lines,
 * fill() draws the rows from them, and chosen_numbers holds the choice by invoice number, so that
 * it outlives each redrawing. write_letters() prepares the letters, then hands the pages to
 * job_row; the callback run at the end calls note_sent(), which queues a fresh reload(). Changes
 * in the register given to set_register() lead back to reload() through a single idle callback.
 */
#include "windows/reminders_window.h"

#include "windows/pdf_destination.h"

#include "billing/display_text.h"
#include "invoices/month_invoices.h"
#include "payments/reminder_letter.h"
#include "payments/reminder_list.h"
#include "shell/save_destination.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace {

// Heads the failures met before the file is whole. note_sent() words its own failure differently,
// because by then the PDF exists.
const char* const kNotWritten = "Les lettres de relance n'ont pas été enregistrées.";

// Only 1 takes the singular: 1 gives "1 lettre", 3 gives "3 lettres".
std::string letters_count(std::size_t n) {
  return n == 1 ? std::string("1 lettre") : std::to_string(n) + " lettres";
}

}  // namespace

// ListStore::create() takes its column types from this record, so each column has to be added here
// before the store is made. A column left out could not be read or written in a row.
RemindersWindow::Columns::Columns() {
  add(chosen);
  add(offered);
  add(company);
  add(code);
  add(number);
  add(due);
  add(amount);
  add(open);
  add(days);
  add(sent);
  add(step);
}

// Builds the widgets and their connections without reading the register; rows first appear when
// show_for_tenant() calls reload(). The `true` given to each button makes the underscore in its
// label mark the keyboard mnemonic.
RemindersWindow::RemindersWindow()
    : today(local_today),
      button_all_tenants("_Tous les locataires", true),
      button_letters("_Lettres de relance…", true),
      button_close("_Fermer", true) {
  set_title("Relances");
  fit_default_size(*this, 1100, 560);
  hide_on_delete();
  hide_on_escape(*this);
  last_folder = Glib::get_current_dir();

  store = Gtk::ListStore::create(columns);
  view_reminders.set_model(store);
  auto* toggle = Gtk::make_managed<Gtk::CellRendererToggle>();
  // append_column() returns the number of columns after the addition, so the new one sits at that
  // number less one: a return of 1 means index 0.
  const int chosen_at = view_reminders.append_column("Choisir", *toggle) - 1;
  if (Gtk::TreeViewColumn* column = view_reminders.get_column(chosen_at)) {
    column->add_attribute(toggle->property_active(), columns.chosen);
    // Binding activatable to `offered` makes the box inert on the row of an invoice already
    // reminded today, the same rule set_chosen() applies.
    column->add_attribute(toggle->property_activatable(), columns.offered);
  }
  // The renderer only reports the click and changes nothing in the model. The handler finds the
  // row, then goes through set_chosen(), so that chosen_numbers, the rows and the button stay in
  // agreement.
  toggle->signal_toggled().connect([this](const Glib::ustring& path) {
    Gtk::TreeModel::iterator row = store->get_iter(path);
    if (!row) return;
    const std::string number = Glib::ustring((*row)[columns.number]);
    set_chosen(number, !bool((*row)[columns.chosen]));
  });
  // Adds a text column and returns it for further settings. Figures are set to the right, heading
  // included, so that their digits line up; other texts end in an ellipsis when the column is too
  // narrow.
  const auto add_column = [this](const char* title, Gtk::TreeModelColumn<Glib::ustring>& column, bool right) {
    const int at = view_reminders.append_column(title, column) - 1;
    Gtk::TreeViewColumn* added = view_reminders.get_column(at);
    added->set_resizable(true);
    // The cast holds because append_column() packs a text renderer for a Glib::ustring column.
    auto* cell = static_cast<Gtk::CellRendererText*>(added->get_first_cell());
    if (right) {
      cell->set_alignment(1.0, 0.5);
      added->set_alignment(1.0);
    } else {
      cell->property_ellipsize() = Pango::ELLIPSIZE_END;
    }
    return added;
  };
  // The tenant's name is the one column told to expand, so it takes the width left over by the
  // others.
  add_column("Locataire", columns.company, false)->set_expand(true);
  add_column("Code Comptable", columns.code, false);
  add_column("Facture", columns.number, false);
  add_column("Échéance", columns.due, false);
  add_column("Montant TTC", columns.amount, true);
  add_column("Reste dû", columns.open, true);
  add_column("Jours de retard", columns.days, true);
  add_column("Relances envoyées", columns.sent, false);
  add_column("Prochaine étape", columns.step, false);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->add(view_reminders);
  scrolled->set_vexpand(true);
  for (Gtk::Label* label : {&label_tenant, &label_state, &label_notice}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
  }
  // What a letter said can be copied; the heading takes no focus.
  label_notice.set_selectable(true);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  top->pack_start(label_tenant, true, true, 0);
  top->pack_start(button_all_tenants, false, false, 0);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(button_close, false, false, 0);
  buttons->pack_start(button_letters, false, false, 0);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_border_width(12);
  box->pack_start(*top, false, false, 0);
  box->pack_start(*scrolled, true, true, 0);
  box->pack_start(label_state, false, false, 0);
  box->pack_start(label_notice, false, false, 0);
  box->pack_start(job_row, false, false, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  // show_for_tenant() sets this button's visibility and then calls show_all(), which would bring
  // it back in the view of all tenants without this setting.
  button_all_tenants.set_no_show_all(true);
  button_letters.get_style_context()->add_class("suggested-action");

  button_all_tenants.signal_clicked().connect([this] { show_reminders(); });
  button_letters.signal_clicked().connect(sigc::mem_fun(*this, &RemindersWindow::on_letters_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
  // Closed while the letters are written: no file, nothing noted.
  signal_hide().connect([this] { job_row.cancel(); });
}

// The idle callback holds a bare `this`, which sigc++ does not track, so it must be disconnected
// before the window goes or it would run on a destroyed object.
RemindersWindow::~RemindersWindow() {
  register_changed.disconnect();
  pending_reload.disconnect();
}

void RemindersWindow::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  // A writing remembers the generation it started under. If it starts at 1 and another register is
  // handed meanwhile, the count is 2 at its end, and the sending is not noted in the wrong
  // register.
  ++register_generation;
  // Without this, the former register would go on triggering reloads, and the same register handed
  // twice would call the handler twice for each change.
  register_changed.disconnect();
  register_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &RemindersWindow::on_register_changed));
}

// Changes are ignored while the window is hidden, since show_for_tenant() reads everything again
// before showing it.
void RemindersWindow::on_register_changed(const RegisterChange& change) {
  if (!get_visible()) return;
  // A payment, a credit note, a reminder sent, a tenant renamed: read once
  // the action that made it is over.
  if (!change.everything && !change.journal && !change.accounts && change.keys.empty()) return;
  // One queued reload serves all the changes that arrive before the loop is idle: ten payments
  // noted in a row cost one reading, not ten.
  if (!pending_reload.connected())
    pending_reload = Glib::signal_idle().connect([this] {
      reload();
      return false;
    });
}

// The empty code stands for all tenants, both in the filter of reload() and in the heading written
// by fill().
void RemindersWindow::show_reminders() { show_for_tenant(std::string()); }

void RemindersWindow::show_for_tenant(const std::string& code) {
  g_print("Relances%s%s\n", code.empty() ? "" : " de ", code.c_str());
  // Opening the same tenant again keeps the ticks. Another scope drops them, so that no invoice
  // out of sight stays chosen.
  if (code != tenant_code) chosen_numbers.clear();
  tenant_code = code;
  label_notice.set_text("");
  button_all_tenants.set_visible(!code.empty());
  reload();
  show_all();
  view_reminders.grab_focus();
  present();
}

void RemindersWindow::reload() {
  // This reading covers whatever a queued one would have shown, so the queued one is dropped. When
  // the idle callback itself is the caller, it is already running and ends by returning false.
  pending_reload.disconnect();
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  std::vector<ReminderLine> read;
  // Read into a local vector first: `lines` changes only once the outcome is known.
  const RegisterResult result = read_reminder_lines(*shared, today(), read);
  if (!result.done()) {
    // After a failed reading no old rows stay on screen. chosen_numbers is left alone, so a retry
    // that succeeds brings back the ticks still valid.
    lines.clear();
    fill();
    // Must follow fill(), which for an empty list writes that no overdue invoice is unpaid, a
    // statement the failure does not support.
    label_state.set_text("Les relances n'ont pas pu être lues : " + result.reason + ".");
    report_failure("Les relances n'ont pas pu être lues.", result, [this] { reload(); });
    return;
  }
  if (!tenant_code.empty())
    read.erase(std::remove_if(read.begin(), read.end(),
                              [this](const ReminderLine& line) { return line.code != tenant_code; }),
               read.end());
  lines = std::move(read);
  // What is no longer listed is no longer chosen.
  std::set<std::string> still;
  // Keeps a tick only if its invoice is still listed and was not reminded today. With A and B
  // chosen and A paid since, only B stays chosen.
  for (const ReminderLine& line : lines)
    if (chosen_numbers.count(line.invoice_number) && !reminded_today(line)) still.insert(line.invoice_number);
  chosen_numbers = std::move(still);
  fill();
}

// An invoice with no reminder yet has no last_sent and gives false. The comparison is with the
// current day, so an invoice reminded today can be chosen again tomorrow.
bool RemindersWindow::reminded_today(const ReminderLine& line) const {
  return line.last_sent && *line.last_sent == today();
}

// Rebuilds all the rows, the heading, the total and the button's state from lines and
// chosen_numbers. It reads nothing from the register, so both must be up to date before the call.
void RemindersWindow::fill() {
  store->clear();
  // Ends up holding the company of the last row. It is used only when tenant_code is set, where
  // reload() has kept that tenant's lines alone; with no line it stays empty and the heading shows
  // just the code.
  std::string company;
  for (const ReminderLine& line : lines) {
    Gtk::TreeModel::Row row = *store->append();
    const bool offered = !reminded_today(line);
    row[columns.chosen] = chosen_numbers.count(line.invoice_number) > 0;
    row[columns.offered] = offered;
    row[columns.company] = line.company;
    row[columns.code] = line.code;
    row[columns.number] = line.invoice_number;
    row[columns.due] = line.due_date.french();
    row[columns.amount] = format_amount(line.amount);
    row[columns.open] = format_amount(line.open);
    row[columns.days] = std::to_string(line.days_late);
    // last_sent is optional and is read only when the count is not zero; otherwise the cell says
    // "aucune".
    row[columns.sent] = line.reminders_sent == 0
                            ? std::string("aucune")
                            : std::to_string(line.reminders_sent) + ", la dernière le " + line.last_sent->french();
    row[columns.step] = offered ? line.next_step : std::string("relancée aujourd'hui");
    company = line.company;
  }
  if (tenant_code.empty())
    label_tenant.set_text("Tous les locataires");
  else
    label_tenant.set_text("Locataire : " + (company.empty() ? std::string() : company + ", ") +
                          "Code Comptable " + tenant_code);
  // Added up in cents and formatted once at the end, so no rounding enters the total: 50000 and
  // 25050 give 75050.
  Cents open = 0;
  for (const ReminderLine& line : lines) open += line.open;
  label_state.set_text(lines.empty() ? std::string("Aucune facture échue n'est impayée.")
                                     : std::to_string(lines.size()) +
                                           (lines.size() == 1 ? " facture échue impayée, " : " factures échues impayées, ") +
                                           format_amount(open) + " restant dus.");
  // Greyed during a writing as well, because a reload may call fill() while one is under way.
  button_letters.set_sensitive(!chosen_numbers.empty() && !job_row.running());
}

// An unknown number, or an invoice reminded today, leaves the choice as it was. The set is changed
// first and the rows then copy it, whatever `chosen` asked for, so a refused request shows no
// tick.
void RemindersWindow::set_chosen(const std::string& number, bool chosen) {
  for (const ReminderLine& line : lines)
    if (line.invoice_number == number && !reminded_today(line)) {
      if (chosen)
        chosen_numbers.insert(number);
      else
        chosen_numbers.erase(number);
    }
  for (const Gtk::TreeModel::Row& row : store->children())
    if (Glib::ustring(row[columns.number]) == number)
      row[columns.chosen] = chosen_numbers.count(number) > 0;
  button_letters.set_sensitive(!chosen_numbers.empty() && !job_row.running());
}

// Walks the lines instead of copying the set, so the numbers come in the order shown, not sorted
// as text.
std::vector<std::string> RemindersWindow::chosen() const {
  std::vector<std::string> numbers;
  for (const ReminderLine& line : lines)
    if (chosen_numbers.count(line.invoice_number)) numbers.push_back(line.invoice_number);
  return numbers;
}

// Asks only for the path; the checks and the writing belong to write_letters(), which reports its
// own failures, so its result is not used here.
void RemindersWindow::on_letters_clicked() {
  if (chosen_numbers.empty()) return;
  ask_pdf_destination(*this, file_dialog, "Enregistrer les lettres de relance en PDF",
                      reminder_letters_name(today()), last_folder, store_failure_dialog,
                      [this](const std::string& path) { write_letters(path); });
}

// The checks run from the cheapest to the reading of the register, and each refusal leaves the
// choice untouched. False means that no writing was started by this call; true does not yet mean a
// finished file.
bool RemindersWindow::write_letters(const std::string& chosen_path) {
  if (job_row.running()) return false;  // one writing at a time
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return false;
  std::vector<ReminderLine> picked;
  // Copies the lines, in the order shown, so what is picked does not depend on later reloads.
  for (const ReminderLine& line : lines)
    if (chosen_numbers.count(line.invoice_number)) picked.push_back(line);
  if (picked.empty()) {
    store_failure_dialog.report(kNotWritten, "Aucune facture n'est choisie : cochez celles à relancer.");
    return false;
  }
  const SaveDestination to(chosen_path, ".pdf", shared->register_file());
  if (to.refusal()) {
    store_failure_dialog.report(kNotWritten, *to.refusal());
    return false;
  }
  // Taken only after refusal() was found empty, and used from here on instead of chosen_path, for
  // the retry too.
  const std::string path = to.path();
  const CalendarDate date = today();
  // Shared ownership, because the page callback and the end callback use the letters after this
  // method has returned.
  auto letters = std::make_shared<std::vector<ReminderLetter>>();
  if (RegisterResult made = make_reminder_letters(*shared, picked, date, *letters); !made.done()) {
    // A retry runs the whole method again, so it picks from the lines and ticks as they are at
    // that moment.
    report_failure(kNotWritten, made, [this, path] { write_letters(path); });
    return false;
  }
  auto pdf = std::make_shared<PdfPages>();
  pdf->path = path;
  pdf->count = letters->size();
  // Each page model is built when its index is asked for, not all of them beforehand.
  pdf->page = [letters](std::size_t i) { return reminder_letter_model((*letters)[i]); };
  pdf->none = "aucune lettre";
  // Copied into the end callback, to be compared with the member's value at that time.
  const int generation = register_generation;
  const bool started = job_row.start_pdf("Écriture des lettres de relance", pdf, [this, pdf, letters, generation](
                                                                                    bool cancelled) {
    // Done before the outcomes are told apart, so the button comes back after a cancellation or a
    // failure too, provided something is still chosen.
    button_letters.set_sensitive(!chosen_numbers.empty());
    // Tested before `written`, so that a cancellation the user asked for is told in the label and
    // not reported as a failure.
    if (cancelled) {
      label_notice.set_text("Écriture des lettres annulée : aucun fichier écrit, aucune relance notée.");
      g_print("Lettres de relance annulées : %s, aucun fichier écrit\n", pdf->path.c_str());
      return;
    }
    // Nothing is noted as sent before the letters are written whole.
    if (!pdf->written) {
      store_failure_dialog.report(kNotWritten, pdf->error + ". Aucune relance n'a été notée.");
      return;
    }
    g_print("Lettres de relance enregistrées : %s (%d)\n", pdf->path.c_str(), static_cast<int>(letters->size()));
    // The letters are of the register read: another one opened meanwhile
    // is not told of them.
    if (generation != register_generation) {
      label_notice.set_text(letters_count(letters->size()) + " dans « " + shortened(pdf->path) +
                            " », envoi non noté : un autre registre a été ouvert.");
      return;
    }
    note_sent(*letters, pdf->path);
  });
  // When the job does not start, the reason is read from pdf->error, and the button and the former
  // notice are left as they were.
  if (!started) {
    store_failure_dialog.report(kNotWritten, pdf->error + ". Aucune relance n'a été notée.");
    return false;
  }
  label_notice.set_text("");
  // Stays greyed until the end callback sets it again.
  button_letters.set_sensitive(false);
  return true;
}

// Kept apart from the writing so that a failure to note can be retried alone, without writing the
// PDF a second time.
bool RemindersWindow::note_sent(const std::vector<ReminderLetter>& letters, const std::string& path) {
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return false;
  const CalendarDate date = today();
  if (RegisterResult noted = record_reminders_sent(*shared, letters, date); !noted.done()) {
    label_notice.set_text(letters_count(letters.size()) + " dans « " + shortened(path) +
                          " », envoi non noté.");
    // The retry holds its own copies of the letters and the path, since the arguments are
    // references that may be gone when the user answers.
    report_failure("Les lettres sont enregistrées dans « " + shortened(path) +
                       " », mais leur envoi n'a pas été noté.",
                   noted, [this, letters, path] { note_sent(letters, path); });
    return false;
  }
  // Cleared only once the sending is noted: after a failure the ticks stay.
  chosen_numbers.clear();
  button_letters.set_sensitive(false);
  // The plural follows the count: "1 lettre de relance enregistrée", "3 lettres de relance
  // enregistrées".
  label_notice.set_text(letters_count(letters.size()) + " de relance enregistrée" +
                        (letters.size() == 1 ? "" : "s") + " dans « " + shortened(path) + " », envoi noté le " +
                        date.french() + ".");
  // The list read again at the next turn of the loop: the window answers
  // between the sending noted and a long list shown anew.
  pending_reload.disconnect();
  // Takes the place of any reload that on_register_changed() queued while the sending was
  // recorded, so the list is read once.
  pending_reload = Glib::signal_idle().connect([this] {
    reload();
    return false;
  });
  return true;
}
