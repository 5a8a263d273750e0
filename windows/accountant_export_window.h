#pragma once

#include "customer/customer_customer.h"
#include "invoices/calendar_date.h"
#include "windows/job_progress.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <memory>

// "Exporter pour le comptable": the year and the folder chosen, the
// accountant's file of that year written there from the register.
class AccountantExportWindow : public CustomerCustomer {
 public:
  AccountantExportWindow();
  ~AccountantExportWindow() override;

  // Shows the window on the last closed year.
  void show_export();
  // What "Exporter" does: the register read here, the file made off the
  // main loop; true once it is being made, the outcome told at the end.
  bool export_now();
  bool exporting() const { return job_row.running(); }

  // Today, unless a test says otherwise.
  std::function<CalendarDate()> today;

  Gtk::SpinButton spin_year;
  Gtk::Entry entry_folder;
  Gtk::Button button_choose_folder;
  // The name of the file the year gives, or why there is none yet.
  Gtk::Label label_file;
  Gtk::Label label_notice;
  Gtk::Button button_export;
  Gtk::Button button_close;
  JobProgress job_row;

 private:
  void show_file_name();
  void on_choose_folder();
  std::unique_ptr<Gtk::FileChooserDialog> folder_dialog;
  sigc::connection year_changed;
};
