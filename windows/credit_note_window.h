#pragma once

#include "customer/problem_dialog.h"
#include "invoices/month_invoices.h"
#include "payments/credit_note_issue.h"
#include "register/tenant_register.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// "Avoir": a credit note on one issued invoice, for the whole of what it
// still holds or for an amount, with its reason; issued by the register,
// then saved as a PDF drawn as the invoice is.
class CreditNoteWindow : public Gtk::Window {
 public:
  CreditNoteWindow();
  ~CreditNoteWindow() override;

  void set_register(TenantRegister& shared);
  // Shows the window on the invoice `number`, its form empty.
  void show_for_invoice(const std::string& number);
  // Shows it on the newest invoice of the account `code`; "Facture" offers
  // the account's other invoices.
  void show_for_tenant(const std::string& code);

  // What the buttons do; true when it was done.
  bool issue();
  bool save_pdf(const std::string& chosen);

  const std::optional<CreditNoteSubject>& subject_shown() const { return subject; }
  const std::optional<Invoice>& issued_page() const { return issued; }
  // The day the credit note is issued: today, unless a test says otherwise.
  std::function<CalendarDate()> today = local_today;

  Gtk::ComboBoxText combo_invoice;
  Gtk::Label label_invoice;
  Gtk::Label label_holds;
  Gtk::RadioButton radio_full;
  Gtk::RadioButton radio_amount;
  Gtk::Entry entry_amount;
  Gtk::Entry entry_reason;
  Gtk::Button button_issue;
  Gtk::Label label_notice;
  Gtk::Button button_save_pdf;
  Gtk::Button button_close;

 private:
  void on_register_changed(const RegisterChange& change);
  void on_invoice_chosen();
  // Reads the invoice again and shows what it holds now.
  void refresh();
  void update_sensitivity();
  void on_save_pdf_clicked();

  TenantRegister* tenant_register = nullptr;
  std::string invoice_number;
  std::optional<CreditNoteSubject> subject;
  std::optional<Invoice> issued;
  ProblemDialog problem_dialog;
  std::unique_ptr<Gtk::FileChooserDialog> file_dialog;
  std::string last_folder;
  sigc::connection register_changed;
  bool filling_invoices = false;

  friend struct CreditNoteWindowProbe;
};
