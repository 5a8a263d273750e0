#include "windows/situation_window.h"

#include "shell/screen_fit.h"

#include <glibmm/main.h>

namespace {

std::string days_text(int days) { return days > 0 ? std::to_string(days) : std::string(); }

}  // namespace

SituationWindow::SituationWindow()
    : check_late_only("En retard seulement"),
      button_payment("Saisir un paiement…"),
      button_receipt("Quittance…"),
      button_reminder("Relance…"),
      button_credit_note("Avoir…"),
      button_close("Fermer") {
  set_title("Situation des locataires");
  fit_default_size(*this, 980, 640);
  hide_on_delete();
  receipt_window.set_transient_for(*this);
  rows = Gtk::ListStore::create(columns);
  list_situation.set_model(rows);
  const std::pair<const char*, const Gtk::TreeModelColumn<Glib::ustring>*> shown[] = {
      {"Société", &columns.company},       {"Code Comptable", &columns.code},
      {"Facturé", &columns.invoiced},      {"Payé", &columns.paid},
      {"Solde", &columns.balance},         {"Plus ancienne échéance impayée", &columns.oldest_due},
      {"Jours de retard", &columns.days_late},
      {"Prélèvement", &columns.collection}};
  for (const auto& [title, column] : shown) {
    const int number = list_situation.append_column(title, *column) - 1;
    // Amounts and days line up on the right, as a ledger's.
    if (number >= 2 && number != 5 && number != 7)
      if (auto* cell = list_situation.get_column_cell_renderer(number)) cell->set_alignment(1.0, 0.5);
    list_situation.get_column(number)->set_resizable(true);
  }
  scroll.add(list_situation);
  scroll.set_vexpand(true);
  scroll.set_min_content_height(60);
  chart_area.set_size_request(-1, 110);
  chart_area.signal_draw().connect(sigc::mem_fun(*this, &SituationWindow::on_draw_chart));

  label_totals_title.set_xalign(0);
  totals.attach(label_totals_title, 0, 0);
  int column = 1;
  for (auto* label : {&label_total_invoiced, &label_total_paid, &label_total_balance, &label_total_oldest,
                      &label_total_days}) {
    label->set_xalign(label == &label_total_oldest ? 0 : 1);
    totals.attach(*label, column++, 0);
  }
  label_status.set_xalign(0);
  label_status.set_line_wrap(true);

  for (Gtk::Button* button : {&button_payment, &button_receipt, &button_reminder, &button_credit_note})
    buttons.pack_start(*button, Gtk::PACK_SHRINK);
  buttons.pack_end(button_close, Gtk::PACK_SHRINK);
  layout.set_border_width(10);
  layout.pack_start(chart_area, Gtk::PACK_SHRINK);
  layout.pack_start(check_late_only, Gtk::PACK_SHRINK);
  layout.pack_start(scroll, Gtk::PACK_EXPAND_WIDGET);
  totals_scroll.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  totals_scroll.set_hadjustment(scroll.get_hadjustment());
  totals_scroll.add(totals);
  layout.pack_start(totals_scroll, Gtk::PACK_SHRINK);
  layout.pack_start(label_status, Gtk::PACK_SHRINK);
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();

  // The totals stand under their columns, however wide these are made.
  list_situation.signal_size_allocate().connect([this](Gtk::Allocation&) {
    auto width = [this](int number) { return list_situation.get_column(number)->get_width(); };
    label_totals_title.set_size_request(width(0) + width(1), -1);
    int number = 2;
    for (auto* label : {&label_total_invoiced, &label_total_paid, &label_total_balance, &label_total_oldest,
                        &label_total_days})
      label->set_size_request(width(number++), -1);
  });
  check_late_only.signal_toggled().connect(sigc::mem_fun(*this, &SituationWindow::refresh));
  list_situation.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &SituationWindow::follow_selection));
  button_payment.signal_clicked().connect([this] {
    if (open_payment) open_payment(chosen_code());
  });
  button_receipt.signal_clicked().connect([this] {
    if (tenant_register) receipt_window.show_for(chosen_code(), &desk.book().account(chosen_code()));
  });
  button_reminder.signal_clicked().connect([this] {
    if (open_reminders) open_reminders(chosen_code());
  });
  button_credit_note.signal_clicked().connect([this] {
    if (open_credit_note) open_credit_note(chosen_code());
  });
  button_close.signal_clicked().connect([this] { hide(); });
  follow_selection();
}

