#include "windows/company_window.h"

#include "accounting/accountant_export.h"

#include "customer/unsaved_changes.h"
#include "invoices/company_checks.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>

CompanyWindow::CompanyWindow() : button_save("_Enregistrer", true), button_cancel("_Annuler", true) {
  set_title("Société");
  set_default_size(560, -1);
  close_through(*this, [this] { close_form({}); });

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(4);
  grid->set_column_spacing(12);
  grid->set_border_width(12);
  int row = 0;
  label_state.set_line_wrap(true);
  label_state.set_xalign(0);
  label_state.set_no_show_all(true);
  grid->attach(label_state, 0, row++, 2, 1);
  CompanyGroup group = CompanyGroup::identity;
  for (std::size_t i = 0; i < kFields; ++i) {
    const CompanyRecord::Field& field = CompanyRecord::fields[i];
    if (field.group != group) {
      group = field.group;
      auto* heading = Gtk::make_managed<Gtk::Label>();
      heading->set_markup(std::string("<b>") + company_group_heading(group) + "</b>");
      heading->set_xalign(0);
      heading->set_margin_top(8);
      grid->attach(*heading, 0, row++, 2, 1);
    }
    if (CompanyRecord::is_choice(field)) {
      check_vat_on_debits.set_label(field.label);
      grid->attach(check_vat_on_debits, 1, row++, 1, 1);
      continue;
    }
    auto* label = Gtk::make_managed<Gtk::Label>(field.label);
    label->set_xalign(1);
    // Names the input for screen readers and keyboard users.
    label->set_mnemonic_widget(entries[i]);
    entries[i].set_hexpand(true);
    // Left empty, the accountant's file takes the usual account.
    if (field.group == CompanyGroup::accounting)
      entries[i].set_placeholder_text(displayable(with_usual_accounts(CompanyRecord{}).*field.member));
    grid->attach(*label, 0, row, 1, 1);
    grid->attach(entries[i], 1, row++, 1, 1);
  }
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_border_width(12);
  buttons->pack_start(button_cancel, false, false, 0);
  buttons->pack_start(button_save, false, false, 0);
  // The fields scroll on a small screen; the buttons stay below them, in
  // view. The focus moving down the fields brings each into view.
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  fit_to_screen(*scrolled, 40, 160);
  scrolled->add(*grid);
  grid->set_focus_vadjustment(scrolled->get_vadjustment());
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(*scrolled, true, true, 0);
  box->pack_start(*buttons, false, false, 0);
  add(*box);
  // Enter saves from the last input only: in the others it is a slip.
  entries[kFields - 1].set_activates_default(true);
  button_save.set_can_default(true);
  button_save.get_style_context()->add_class("suggested-action");
  set_default(button_save);
  button_save.signal_clicked().connect([this] {
    if (save()) hide();
  });
  button_cancel.signal_clicked().connect([this] { close_form({}); });
}

void CompanyWindow::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  // Saved from another window or desk meanwhile: an untouched form takes
  // it in; one being typed into keeps the user's text.
  register_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &CompanyWindow::on_register_changed));
}

void CompanyWindow::on_register_changed(const RegisterChange& change) {
  if (!change.company || !get_visible() || has_changes()) return;
  bool exists = false;
  CompanyFields held;
  if (auto now = read_register(exists, held)) fill(*now, held);
}

std::optional<CompanyRecord> CompanyWindow::read_register(bool& exists, CompanyFields& fields) {
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return std::nullopt;
  const RegisterResult read = shared->read_company(fields, exists);
  if (!read.done()) {
    report_failure("La société n'a pas pu être lue.", read, [this] { show_company(); });
    return std::nullopt;
  }
  return exists ? CompanyRecord::from_fields(fields) : CompanyRecord::new_record();
}

void CompanyWindow::fill(const CompanyRecord& record, const CompanyFields& held) {
  shown = record;
  stored = held;
  from_file = false;
  for (std::size_t i = 0; i < kFields; ++i)
    entries[i].set_text(displayable(record.*CompanyRecord::fields[i].member));
  check_vat_on_debits.set_active(record.vat_on_debits == std::string(CompanyRecord::kChosen));
}

