/*
 * Shows the rent revisions of one month and lets the user apply them, undo them or write their
 * letters as one PDF. reload() reads the month into `list`, fill_view() makes one row for each
 * entry, and a hidden index column ties the row to its place in list.rows. The ticks live in the
 * store alone, so they are saved by name before the list changes and set again afterwards. Changes
 * in the register are gathered and followed when the loop is idle, either for the tenants touched
 * or by a full reload().
 */
#include "windows/rent_revisions_window.h"

#include "windows/pdf_destination.h"

#include "billing/billing_type.h"
#include "indexation/revision_letter.h"
#include "indexation/tenant_revision.h"
#include "invoices/month_invoices.h"
#include "shell/save_destination.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdio>

// The record must be complete before the store is created from it. `index` gets no column in the
// view: it only leads from a row back to list.rows.
RentRevisionsWindow::Columns::Columns() {
  add(chosen);
  add(name);
  add(series);
  add(current_index);
  add(new_index);
  add(current_rent);
  add(new_rent);
  add(note);
  add(index);
}

RentRevisionsWindow::RentRevisionsWindow()
    : button_apply("Appliquer"),
      button_undo("Annuler la révision"),
      button_letters("Lettre de révision…"),
      button_close("Fermer"),
      problem_dialog(*this) {
  set_title("Révisions des loyers");
  fit_default_size(*this, 1180, 560);
  // gtk_widget_hide_on_delete() returns true, which stops GTK from destroying the window: it is
  // hidden and can be shown again with its state.
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  hide_on_escape(*this);
  last_folder = Glib::get_current_dir();
  // Must come before build_layout(), which gives the store to the view.
  store = Gtk::ListStore::create(columns);
  build_layout();

  month_chooser.signal_chosen.connect([this] { reload(); });
  button_apply.signal_clicked().connect(sigc::mem_fun(*this, &RentRevisionsWindow::apply_chosen));
  button_undo.signal_clicked().connect(sigc::mem_fun(*this, &RentRevisionsWindow::undo_chosen));
  button_letters.signal_clicked().connect(sigc::mem_fun(*this, &RentRevisionsWindow::on_letters_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
  // Closed while the letters are written: no file.
  signal_hide().connect([this] { job_row.cancel(); });
}

// The idle callbacks hold a bare `this` that sigc++ does not track; left connected, they could run
// after the window is gone.
RentRevisionsWindow::~RentRevisionsWindow() {
  pending_follow.disconnect();
  pending_reload.disconnect();
  register_changed.disconnect();
}

void RentRevisionsWindow::build_layout() {
  auto* toggle = Gtk::make_managed<Gtk::CellRendererToggle>();
  toggle->signal_toggled().connect([this](const Glib::ustring& path) {
    // Flips the value straight in the store, which is the only holder of the choice. The renderer
    // itself changes nothing when clicked.
    if (auto row = store->get_iter(path)) (*row)[columns.chosen] = !(*row)[columns.chosen];
  });
  // append_column() returns the new number of columns, hence the -1 to get the index.
  const int toggled = view_revisions.append_column("Choisi", *toggle) - 1;
  view_revisions.get_column(toggled)->add_attribute(toggle->property_active(), columns.chosen);
  view_revisions.get_column(toggled)->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  view_revisions.get_column(toggled)->set_fixed_width(60);
  // Fixed widths: a month of thousands of leases is listed unmeasured.
  const auto add_column = [this](const char* title, Gtk::TreeModelColumn<Glib::ustring>& column, int width) {
    Gtk::TreeViewColumn* added = view_revisions.get_column(view_revisions.append_column(title, column) - 1);
    added->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    added->set_fixed_width(width);
    added->set_resizable(true);
  };
  add_column("Locataire", columns.name, 200);
  add_column("Indice", columns.series, 70);
  add_column("Indice en cours", columns.current_index, 130);
  add_column("Nouvel indice", columns.new_index, 130);
  add_column("Loyer actuel", columns.current_rent, 110);
  add_column("Nouveau loyer", columns.new_rent, 110);
  add_column("Observation", columns.note, 380);
  // This mode has GTK take all rows to be of the same height, and it requires each column to have
  // fixed sizing. A column added later without it would break that condition.
  view_revisions.set_fixed_height_mode(true);
  view_revisions.set_model(store);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scrolled->set_vexpand(true);
  scrolled->add(view_revisions);

  label_result.set_line_wrap(true);
  label_result.set_xalign(0);
  label_result.set_selectable(true);

  // Each button as wide as its label: four of the widest would not fit a
  // laptop at double scale.
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // pack_end() fills from the right, so the first button of this list, "Fermer", ends at the right
  // edge and "Appliquer" is the leftmost.
  for (Gtk::Button* button : {&button_close, &button_letters, &button_undo, &button_apply})
    buttons->pack_end(*button, false, false, 0);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_border_width(10);
  box->pack_start(month_chooser, false, false, 0);
  box->pack_start(*scrolled, true, true, 0);
  box->pack_start(label_result, false, false, 0);
  box->pack_start(job_row, false, false, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  // Shows the content but not the window itself, which appears when show_month() calls present().
  box->show_all();
}

// The former register is disconnected first, so that its changes no longer reach this window. A
// hidden window reads nothing here, since show_month() will.
void RentRevisionsWindow::set_register(TenantRegister& shared) {
  register_changed.disconnect();
  tenant_register = &shared;
  register_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &RentRevisionsWindow::on_register_changed));
  if (get_visible()) reload();
}

void RentRevisionsWindow::on_register_changed(const RegisterChange& change) {
  // A full reload already queued will show this change too, and a hidden window is read again by
  // show_month().
  if (!get_visible() || pending_reload.connected()) return;
  // A value or the history may change every row; a tenant, or its
  // details, only its own; the company, the journal and the accounts none.
  if (change.everything || change.indexation) {
    // The full reload makes the row by row update pointless, so that update and the keys gathered
    // for it are dropped.
    pending_follow.disconnect();
    changed_keys.clear();
    pending_reload = Glib::signal_idle().connect([this] {
      reload();
      return false;
    });
    return;
  }
  if (change.keys.empty()) return;
  // Keys pile up until the loop is idle, so that several changes in a row lead to one update of
  // the list.
  changed_keys.insert(changed_keys.end(), change.keys.begin(), change.keys.end());
  if (pending_follow.connected()) return;
  pending_follow = Glib::signal_idle().connect([this] {
    follow_changed();
    return false;
  });
}

// Updates only the tenants whose keys were gathered, instead of reading the whole month again, and
// falls back on reload() when that fails.
void RentRevisionsWindow::follow_changed() {
  pending_follow.disconnect();
  std::vector<std::int64_t> keys = std::move(changed_keys);
  // A moved-from vector has no guaranteed content, so it is cleared to start the next gathering
  // empty.
  changed_keys.clear();
  // unique() removes only neighbours that are equal, so the keys must be sorted first: 7, 3, 7
  // becomes 3, 7, 7 and then 3, 7.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (!tenant_register || keys.empty()) return;
  // Taken before the list is updated, because chosen_names() finds the names through the indexes
  // of the list still on show.
  const std::vector<std::string> kept = chosen_names();
  if (!follow_month_revisions(*tenant_register, keys, list).done()) {
    reload();  // which tells why it cannot read
    return;
  }
  fill_view(kept);
}

void RentRevisionsWindow::show_month(int month, int year) {
  month_chooser.set_month(month, year);
  // The result shown belongs to an earlier action, perhaps on another month. reload() does not
  // clear it, so it is done here.
  label_result.set_text("");
  reload();
  present();
}

void RentRevisionsWindow::show_next_month() {
  const CalendarDate today = local_today();
  // Month and year are both taken from the moved date, because the month after December belongs to
  // the next year.
  const CalendarDate next = today.first_of_month_plus(1);
  show_month(next.month, next.year);
}

void RentRevisionsWindow::reload() {
  if (!tenant_register) return;
  // This reading covers whatever was queued, so both pending callbacks and the gathered keys are
  // dropped.
  pending_reload.disconnect();
  pending_follow.disconnect();
  changed_keys.clear();
  // Read into a separate object: on failure `list` and the rows on screen stay as they were and
  // still match each other.
  MonthRevisions next;
  const RegisterResult read = read_month_revisions(*tenant_register, month_chooser.month(), month_chooser.year(), next);
  if (!read.done()) {
    // The report gets a retry action only when the failure can be retried, and an empty function
    // otherwise.
    problem_dialog.report("Les révisions n'ont pas pu être lues.", read.reason,
                          read.can_retry() ? std::function<void()>([this] { reload(); }) : nullptr);
    return;
  }
  // The rows chosen stay chosen across a new read of the same month.
  const bool same_month = next.month == list.month && next.year == list.year;
  std::optional<std::vector<std::string>> kept;
  // Must come before the move into `list`, since the names are looked up there. For another month
  // `kept` stays empty, and fill_view() applies its default choice.
  if (same_month) kept = chosen_names();
  list = std::move(next);
  fill_view(kept);
}

// Names, not indexes, carry the choice across a reading, because a row may have another place in
// the new list.
std::vector<std::string> RentRevisionsWindow::chosen_names() const {
  std::vector<std::string> names;
  for (const auto& row : store->children())
    if (row[columns.chosen]) names.push_back(list.rows[row[columns.index]].name);
  return names;
}

// No value in `kept` and an empty vector differ: without a value, each row with a computed
// revision is ticked; with an empty vector, none is.
void RentRevisionsWindow::fill_view(const std::optional<std::vector<std::string>>& kept) {
  store->clear();
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const MonthRevisionRow& r = list.rows[i];
    auto row = *store->append();
    // A kept row stays ticked if it has a revision to apply or one already applied. A row just
    // applied therefore remains chosen after the reload, ready for its letter or for undoing,
    // while one with neither loses its tick.
    row[columns.chosen] = kept ? std::find(kept->begin(), kept->end(), r.name) != kept->end() &&
                                     (r.revision || r.applied)
                               : r.revision.has_value();
    row[columns.name] = r.name;
    row[columns.series] = r.series;
    row[columns.current_index] = r.current_index;
    row[columns.new_index] = r.new_index;
    row[columns.current_rent] = r.current_rent;
    row[columns.new_rent] = r.new_rent;
    row[columns.note] = r.note;
    // Good only for the present content of `list`, which is why the store is refilled each time
    // the list changes.
    row[columns.index] = static_cast<unsigned>(i);
  }
  g_print("Révisions des loyers : %s, %zu bail(s) à réviser\n", list.title().c_str(), list.rows.size());
}

