#include "windows/month_chooser.h"

#include "billing/billing_type.h"

#include <gtkmm/label.h>

#include <algorithm>

MonthChooser::MonthChooser() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  for (const char* name : billing_labels::months_fr) combo_month.append(name);
  spin_year.set_range(1900, 2999);
  spin_year.set_increments(1, 10);
  spin_year.set_digits(0);
  spin_year.set_numeric(true);

  auto* month_caption = Gtk::make_managed<Gtk::Label>("_Mois :", true);
  month_caption->set_mnemonic_widget(combo_month);
  auto* year_caption = Gtk::make_managed<Gtk::Label>("_Année :", true);
  year_caption->set_mnemonic_widget(spin_year);
  pack_start(*month_caption, false, false, 0);
  pack_start(combo_month, false, false, 0);
  pack_start(*year_caption, false, false, 12);
  pack_start(spin_year, false, false, 0);

  const auto chosen = [this] {
    if (!filling) signal_chosen.emit();
  };
  combo_month.signal_changed().connect(chosen);
  spin_year.signal_value_changed().connect(chosen);
}

void MonthChooser::set_month(int month, int year) {
  filling = true;
  combo_month.set_active(std::clamp(month, 1, 12) - 1);
  spin_year.set_value(year);
  filling = false;
}

int MonthChooser::month() const {
  const int row = combo_month.get_active_row_number();
  return row < 0 ? 1 : row + 1;
}

int MonthChooser::year() const { return spin_year.get_value_as_int(); }
