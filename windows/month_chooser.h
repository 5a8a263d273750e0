#pragma once

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/spinbutton.h>
#include <sigc++/signal.h>

// "Mois" and "Année" side by side: the month of a year a window shows.
class MonthChooser : public Gtk::Box {
 public:
  MonthChooser();

  // Shows `month` (1 to 12) of `year` without telling `signal_chosen`.
  void set_month(int month, int year);
  int month() const;  // 1 to 12; January while none is chosen
  int year() const;

  // The user chose another month or year.
  sigc::signal<void()> signal_chosen;

  Gtk::ComboBoxText combo_month;
  Gtk::SpinButton spin_year;

 private:
  bool filling = false;
};