// Returns places in list.rows, which hold until the list is next read or updated, so callers use
// them at once.
std::vector<std::size_t> RentRevisionsWindow::chosen_rows() const {
  std::vector<std::size_t> rows;
  for (const auto& row : store->children())
    if (row[columns.chosen]) rows.push_back(row[columns.index]);
  return rows;
}

// Compares with the stored index, not with the row's place in the view. An index that no row has
// changes nothing.
void RentRevisionsWindow::choose_row(std::size_t index, bool chosen) {
  for (const auto& row : store->children())
    if (row[columns.index] == index) row[columns.chosen] = chosen;
}

void RentRevisionsWindow::apply_chosen() {
  if (!tenant_register) return;
  // The chosen places and `list` go together, so both must come from the same reading; the reload
  // comes only after the outcomes are known.
  const auto outcomes = apply_month_revisions(*tenant_register, list, chosen_rows(), local_today());
  const std::string said = applied_text(outcomes, "Appliquée", "Non appliquée");
  label_result.set_text(said);
  g_print("Révisions des loyers %s : %s\n", list.title().c_str(), said.c_str());
  // Shows the new state and drops any reload or update that the changes just made have queued. The
  // result stays in its label, which reload() leaves alone.
  reload();
}

void RentRevisionsWindow::undo_chosen() {
  if (!tenant_register) return;
  // Works on the same ticks as apply_chosen(), which is why fill_view() lets applied rows stay
  // chosen.
  const auto outcomes = undo_month_revisions(*tenant_register, list, chosen_rows(), local_today());
  const std::string said = applied_text(outcomes, "Annulée", "Non annulée");
  label_result.set_text(said);
  g_print("Révisions des loyers %s : %s\n", list.title().c_str(), said.c_str());
  reload();
}