void CompanyWindow::show_company() {
  g_print("Modification de la société\n");
  bool exists = false;
  CompanyFields held;
  const std::optional<CompanyRecord> record = read_register(exists, held);
  if (!record) return;
  fill(*record, held);
  label_state.set_text(exists ? "" : "Aucune société n'est encore enregistrée dans ce registre.");
  label_state.set_visible(!exists);
  show_all();
  entries[0].grab_focus();
  present();
}

void CompanyWindow::show_loaded(const CompanyRecord& loaded) {
  bool exists = false;
  CompanyFields held;
  const std::optional<CompanyRecord> record = read_register(exists, held);
  if (!record) return;
  // The file's record is what the form shows, absent and empty fields
  // alike; the register's is what a save is measured against.
  fill(loaded, held);
  from_file = true;
  label_state.set_text("Société chargée d'un fichier : vérifiez-la, puis « Enregistrer » "
                       "l'inscrit dans le registre.");
  label_state.set_visible(true);
  show_all();
  entries[0].grab_focus();
  present();
}

CompanyRecord CompanyWindow::read_form() const {
  CompanyRecord record;
  for (std::size_t i = 0; i < kFields; ++i) {
    const auto member = CompanyRecord::fields[i].member;
    if (CompanyRecord::is_choice(CompanyRecord::fields[i])) {
      // Unticked, a value that was not the choice stays as it was.
      const bool was = shown.*member == std::string(CompanyRecord::kChosen);
      if (check_vat_on_debits.get_active()) record.*member = std::string(CompanyRecord::kChosen);
      else record.*member = was ? Text(std::string()) : shown.*member;
      continue;
    }
    const std::string text = entries[i].get_text();
    // A field never filled stays absent when its input is left empty.
    record.*member = text.empty() && !(shown.*member) ? Text() : Text(text);
  }
  return record;
}

bool CompanyWindow::has_changes() const {
  // A company read from a file is unsaved until it is in the register.
  return read_form() != shown || (from_file && read_form().to_fields() != stored);
}

bool CompanyWindow::save() {
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return false;
  const CompanyRecord edited = read_form();
  // Every problem named at once, the first one's input given the focus.
  std::string problems;
  Gtk::Entry* first = nullptr;
  for (std::size_t i = 0; i < kFields; ++i) {
    const Text& value = edited.*CompanyRecord::fields[i].member;
    if (!value) continue;
    if (auto problem = check_company_field(CompanyRecord::fields[i], *value)) {
      problems += (problems.empty() ? "" : "\n") + *problem;
      if (!first) first = &entries[i];
    }
  }
  if (!problems.empty()) {
    g_print("Société non enregistrée : saisie refusée\n");
    store_failure_dialog.report("La société n'a pas été enregistrée.", problems);
    if (first) first->grab_focus();
    return false;
  }
  if (edited.to_fields() == stored) return true;
  const RegisterResult written = shared->write_company(stored, edited.to_fields());
  if (written.outcome == RegisterOutcome::conflict) {
    store_failure_dialog.report(
        "La société n'a pas été enregistrée.",
        "Elle a été modifiée ailleurs (dans une autre fenêtre de Velmora ou par un autre "
        "programme) depuis que vous l'avez ouverte. Rien n'a été écrit ; votre saisie est "
        "gardée. Fermez sans enregistrer puis rouvrez « Modification donnée » pour la voir "
        "telle qu'elle est.");
    return false;
  }
  if (!written.done()) {
    report_failure("La société n'a pas été enregistrée.", written, [this] {
      if (save()) hide();
    });
    return false;
  }
  g_print("Enregistrement Société\n");
  shown = edited;
  stored = edited.to_fields();
  from_file = false;
  label_state.hide();
  return true;
}

void CompanyWindow::close_form(std::function<void()> then) {
  unsaved.settle(has_changes(), "Enregistrer les modifications de la société ?",
                 [this] { return save(); },
                 [this, then] {
                   // A discarded change does not come back at the next opening.
                   fill(shown, stored);
                   hide();
                   if (then) then();
                 });
}
