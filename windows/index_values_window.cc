/*
 * Shows the index values of one series and adds new ones, typed by hand or read from a CSV file.
 * `kept` holds the values of all series as last read; add_typed and import_file check their input
 * against it, and both write through store_values, whose reload brings `kept` and the table up to
 * date. A doubtful value or an import first goes through ask, which returns at once and runs the
 * rest when the user agrees. set_register has to come first, as reading and adding do nothing
 * without a register.
 */
#include "windows/index_values_window.h"

#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

// The order of the calls gives the columns their numbers in the model, and ListStore::create needs
// them all registered.
IndexValuesWindow::Columns::Columns() {
  add(quarter);
  add(value);
  add(published);
}

IndexValuesWindow::IndexValuesWindow()
    : button_add("Ajouter"), button_import("Importer…"), button_close("Fermer"), problem_dialog(*this) {
  set_title("Indices de référence");
  fit_default_size(*this, 620, 600);
  close_through(*this, [this] { close_form({}); });
  last_folder = Glib::get_current_dir();
  // Both lists are filled in the order of kIndexSeries, so a row number is also an index into that
  // array. chosen_series and the import dialog depend on it.
  for (IndexSeries series : kIndexSeries) {
    combo_series.append(index_series_name(series));
    combo_import_series.append(index_series_name(series));
  }
  // Chosen before the signal is connected below, so that building the window does not start a
  // read.
  combo_series.set_active(0);
  combo_import_series.set_active(0);
  store = Gtk::ListStore::create(columns);
  build_layout();
  combo_series.signal_changed().connect(sigc::mem_fun(*this, &IndexValuesWindow::reload));
  button_add.signal_clicked().connect([this] { add_typed(); });
  entry_value_again.signal_activate().connect([this] { add_typed(); });
  button_import.signal_clicked().connect(sigc::mem_fun(*this, &IndexValuesWindow::on_import_clicked));
  button_close.signal_clicked().connect([this] { close_form({}); });
}

// Both connections run lambdas holding a bare `this`, which sigc++ does not track, so they must be
// cut here.
IndexValuesWindow::~IndexValuesWindow() {
  pending_reload.disconnect();
  register_changed.disconnect();
}

