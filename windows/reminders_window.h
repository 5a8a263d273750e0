#pragma once

#include "customer/customer_customer.h"
#include "payments/account_book.h"
#include "payments/reminder_letter.h"
#include "windows/job_progress.h"

#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// "Relances": the invoices past due and still owed, with their days late
// and the next step for each; the letters of those chosen written as one
// PDF, and the day they were sent noted in the register. It follows the
// register's changes as they come.
class RemindersWindow : public CustomerCustomer {
 public:
  RemindersWindow();
  ~RemindersWindow() override;

  void set_register(TenantRegister& shared);

  // Every tenant's invoices.
  void show_reminders();
  // Only those of the tenant of "Code Comptable" `code`.
  void show_for_tenant(const std::string& code);

  // Reads the register again and shows what it holds now.
  void reload();
  // Chooses, or no longer, the invoice `number` for a letter; an invoice
  // reminded today is not offered again.
  void set_chosen(const std::string& number, bool chosen);
  std::vector<std::string> chosen() const;
  // The letters of the invoices chosen written at `chosen_path`, then
  // their sending noted; true once they are being written, off the main
  // loop. The sending is noted only once the file is whole, never for a
  // writing cancelled.
  bool write_letters(const std::string& chosen_path);
  bool writing() const { return job_row.running(); }

  const std::vector<ReminderLine>& lines_shown() const { return lines; }
  // Today, unless a test says otherwise.
  std::function<CalendarDate()> today;

  Gtk::Label label_tenant;
  Gtk::TreeView view_reminders;
  Gtk::Label label_state;
  Gtk::Label label_notice;
  Gtk::Button button_all_tenants;
  Gtk::Button button_letters;
  Gtk::Button button_close;
  JobProgress job_row;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<bool> offered;
    Gtk::TreeModelColumn<Glib::ustring> company;
    Gtk::TreeModelColumn<Glib::ustring> code;
    Gtk::TreeModelColumn<Glib::ustring> number;
    Gtk::TreeModelColumn<Glib::ustring> due;
    Gtk::TreeModelColumn<Glib::ustring> amount;
    Gtk::TreeModelColumn<Glib::ustring> open;
    Gtk::TreeModelColumn<Glib::ustring> days;
    Gtk::TreeModelColumn<Glib::ustring> sent;
    Gtk::TreeModelColumn<Glib::ustring> step;
  };
  void fill();
  bool reminded_today(const ReminderLine& line) const;
  void on_letters_clicked();
  bool note_sent(const std::vector<ReminderLetter>& letters, const std::string& path);
  void on_register_changed(const RegisterChange& change);

  Columns columns;
  Glib::RefPtr<Gtk::ListStore> store;
  std::vector<ReminderLine> lines;
  std::set<std::string> chosen_numbers;
  std::string tenant_code;  // empty: every tenant
  std::string last_folder;
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  sigc::connection register_changed;
  sigc::connection pending_reload;
  int register_generation = 0;  // one more at each register handed
};
