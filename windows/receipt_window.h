#pragma once

#include "customer/customer_customer.h"
#include "invoices/month_invoices.h"
#include "payments/rent_receipt.h"
#include "windows/job_progress.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/printoperation.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// "Quittance": the receipt of one of a tenant's invoices that received a
// payment, shown as it prints, saved as PDF or printed.
class ReceiptWindow : public CustomerCustomer {
 private:
  // Declared first, so that they outlive the widgets they hold.
  Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 6};

 public:
  ReceiptWindow();

  // The invoices of `code` that received a payment, the latest first; on
  // `known`, its account as just read, when the caller has it.
  void show_for(const std::string& code, const TenantAccount* known = nullptr);
  // Writes the receipt shown where the user chose; true once it is being
  // written, off the main loop, the outcome told at the end.
  bool save_pdf(const std::string& chosen);
  bool saving() const { return job_row.running(); }
  // The receipt shown, when there is one.
  const std::optional<RentReceipt>& receipt() const { return shown; }

  std::function<CalendarDate()> today = local_today;

  Gtk::ComboBoxText combo_invoice;
  Gtk::Label label_state;
  Gtk::DrawingArea page_view;
  Gtk::Button button_save;
  Gtk::Button button_print;
  Gtk::Button button_close;
  JobProgress job_row;

 private:
  void on_invoice_chosen();
  bool on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr);
  void on_save_clicked();
  void on_print_clicked();

  std::string tenant_code;
  std::vector<JournalEntry> entries;  // as combo_invoice lists them
  std::optional<TenantAccount> account;
  std::optional<RentReceipt> shown;
  std::string last_folder;
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  // Kept while its dialog is on screen.
  Glib::RefPtr<Gtk::PrintOperation> printing;
};
