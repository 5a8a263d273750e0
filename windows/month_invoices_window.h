#pragma once

#include "customer/problem_dialog.h"
#include "einvoice/cii_invoice.h"
#include "invoices/month_invoices.h"
#include "register/tenant_register.h"
#include "windows/month_chooser.h"
#include "windows/job_progress.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/printsettings.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>

class EInvoiceBatch;
#include <optional>
#include <string>

// "Factures du mois": the invoices of the periods that start in the month
// chosen, the tenants left out and why, the totals, and the page of the
// invoice selected. Saving them as PDF or printing them issues them first;
// the list is computed once per month chosen and only the selected page is
// drawn.
class MonthInvoicesWindow : public Gtk::Window {
 public:
  MonthInvoicesWindow();
  ~MonthInvoicesWindow() override;

  // The main window's register; the list follows its changes.
  void set_register(TenantRegister& shared);

  // Shows the window on `month` of `year`, with the invoice of
  // `tenant_key` selected when the month has one, else the first.
  void show_month(int month, int year, const std::string& tenant_key = {});
  // "Imprimer Factures": the window on the current month, then at once its
  // print dialog.
  void show_and_print();

  // What the buttons do once the file is chosen; true once issued and the
  // writing under way (its pages drawn off the main loop, the outcome told
  // at the end). A destination the program holds is refused; a missing
  // extension added.
  bool save_pdf(const std::string& chosen);
  // While a save is drawn or written; "Annuler" stops it, leaving no file.
  bool saving() const { return job_row.running(); }
  // One Factur-X file per invoice of the month, issued first, in `folder`:
  // true once issued, the files then written off the main loop, and the
  // outcome told at the end.
  bool save_einvoices(const std::string& folder);
  bool writing_einvoices() const { return einvoice_batch != nullptr; }
  bool export_journal(const std::string& chosen);
  // Invoices exactly the days the list says no invoice covers.
  bool bill_uncovered_days();
  // GTK's print dialog, which goes on after this returns true; or with
  // EXPORT the same pages straight into `export_path` as PDF, true once
  // written.
  bool print(Gtk::PrintOperationAction action, const std::string& export_path = {});

  const MonthInvoices& month_shown() const { return list; }
  // The page in view, or nothing.
  const std::optional<Invoice>& page_shown() const { return page; }
  // The day the invoices are issued: today, unless a test says otherwise.
  std::function<CalendarDate()> today = local_today;
  // The tenant as its electronic invoice names it: what the tenant record
  // has today, unless a test says otherwise.
  std::function<EInvoiceBuyer(const Invoice&)> buyer_of = buyer_from_invoice;

  MonthChooser month_chooser;
  Gtk::TreeView view_invoices;
  Gtk::TreeView view_left_out;
  Gtk::Label label_totals;
  Gtk::Label label_notice;
  Gtk::DrawingArea page_view;
  Gtk::Button button_save_pdf;
  Gtk::Button button_save_einvoices;
  Gtk::Button button_print;
  Gtk::Button button_export_journal;
  Gtk::Button button_bill_days;
  Gtk::Button button_close;
  // The progress bar and "Annuler" of a save.
  JobProgress job_row;

 private:
  struct InvoiceColumns : Gtk::TreeModelColumnRecord {
    InvoiceColumns();
    Gtk::TreeModelColumn<Glib::ustring> tenant, period, pre_tax, vat, with_tax, number;
    Gtk::TreeModelColumn<int> index;
  };
  struct LeftOutColumns : Gtk::TreeModelColumnRecord {
    LeftOutColumns();
    Gtk::TreeModelColumn<Glib::ustring> tenant, reason;
  };

  void build_layout();
  void on_month_chosen();
  void on_register_changed(const RegisterChange& change);
  // Reads the month chosen from the register and lists it, keeping the
  // invoice of `keep` selected.
  void reload(const std::string& keep);
  void fill_lists();
  void reload_soon();
  void forget_file_dialog();
  // A save of the month: read and checked here, its requests made off the
  // main loop, issued on it, then its files made off it; false when it was
  // refused at once.
  bool begin_month_save(const std::shared_ptr<void>& save);
  void draw_pdf_of(const std::shared_ptr<void>& save);
  void write_einvoices_of(const std::shared_ptr<void>& save);
  void on_selection_changed();
  bool on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr);
  void on_save_pdf_clicked();
  void on_save_einvoices_clicked();
  void on_einvoices_written(bool cancelled);
  // Shows the progress bar and "Annuler", the buttons that would start
  // another save made insensitive; or puts everything back.
  void show_job(bool running);
  void on_print_clicked();
  void on_export_journal_clicked();
  // Says why the month cannot be issued now, if it cannot: true when it can.
  bool can_issue_or_tell();
  std::string selected_key();
  // A save dialog; `chosen` runs with the file the user accepts.
  void ask_file(const std::string& title, const std::string& name, const std::string& pattern,
                const std::string& pattern_name, std::function<void(const std::string&)> chosen);
  // What a print ends with, however it ended; `job` is the print's own state.
  void finish_print(const std::shared_ptr<void>& job, Gtk::PrintOperationResult result,
                    const std::string& failure);
  int chosen_month() const;
  int chosen_year() const;

  TenantRegister* tenant_register = nullptr;
  int register_generation = 0;  // one more at each register handed
  MonthInvoices list;
  std::optional<Invoice> page;
  std::string page_error;

  InvoiceColumns invoice_columns;
  LeftOutColumns left_out_columns;
  Glib::RefPtr<Gtk::ListStore> invoice_store;
  Glib::RefPtr<Gtk::ListStore> left_out_store;
  Gtk::Label label_left_out;
  ProblemDialog problem_dialog;

  Glib::RefPtr<Gtk::PrintSettings> print_settings;
  Glib::RefPtr<Gtk::PrintOperation> printing;  // while a print is under way
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  std::string last_folder;
  sigc::connection register_changed;
  sigc::connection pending_reload;
  sigc::connection pending_print;
  std::shared_ptr<EInvoiceBatch> einvoice_batch;  // while its files are written
  bool einvoices_required = true;
  std::string einvoices_month;
  // The last e-invoices not written, listed with the tenants left out while
  // their month is shown: tenant, why.
  std::vector<std::pair<std::string, std::string>> einvoices_refused;
  int einvoices_refused_month = 0, einvoices_refused_year = 0;
  Glib::ustring refusal_shown;  // the notice fill_lists last gave
  int listed_month = 0, listed_year = 0;
  bool filling = false;

  friend class MonthInvoicesProbe;
};
