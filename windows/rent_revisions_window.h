#pragma once

#include "customer/problem_dialog.h"
#include "indexation/month_revisions.h"
#include "register/tenant_register.h"
#include "windows/month_chooser.h"
#include "windows/job_progress.h"

#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// "Révisions des loyers": the leases whose rent review falls in the month
// chosen (the next one at first), each with its index, its current and new
// rent and what the revision says; "Appliquer" writes the chosen ones,
// "Annuler la révision" undoes one applied by mistake, and "Lettre de
// révision…" writes the letters to the tenants as one PDF.
class RentRevisionsWindow : public Gtk::Window {
 public:
  RentRevisionsWindow();
  ~RentRevisionsWindow() override;

  void set_register(TenantRegister& shared);
  // Shows the window on `month` of `year`.
  void show_month(int month, int year);
  // The next month after today's, where the window opens.
  void show_next_month();

  // What the buttons do once the rows are chosen; the outcome is told in
  // `label_result`. Rows that can be revised are chosen at first.
  void apply_chosen();
  void undo_chosen();
  // The letters of the chosen rows that have a revision, into `chosen`;
  // true once they are being written, off the main loop, the outcome told
  // at the end.
  bool save_letters(const std::string& chosen);
  bool writing() const { return job_row.running(); }

  const MonthRevisions& shown() const { return list; }
  // Chooses or leaves the row at `index`.
  void choose_row(std::size_t index, bool chosen);

  MonthChooser month_chooser;
  Gtk::TreeView view_revisions;
  Gtk::Label label_result;
  Gtk::Button button_apply;
  Gtk::Button button_undo;
  Gtk::Button button_letters;
  Gtk::Button button_close;
  JobProgress job_row;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<Glib::ustring> name, series, current_index, new_index, current_rent, new_rent, note;
    Gtk::TreeModelColumn<unsigned> index;
  };
  void build_layout();
  void reload();
  // The rows of the tenants changed since, read again alone.
  void follow_changed();
  // Fills the view from `list`: the rows named in `kept` chosen, or, for
  // a month newly shown, every row that can be revised.
  void fill_view(const std::optional<std::vector<std::string>>& kept);
  void on_register_changed(const RegisterChange& change);
  std::vector<std::size_t> chosen_rows() const;
  std::vector<std::string> chosen_names() const;
  void on_letters_clicked();

  TenantRegister* tenant_register = nullptr;
  MonthRevisions list;
  Columns columns;
  Glib::RefPtr<Gtk::ListStore> store;
  std::string last_folder;
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  ProblemDialog problem_dialog;
  sigc::connection register_changed;
  sigc::connection pending_reload;
  sigc::connection pending_follow;
  std::vector<std::int64_t> changed_keys;
};
