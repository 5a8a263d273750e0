/*
 * Shows what tenants owe, from the shared account book, as a list with totals, a year's chart and
 * buttons leading to payments, receipts, reminders and credit notes. `refresh` is the path by
 * which book data reaches the widgets: opening the window, ticking the late-only box and the
 * book's update signal lead to it. It sizes the columns, hands the rows to the list model, then
 * fills the totals and the chart. The selected row gives the tenant's code, which decides what
 * buttons are usable and is passed to what they open.
 */
#include "windows/situation_window.h"

#include "shell/screen_fit.h"

#include <glibmm/main.h>
#include <gtkmm/cellrenderertext.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <sigc++/adaptors/track_obj.h>

namespace {

std::string days_text(int days) { return days > 0 ? std::to_string(days) : std::string(); }

// The characters of an amount as format_amount writes it: its digits, one
// separator per three of them, the sign.
long amount_length(Cents cents) {
  // Only the whole part is counted, which is enough to rank amounts by length. For -123456789
  // cents the quotient is -1234567: 7 digits, 2 separators and a sign make 10. Dividing before
  // changing the sign keeps even the lowest value from overflowing.
  long digits = 1;
  for (Cents rest = cents < 0 ? -(cents / 100) : cents / 100; rest >= 10; rest /= 10) ++digits;
  return digits + (digits - 1) / 3 + (cents < 0 ? 1 : 0);
}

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
  list_situation.set_model(rows);
  const std::pair<const char*, const Gtk::TreeModelColumn<Glib::ustring>*> shown[] = {
      {"Société", &columns.company},       {"Code Comptable", &columns.code},
      {"Facturé", &columns.invoiced},      {"Payé", &columns.paid},
      {"Solde", &columns.balance},         {"Plus ancienne échéance impayée", &columns.oldest_due},
      {"Jours de retard", &columns.days_late},
      {"Prélèvement", &columns.collection}};
  for (const auto& [title, column] : shown) {
    // append_column returns the count of columns after the addition, so one less is the index: the
    // third column returns 3 and is number 2. The names, the due date (5) and the collections (7)
    // stay on the left.
    const int number = list_situation.append_column(title, *column) - 1;
    // Amounts and days line up on the right, as a ledger's.
    if (number >= 2 && number != 5 && number != 7)
      if (auto* cell = list_situation.get_column_cell_renderer(number)) cell->set_alignment(1.0, 0.5);
    list_situation.get_column(number)->set_resizable(true);
    // Fixed height mode requires every column to have fixed sizing, so this comes before it is
    // switched on.
    list_situation.get_column(number)->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  }
  // Every row is one line high, and the columns are as wide as their widest
  // texts, measured once per refresh: the view then measures only the rows
  // it draws, however long the list.
  list_situation.set_fixed_height_mode(true);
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
  // Sharing the list's adjustment makes the totals move sideways with it.
  totals_scroll.set_hadjustment(scroll.get_hadjustment());
  totals_scroll.add(totals);
  layout.pack_start(totals_scroll, Gtk::PACK_SHRINK);
  layout.pack_start(label_status, Gtk::PACK_SHRINK);
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();