void SituationWindow::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  desk.set_register(shared);
  receipt_window.set_register(shared);
  register_changed.disconnect();
  register_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &SituationWindow::on_register_changed));
}

void SituationWindow::hooks_changed() { follow_selection(); }

void SituationWindow::follow_selection() {
  const bool chosen = !chosen_code().empty();
  button_payment.set_sensitive(static_cast<bool>(open_payment));
  button_receipt.set_sensitive(chosen);
  button_reminder.set_sensitive(static_cast<bool>(open_reminders));
  button_credit_note.set_sensitive(chosen && static_cast<bool>(open_credit_note));
}

std::string SituationWindow::chosen_code() const {
  const auto selected = const_cast<Gtk::TreeView&>(list_situation).get_selection()->get_selected();
  return selected ? Glib::ustring((*selected)[columns.code]).raw() : std::string();
}

void SituationWindow::show_situation() {
  if (!reachable_register("Situation des locataires")) return;
  refresh();
  present();
}

void SituationWindow::refresh() {
  const RegisterResult read = desk.reload();
  if (!read.done()) {
    // The last rows read stay, said not current.
    label_status.set_text("Le registre n'a pas pu être lu : " + read.reason + ". La liste montre la dernière lecture.");
    return;
  }
  const CalendarDate day = today();
  const Situation situation = desk.book().situation(desk.identities(), day, check_late_only.get_active());
  const std::string kept = chosen_code();
  // Detached while refilled: a long list is not laid out row by row.
  list_situation.unset_model();
  rows->clear();
  Gtk::TreeModel::iterator again;
  for (const SituationRow& line : situation.rows) {
    Gtk::TreeModel::Row row = *rows->append();
    row[columns.company] = line.company;
    row[columns.code] = line.code;
    row[columns.invoiced] = format_amount(line.invoiced - line.credited);
    row[columns.paid] = format_amount(line.paid);
    row[columns.balance] = format_amount(line.balance);
    row[columns.oldest_due] = line.oldest_unpaid_due ? line.oldest_unpaid_due->french() : std::string();
    row[columns.days_late] = days_text(line.days_late);
    row[columns.collection] = desk.collections_asked(line.code);
    if (!kept.empty() && line.code == kept) again = row;
  }
  list_situation.set_model(rows);
  if (again) list_situation.get_selection()->select(again);
  const SituationRow& sum = situation.totals;
  label_total_invoiced.set_text(format_amount(sum.invoiced - sum.credited));
  label_total_paid.set_text(format_amount(sum.paid));
  label_total_balance.set_text(format_amount(sum.balance));
  label_total_oldest.set_text(sum.oldest_unpaid_due ? sum.oldest_unpaid_due->french() : std::string());
  label_total_days.set_text(days_text(sum.days_late));
  label_status.set_text(std::to_string(situation.rows.size()) +
                        (situation.rows.size() > 1 ? " locataires" : " locataire") + " au " + day.french());
  picture.year = day.year;
  picture.months = desk.book().year_chart(day.year);
  chart_area.queue_draw();
  follow_selection();
}

bool SituationWindow::on_draw_chart(const Cairo::RefPtr<Cairo::Context>& cr) {
  picture.draw(cr->cobj(), chart_area.get_allocated_width(), chart_area.get_allocated_height());
  return true;
}

void SituationWindow::on_register_changed(const RegisterChange& change) {
  if (!get_visible()) return;
  if (!change.accounts && !change.journal && !change.everything && change.keys.empty()) return;
  if (pending_refresh.connected()) return;
  pending_refresh = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        refresh();
        return false;
      },
      *this));
}
