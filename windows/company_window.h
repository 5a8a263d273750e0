#pragma once

#include "customer/customer_customer.h"
#include "customer/unsaved_changes.h"
#include "invoices/company_record.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <array>

// "Société": the landlord's company and its two bank accounts, filled from
// the register, checked at "Enregistrer", written field by field.
class CompanyWindow : public CustomerCustomer {
 public:
  CompanyWindow();

  void set_register(TenantRegister& shared);

  // Fills the form from the register and shows it.
  void show_company();
  // Shows `loaded` (read from a company file) for review, against what the
  // register holds: nothing is stored before "Enregistrer".
  void show_loaded(const CompanyRecord& loaded);
  // What the form holds now, and whether it differs from what it was
  // filled against.
  CompanyRecord read_form() const;
  bool has_changes() const;
  // Checks and writes; false when the form was kept (refused, failed, or
  // the user cancelled).
  bool save();
  // Leaves the form, asking first when it holds changes; `then` runs once
  // it is left, never when the user chose to stay.
  void close_form(std::function<void()> then);
  Gtk::MessageDialog* unsaved_question_shown() { return unsaved.shown(); }

  Gtk::Button button_save;
  Gtk::Button button_cancel;
  // "Aucune société n'est encore enregistrée dans ce registre." when so.
  Gtk::Label label_state;

  static constexpr std::size_t kFields = CompanyRecord::fields.size();
  // One per field; a choice's entry is not shown, its check button is.
  std::array<Gtk::Entry, kFields> entries;
  Gtk::CheckButton check_vat_on_debits;

 private:
  void on_register_changed(const RegisterChange& change);
  void fill(const CompanyRecord& record, const CompanyFields& held);
  // The record from the register, or none when it could not be read.
  std::optional<CompanyRecord> read_register(bool& exists, CompanyFields& held);

  // What the form was filled with, and what the register held then: a save
  // writes only what differs from the latter (a new company's defaults
  // are written too, since the register holds nothing yet).
  CompanyRecord shown;
  CompanyFields stored;
  bool from_file = false;
  UnsavedQuestion unsaved{*this};
  sigc::connection register_changed;
};