  // The totals stand under their columns, however wide these are made.
  list_situation.signal_size_allocate().connect([this](Gtk::Allocation&) {
    // The title covers list columns 0 and 1, and the five labels columns 2 to 6. A column added or
    // moved in the list must be followed here and in the grid.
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
    if (tenant_register && book) receipt_window.show_for(chosen_code(), &book->book().account(chosen_code()));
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

void SituationWindow::set_register(TenantRegister& shared, KeptAccountBook& accounts) {
  CustomerCustomer::set_register(shared);
  receipt_window.set_register(shared);
  book = &accounts;
  // Without this, a second call would leave the former connection still refreshing the window.
  book_updated.disconnect();
  // track_obj drops the connection when the window is destroyed. A hidden window skips the update,
  // as `show_situation` refreshes before it presents.
  book_updated = accounts.signal_updated.connect(sigc::track_obj(
      [this] {
        if (get_visible()) refresh();
      },
      *this));
}

void SituationWindow::hooks_changed() { follow_selection(); }

// A payment or a reminder can be opened with no tenant chosen, the hook then getting an empty
// code; a receipt and a credit note need a row selected.
void SituationWindow::follow_selection() {
  const bool chosen = !chosen_code().empty();
  button_payment.set_sensitive(static_cast<bool>(open_payment));
  button_receipt.set_sensitive(chosen);
  button_reminder.set_sensitive(static_cast<bool>(open_reminders));
  button_credit_note.set_sensitive(chosen && static_cast<bool>(open_credit_note));
}

std::string SituationWindow::chosen_code() const {
  const auto selected = const_cast<Gtk::TreeView&>(list_situation).get_selection()->get_selected();
  const SituationRow* row = shown_rows.row_of(selected);
  return row ? row->code : std::string();
}

void SituationWindow::show_situation() {
  if (!reachable_register("Situation des locataires")) return;
  if (book) book->begin();
  refresh();
  present();
}

// Three outcomes: a book not ready empties the rows, totals and chart; a failed rereading changes
// only the status text; otherwise all is rebuilt from the book.
void SituationWindow::refresh() {
  if (!book) return;
  if (!book->ready()) {
    // Nothing of another register stays in view meanwhile.
    if (!shown_rows.rows().empty()) shown_rows.show({}, list_situation);
    for (auto* label : {&label_total_invoiced, &label_total_paid, &label_total_balance, &label_total_oldest,
                        &label_total_days})
      label->set_text("");
    picture.months = {};
    chart_area.queue_draw();
    const RegisterResult& read = book->last_result();
    label_status.set_text(read.done() ? "Calcul de la situation en cours…"
                                      : "Le registre n'a pas pu être lu : " + read.reason + ".");
    return;
  }
  if (const RegisterResult& read = book->last_result(); !read.done()) {
    // The last rows read stay, said not current.
    label_status.set_text("Le registre n'a pas pu être lu : " + read.reason + ". La liste montre la dernière lecture.");
    return;
  }
  const CalendarDate day = today();
  Situation situation = book->situation(day, check_late_only.get_active());
  // Read before the rows are replaced, since the code is looked up in the rows shown. The tenant
  // is then sought by code, as its position may differ, and nothing is selected again if the
  // late-only filter has left it out.
  const std::string kept = chosen_code();
  const std::size_t count = situation.rows.size();
  std::optional<std::size_t> again;
  for (std::size_t i = 0; i < count && !kept.empty() && !again; ++i)
    if (situation.rows[i].code == kept) again = i;
  // Must precede the move on the next line, which gives the rows away; `count` was taken earlier
  // for the same reason, and the totals are a separate member.
  size_columns(situation.rows);
  shown_rows.show(std::move(situation.rows), list_situation);
  if (again) {
    Gtk::TreePath path;
    path.push_back(static_cast<int>(*again));
    list_situation.get_selection()->select(path);
  }
  const SituationRow& sum = situation.totals;
  label_total_invoiced.set_text(format_amount(sum.invoiced - sum.credited));
  label_total_paid.set_text(format_amount(sum.paid));
  label_total_balance.set_text(format_amount(sum.balance));
  label_total_oldest.set_text(sum.oldest_unpaid_due ? sum.oldest_unpaid_due->french() : std::string());
  label_total_days.set_text(days_text(sum.days_late));
  label_status.set_text(std::to_string(count) + (count > 1 ? " locataires" : " locataire") + " au " +
                        day.french());
  picture.year = day.year;
  picture.months = book->year_chart(day.year);
  chart_area.queue_draw();
  follow_selection();
}

// Texts are ranked by a cheap length, then only the leading ones are measured in pixels, so that a
// long list costs few text layouts.
void SituationWindow::size_columns(const std::vector<SituationRow>& shown) {
  int separator = 0;
  gtk_widget_style_get(GTK_WIDGET(list_situation.gobj()), "horizontal-separator", &separator, nullptr);
  const std::size_t count = shown.size();
  for (int number = 0; number < SituationRowsModel::column_count; ++number) {
    Gtk::TreeViewColumn* column = list_situation.get_column(number);
    auto* cell = dynamic_cast<Gtk::CellRendererText*>(list_situation.get_column_cell_renderer(number));
    if (!column || !cell) continue;
    // The rows whose text is the longest: the widest among them is measured.
    std::vector<std::pair<long, std::size_t>> longest;
    longest.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const SituationRow& row = shown[i];
      long length = 0;
      switch (number) {
        case SituationRowsModel::company:
          length = g_utf8_strlen(row.company.c_str(), -1);
          break;
        case SituationRowsModel::code:
          length = g_utf8_strlen(row.code.c_str(), -1);
          break;
        case SituationRowsModel::invoiced:
          length = amount_length(row.invoiced - row.credited);
          break;
        case SituationRowsModel::paid:
          length = amount_length(row.paid);
          break;
        case SituationRowsModel::balance:
          length = amount_length(row.balance);
          break;
        case SituationRowsModel::oldest_due:
          // Dates all rank alike, ahead of rows without one.
          length = row.oldest_unpaid_due ? 10 : 0;
          break;
        case SituationRowsModel::collection:
          length = g_utf8_strlen(row.collections_asked.c_str(), -1);
          break;
        default:
          // The number ranks itself, since a larger one has at least as many digits: 120 comes
          // before 45.
          length = row.days_late;
          break;
      }
      longest.emplace_back(length, i);
    }
    // In a proportional font the text with the most characters need not be the widest, so up to 24
    // are measured. An empty list gives 0, and the heading alone sets the width.
    const std::size_t measured = std::min<std::size_t>(longest.size(), 24);
    std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(measured), longest.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    int widest = 0;
    for (std::size_t k = 0; k < measured; ++k) {
      // The view's own renderer is borrowed so that its font and padding count; the view sets the
      // text again when it draws a row.
      cell->property_text() = SituationRowsModel::text(shown[longest[k].second], number);
      int minimum = 0, natural = 0;
      cell->get_preferred_width(list_situation, minimum, natural);
      widest = std::max(widest, natural + separator);
    }
    int button_minimum = 0, button_natural = 0;
    if (Gtk::Widget* button = column->get_button()) button->get_preferred_width(button_minimum, button_natural);
    // The heading must fit too: texts needing 86 pixels under a heading of 120 give 120.
    column->set_fixed_width(std::max(widest, button_natural));
  }
}

// Returning true ends the handling of the draw signal here.
bool SituationWindow::on_draw_chart(const Cairo::RefPtr<Cairo::Context>& cr) {
  picture.draw(cr->cobj(), chart_area.get_allocated_width(), chart_area.get_allocated_height());
  return true;
}