void RentRevisionsWindow::on_letters_clicked() {
  // March 2025 gives "Lettres-revision-2025-03.pdf", 28 characters, well within the buffer. The
  // zero padding makes the files sort by date.
  char name[64];
  std::snprintf(name, sizeof name, "Lettres-revision-%04d-%02d.pdf", list.year, list.month);
  // The month comes from `list`, not from the chooser: after a failed reading the chooser may be
  // on another month than the rows shown.
  ask_pdf_destination(*this, file_dialog, "Enregistrer les lettres de révision de " + list.title(),
                      name, last_folder, problem_dialog,
                      [this](const std::string& path) { save_letters(path); });
}

// Makes all the letters in memory, then hands the pages to job_row. True means that the writing
// has started; its outcome comes later, through the callback.
bool RentRevisionsWindow::save_letters(const std::string& chosen) {
  if (!tenant_register || job_row.running()) return false;  // one writing at a time
  const SaveDestination to(chosen, ".pdf", tenant_register->register_file());
  if (to.refusal()) {
    problem_dialog.report("Les lettres n'ont pas été enregistrées.", *to.refusal());
    return false;
  }
  CompanyFields company;
  bool exists = false;
  // Read once before the loop, so all the letters carry the same landlord. `exists` is passed on
  // for company_for_invoices() to deal with a register that has no company.
  if (const RegisterResult read = tenant_register->read_company(company, exists); !read.done()) {
    problem_dialog.report("Les lettres n'ont pas été enregistrées.", read.reason);
    return false;
  }
  const CompanyRecord landlord = company_for_invoices(company, exists);
  // Held by a shared pointer because the page callback reads the letters after this method has
  // returned.
  auto made = std::make_shared<std::vector<RevisionLetter>>();
  std::vector<RevisionLetter>& letters = *made;
  for (std::size_t at : chosen_rows()) {
    const MonthRevisionRow& row = list.rows[at];
    const std::optional<Revision> revision = row.for_letter();
    const LeaseClauseResult clause = read_lease_clause(row.tenant.record);
    // A row without a revision for a letter, or whose lease clause cannot be read, is passed over
    // without stopping the others: of three rows with one such, two letters are made.
    if (revision && clause.clause)
      letters.push_back(make_revision_letter(landlord, row.tenant.record, *clause.clause, *revision, local_today()));
  }
  // Reached both when nothing is ticked and when each ticked row was passed over; no job is
  // started for an empty file.
  if (letters.empty()) {
    problem_dialog.report("Aucune lettre n'a été écrite.",
                          "Aucune des lignes choisies n'a de révision calculée ou appliquée.");
    return false;
  }
  auto pdf = std::make_shared<PdfPages>();
  pdf->path = to.path();
  pdf->count = letters.size();
  // Captures `made` by value, which keeps the letters alive as long as the job may ask for a page.
  pdf->page = [made](std::size_t i) { return revision_letter_model((*made)[i]); };
  pdf->none = "aucune lettre";
  const bool started = job_row.start_pdf("Écriture des lettres de révision", pdf, [this, pdf](bool cancelled) {
    // Comes before the tests below, so that the button works again whether the writing succeeded,
    // failed or was cancelled.
    button_letters.set_sensitive(true);
    // A cancellation is told in the label; only a real failure opens the dialog.
    if (cancelled) {
      label_result.set_text("Écriture des lettres annulée : aucun fichier écrit.");
      g_print("Lettres de révision annulées : %s, aucun fichier écrit\n", pdf->path.c_str());
      return;
    }
    if (!pdf->written) {
      problem_dialog.report("Les lettres n'ont pas été enregistrées.", pdf->error);
      return;
    }
    const std::size_t count = pdf->count;
    g_print("Lettres de révision enregistrées : %s (%zu lettre(s))\n", pdf->path.c_str(), count);
    label_result.set_text(std::to_string(count) + (count > 1 ? " lettres enregistrées" : " lettre enregistrée") +
                          " dans " + pdf->path);
  });
  if (!started) {
    // When the job cannot start, its reason is in pdf->error, and the button is left usable.
    problem_dialog.report("Les lettres n'ont pas été enregistrées.", pdf->error);
    return false;
  }
  // Greyed only once the job has started; the end callback makes it sensitive again.
  button_letters.set_sensitive(false);
  return true;
}
