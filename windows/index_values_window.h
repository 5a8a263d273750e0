#pragma once

#include "customer/problem_dialog.h"
#include "customer/unsaved_changes.h"
#include "indexation/index_csv_import.h"
#include "register/tenant_register.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>

// "Indices de référence": the values kept, by series and quarter. "Ajouter"
// adds one typed twice, asking first when it moves by more than 10 % from a
// neighbouring quarter; "Importer…" reads a series exported by the
// statistics institute and adds what it brings once the user agreed. A kept
// value is never changed here. A value typed and not added is not lost
// without a question.
class IndexValuesWindow : public Gtk::Window {
 public:
  IndexValuesWindow();
  ~IndexValuesWindow() override;

  void set_register(TenantRegister& shared);
  void show_values();

  // "Ajouter": the form's value, or why not in `label_message`; asks when
  // it needs a confirmation. True when the value typed is kept now.
  bool add_typed();
  // Hides the window, asking first when a value typed would be lost; runs
  // `then` once it is hidden, never when the user keeps it open.
  void close_form(std::function<void()> then);
  Gtk::MessageDialog* unsaved_question_shown() { return unsaved.shown(); }
  // The file chosen for "Importer…", read as the series chosen: refused
  // with its line, or shown for the user to confirm.
  void import_file(const std::string& path, IndexSeries series);
  // The question on screen (a jump to confirm, an import to agree), or none.
  Gtk::MessageDialog* question_shown() { return question && question->get_visible() ? question.get() : nullptr; }

  Gtk::ComboBoxText combo_series;
  Gtk::TreeView view_values;
  Gtk::Entry entry_quarter;
  Gtk::Entry entry_value;
  Gtk::Entry entry_value_again;
  Gtk::Entry entry_published;
  Gtk::Label label_message;
  Gtk::Button button_add;
  Gtk::Button button_import;
  Gtk::Button button_close;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<Glib::ustring> quarter, value, published;
  };
  void build_layout();
  void reload();
  IndexSeries chosen_series() const;
  // Writes `values` and tells it; false when the register refused.
  bool store_values(const std::vector<IndexValue>& values);
  void ask(const std::string& what, const std::string& detail, const std::string& yes,
           std::function<void()> then);
  void on_import_clicked();
  bool has_typed_input() const;
  void clear_typed();

  TenantRegister* tenant_register = nullptr;
  std::vector<IndexValue> kept;
  Columns columns;
  Glib::RefPtr<Gtk::ListStore> store;
  std::unique_ptr<Gtk::MessageDialog> question;
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  Gtk::ComboBoxText combo_import_series;
  std::string last_folder;
  ProblemDialog problem_dialog;
  UnsavedQuestion unsaved{*this};
  sigc::connection register_changed;
  sigc::connection pending_reload;
};