void IndexValuesWindow::build_layout() {
  auto* series_caption = Gtk::make_managed<Gtk::Label>("_Série :", true);
  series_caption->set_mnemonic_widget(combo_series);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  top->pack_start(*series_caption, false, false, 0);
  top->pack_start(combo_series, false, false, 0);

  view_values.append_column("Trimestre", columns.quarter);
  view_values.append_column("Valeur", columns.value);
  view_values.append_column("Publication", columns.published);
  view_values.set_model(store);
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled->set_vexpand(true);
  scrolled->add(view_values);

  auto* form = Gtk::make_managed<Gtk::Grid>();
  form->set_row_spacing(4);
  form->set_column_spacing(8);
  // Two inputs a row: the window stays low enough for a laptop at double scale.
  int place = 0;
  for (auto [caption, entry, hint] :
       {std::tuple<const char*, Gtk::Entry*, const char*>{"_Trimestre :", &entry_quarter, "2026-T4"},
        {"_Publié le :", &entry_published, "jj/mm/aaaa, si connu"},
        {"_Valeur :", &entry_value, "136,81"},
        {"Valeur, _à nouveau :", &entry_value_again, "136,81"}}) {
    auto* label = Gtk::make_managed<Gtk::Label>(caption, true);
    label->set_mnemonic_widget(*entry);
    label->set_xalign(0);
    entry->set_placeholder_text(hint);
    entry->set_hexpand(true);
    entry->set_width_chars(12);
    // Each input takes two grid columns, caption then entry, and each row two inputs. Places 0 and
    // 1 fill columns 0-1 and 2-3 of row 0, and places 2 and 3 do the same in row 1. The quarter
    // thus stands beside its publication day, and the value beside its repetition.
    form->attach(*label, place % 2 * 2, place / 2);
    form->attach(*entry, place % 2 * 2 + 1, place / 2);
    ++place;
  }
  label_message.set_line_wrap(true);
  label_message.set_xalign(0);
  // Selectable, so that an error text can be copied.
  label_message.set_selectable(true);

  auto* buttons = Gtk::make_managed<Gtk::ButtonBox>(Gtk::ORIENTATION_HORIZONTAL);
  buttons->set_layout(Gtk::BUTTONBOX_END);
  buttons->set_spacing(6);
  for (Gtk::Button* button : {&button_add, &button_import, &button_close}) buttons->add(*button);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_border_width(10);
  box->pack_start(*top, false, false, 0);
  box->pack_start(*scrolled, true, true, 0);
  box->pack_start(*form, false, false, 0);
  box->pack_start(label_message, false, false, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  box->show_all();
}

void IndexValuesWindow::set_register(TenantRegister& shared) {
  register_changed.disconnect();
  tenant_register = &shared;
  register_changed = shared.signal_changed.connect([this](const RegisterChange& change) {
    // A hidden window needs no reload, as show_values does one, and a reload already waiting
    // covers this change as well. Changes that touch neither the indices nor everything are
    // ignored.
    if (!get_visible() || pending_reload.connected() || !(change.indexation || change.everything)) return;
    pending_reload = Glib::signal_idle().connect([this] {
      reload();
      return false;
    });
  });
  // A window already open is filled from the new register at once.
  if (get_visible()) reload();
}

// Clears the last message but not the entries, which are emptied after a successful addition or on
// closing.
void IndexValuesWindow::show_values() {
  label_message.set_text("");
  reload();
  present();
  entry_quarter.grab_focus();
}

// GTK gives -1 when no row is chosen; the first series stands in for it.
IndexSeries IndexValuesWindow::chosen_series() const {
  const int at = combo_series.get_active_row_number();
  return kIndexSeries[at < 0 ? 0 : at];
}

void IndexValuesWindow::reload() {
  if (!tenant_register) return;
  // This read replaces the one still waiting for idle time, if any.
  pending_reload.disconnect();
  std::vector<IndexValue> read;
  const RegisterResult result = tenant_register->read_index_values(read);
  // On failure `kept` and the table stay as they were, so the window still shows the last values
  // read.
  if (!result.done()) {
    problem_dialog.report("Les indices n'ont pas pu être lus.", result.reason);
    return;
  }
  // All series are kept, although the table shows only the chosen one: an import may be for
  // another series and is checked against the same values.
  kept = std::move(read);
  store->clear();
  const IndexValues values(kept);
  for (const IndexValue& v : values.values(chosen_series())) {
    auto row = *store->append();
    row[columns.quarter] = v.quarter.label();
    row[columns.value] = format_index_number(v.hundredths);
    row[columns.published] = v.published ? v.published->french() : std::string("non connue");
  }
}

// Hands the whole list to the register in one call. It does not test tenant_register: add_typed
// and import_file do so before they come here, also when the call itself waits for an answer. On
// success it reloads, so that the next check sees the new values. Callers set their own success
// message afterwards.
bool IndexValuesWindow::store_values(const std::vector<IndexValue>& values) {
  const RegisterResult written = tenant_register->add_index_values(values);
  if (!written.done()) {
    label_message.set_text("Rien n'a été ajouté : " + written.reason);
    problem_dialog.report("Les indices n'ont pas été ajoutés.", written.reason);
    return false;
  }
  for (const IndexValue& v : values)
    g_print("Indice ajouté : %s = %s\n", v.name().c_str(), format_index_number(v.hundredths).c_str());
  reload();
  return true;
}

// Does not wait for the answer: `then` runs later, from the response, so it must own what it uses
// and not refer to the caller's locals. The dialog is a member because it outlives this call, and
// a new question replaces the former one.
void IndexValuesWindow::ask(const std::string& what, const std::string& detail, const std::string& yes,
                            std::function<void()> then) {
  question = std::make_unique<Gtk::MessageDialog>(*this, what, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  question->set_secondary_text(detail);
  question->add_button("Annuler", Gtk::RESPONSE_CANCEL);
  question->add_button(yes, Gtk::RESPONSE_ACCEPT);
  // Cancel is the default, so pressing Enter at once adds nothing.
  question->set_default_response(Gtk::RESPONSE_CANCEL);
  question->signal_response().connect([this, then](int response) {
    // Hidden before `then` runs, as that may report a failure in a dialog of its own.
    question->hide();
    if (response == Gtk::RESPONSE_ACCEPT) then();
  });
  question->present();
}

// Spaces and tabs alone do not count as input, so they raise no question on closing.
bool IndexValuesWindow::has_typed_input() const {
  for (const Gtk::Entry* entry : {&entry_quarter, &entry_value, &entry_value_again, &entry_published})
    if (entry->get_text().raw().find_first_not_of(" \t") != std::string::npos) return true;
  return false;
}

void IndexValuesWindow::clear_typed() {
  for (Gtk::Entry* entry : {&entry_quarter, &entry_value, &entry_value_again, &entry_published}) entry->set_text("");
}

// Hands the decision to `unsaved`: whether something was typed, how to save it and how to close.
// The closing step empties the form, hides the window and then runs `then`, which may be empty, as
// it is for the close button.
void IndexValuesWindow::close_form(std::function<void()> then) {
  unsaved.settle(has_typed_input(), "Enregistrer l'indice saisi ?", [this] { return add_typed(); },
                 [this, then] {
                   // A value left unsaved does not come back at the next opening.
                   clear_typed();
                   hide();
                   if (then) then();
                 });
}

// Returns true only when the register holds the value, newly added or already there, as close_form
// passes this result on as the outcome of saving. A value that waits for confirmation gives false,
// even if the user agrees to it later.
bool IndexValuesWindow::add_typed() {
  if (!tenant_register) return false;
  const TypedIndexValue typed = read_typed_index_value(chosen_series(), entry_quarter.get_text(), entry_value.get_text(),
                                                       entry_value_again.get_text(), entry_published.get_text());
  if (!typed.value) {
    label_message.set_text(typed.error);
    return false;
  }
  const IndexValue value = *typed.value;
  // The value is tried on a local IndexValues to learn the outcome. The register is written only
  // by store_values, and `kept` changes only when reload reads it back.
  IndexValues values(kept);
  const IndexAddOutcome outcome = values.add(value);
  // Runs either at once or from the answer to the question, when this call has long returned, so
  // the value is captured by copy. The entries are emptied only after the write succeeded; after a
  // failure they stay for another try.
  const auto added = [this, value] {
    if (!store_values({value})) return false;
    label_message.set_text(value.name() + " : " + format_index_number(value.hundredths) + " ajouté");
    clear_typed();
    entry_quarter.grab_focus();
    return true;
  };
  switch (outcome.status) {
    case IndexAddStatus::added:
      return added();
    case IndexAddStatus::needs_confirmation:
      // Not kept until the user agrees: the window stays open meanwhile.
      ask("Ajouter cette valeur ?", outcome.message + ". Vérifiez la valeur publiée avant de l'ajouter.",
          "Ajouter quand même", added);
      return false;
    // Counts as success, since nothing remains to be saved. The result of find is used unchecked
    // because this status means the series and quarter are among the kept values. The register is
    // written only if a publication day was typed and none was known.
    case IndexAddStatus::already_kept:
      // Its publication day, learnt since, is kept beside it.
      if (value.published && !IndexValues(kept).find(value.series, value.quarter)->published &&
          !store_values({value}))
        return false;
      label_message.set_text(outcome.message);
      return true;
    // The entries are left as typed, so that the user can correct them.
    case IndexAddStatus::differs:
    case IndexAddStatus::refused:
      label_message.set_text(outcome.message);
      return false;
  }
  return false;
}

void IndexValuesWindow::on_import_clicked() {
  file_dialog = std::make_unique<Gtk::FileChooserDialog>(*this, "Importer une série d'indices",
                                                         Gtk::FILE_CHOOSER_ACTION_OPEN);
  Gtk::FileChooserDialog& chooser = *file_dialog;
  chooser.set_modal(true);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Ouvrir", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_current_folder(last_folder);
  // Proposes the series on screen; the user may still choose another for the file.
  combo_import_series.set_active(combo_series.get_active_row_number());
  auto* extra = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* caption = Gtk::make_managed<Gtk::Label>("Série du fichier :");
  // A widget has one parent at a time, and this list is a member reused by each dialog, so it
  // leaves any former box before being packed again.
  if (combo_import_series.get_parent()) combo_import_series.get_parent()->remove(combo_import_series);
  extra->pack_start(*caption, false, false, 0);
  extra->pack_start(combo_import_series, false, false, 0);
  extra->show_all();
  chooser.set_extra_widget(*extra);
  chooser.signal_response().connect([this](int response) {
    // The path is read while the dialog is still open, and stays empty when the user cancels or no
    // local file is chosen; nothing is imported then.
    const std::string path = response == Gtk::RESPONSE_ACCEPT ? file_dialog->get_filename() : "";
    const int at = combo_import_series.get_active_row_number();
    file_dialog->hide();
    if (response != Gtk::RESPONSE_ACCEPT || path.empty()) return;
    last_folder = Glib::path_get_dirname(path);
    import_file(path, kIndexSeries[at < 0 ? 0 : at]);
  });
  chooser.present();
}

// Nothing is written before the user agrees. A file that is refused adds none of its lines, and
// one that brings nothing new shows its summary without a question.
void IndexValuesWindow::import_file(const std::string& path, IndexSeries series) {
  if (!tenant_register) return;
  const IndexCsvImport import = read_index_csv_file(path, series, IndexValues(kept));
  if (!import.ok) {
    label_message.set_text("Fichier refusé, rien n'est ajouté : " + import.error);
    problem_dialog.report("Le fichier n'a pas été importé ; rien n'est ajouté.", import.error);
    return;
  }
  const std::string summary = import_summary(import);
  if (import.to_add.empty()) {
    label_message.set_text(summary);
    return;
  }
  std::vector<IndexValue> values;
  // Copied out of `import`, which is gone by the time the user answers; the lambda below takes its
  // own copy of the list.
  for (const IndexCsvLine& line : import.to_add) values.push_back(line.value);
  ask("Importer la série " + std::string(index_series_name(series)) + " ?", summary, "Ajouter", [this, values] {
    // The count comes after store_values, so it replaces the message only on success. French takes
    // the plural from 2 on: 1 gives "1 valeur ajoutée", 2 gives "2 valeurs ajoutées".
    if (store_values(values))
      label_message.set_text(std::to_string(values.size()) +
                             (values.size() > 1 ? " valeurs ajoutées" : " valeur ajoutée"));
  });
}
