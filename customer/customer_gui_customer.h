#pragma once

#include "customer/customer_customer.h"
#include "customer/unsaved_changes.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/notebook.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The tenant form: one input per record member on four notebook pages.
// Built hidden and untitled; the add and edit windows place box_form.
class CustomerGuiCustomer : public CustomerCustomer {
 public:
  // The notice of an unreadable indexation clause, when on screen.
  Gtk::MessageDialog* clause_notice_shown() {
    return clause_notice && clause_notice->get_visible() ? clause_notice.get() : nullptr;
  }
  Gtk::Entry entry_accounting_coding;
  Gtk::Entry entry_company_name;
  Gtk::Entry entry_responsible_name;
  Gtk::Entry entry_tenant_address;
  Gtk::Entry entry_tenant_address_complement;
  Gtk::Entry entry_tenant_postal_code;
  Gtk::Entry entry_phone_number;
  Gtk::Entry entry_rented_property_address;
  Gtk::Entry entry_cadastral_plan;
  Gtk::Entry entry_building_surface;
  Gtk::Entry entry_field_surface;
  Gtk::Entry entry_rent_beginning;
  Gtk::Entry entry_rent_ending;
  Gtk::ComboBoxText combo_rent_review;
  Gtk::Entry entry_annual_rent_pre_tax;
  Gtk::Entry entry_index_type;
  Gtk::Entry entry_reference_quarter;
  Gtk::Entry entry_base_index;
  Gtk::ComboBoxText combo_quarter_review;
  Gtk::ComboBoxText combo_rent_periodicity;
  Gtk::Entry entry_new_index;
  Gtk::Entry entry_last_index;
  Gtk::Entry entry_security_deposit_pre_tax;
  Gtk::Entry entry_security_deposit_included_tax;
  Gtk::Entry entry_provisions_for_expenses;
  Gtk::Entry entry_expenses_payment_receipt;
  Gtk::Entry entry_last_annual_rental_pre_tax;
  Gtk::Entry entry_last_annual_rental_pre_tax_and_pre_charges;
  Gtk::Entry entry_last_annual_rental_with_tax_and_pre_charges;
  Gtk::Entry entry_last_annual_rental_pre_tax_and_charges;
  Gtk::Entry entry_last_annual_rental_with_tax_and_charges;
  Gtk::ComboBoxText combo_iban_code;
  // The page "Facturation": the tenant's billing details, kept beside the
  // record under its "Code Comptable".
  Gtk::Entry entry_town;
  Gtk::Entry entry_country;
  Gtk::Entry entry_siren;
  Gtk::Entry entry_vat_number;
  Gtk::Entry entry_billing_email;
  Gtk::Entry entry_einvoice_address;
  Gtk::CheckButton check_sme;
  // The SEPA direct debit mandate, on the same page.
  Gtk::Entry entry_mandate_reference;
  Gtk::Entry entry_mandate_signed;
  Gtk::ComboBoxText combo_mandate_scheme;
  Gtk::ComboBoxText combo_mandate_sequence;
  Gtk::Entry entry_debtor_iban;
  Gtk::Entry entry_debtor_bic;
  Gtk::Box box_form;

  // What the form held at the last save.
  CustomerDataCustomer data_customer;

  // The form is on screen and an input differs from what it was filled
  // with.
  bool has_unsaved_changes() const;
  // Before the form is closed, hidden or filled with another tenant: when
  // it holds changes, asks "Enregistrer", "Ne pas enregistrer" or
  // "Annuler", without a main loop of its own. Runs `then` once the form
  // may be left: at once when nothing would be lost, after a save that
  // stored, or on "Ne pas enregistrer"; never on "Annuler" or a save that
  // failed.
  void settle_changes(std::function<void()> then);
  // The question on screen, if it is.
  Gtk::MessageDialog* unsaved_question_shown();

  // The answers of that question.
  static constexpr int kSave = UnsavedQuestion::kSave;
  static constexpr int kDiscard = UnsavedQuestion::kDiscard;
  static constexpr int kCancel = UnsavedQuestion::kCancel;

  // Which of the company's accounts the chosen "Code IBAN" names now:
  // its bank and IBAN, masked but for the last four characters.
  Gtk::Label label_iban_account;

  // Also listens to the register: the account follows the company.
  void set_register(TenantRegister& shared);

 protected:
  CustomerGuiCustomer();

  // What the form is compared with: what it holds now, just filled.
  void remember_filled();
  // Shows the first page with the focus in its first input, where typing
  // goes when the form opens.
  void focus_first_input();
  // Enter saves in the last input of the form only: `save` is the
  // window's default while the focus is there.
  void save_on_enter_in_last_input(Gtk::Button& save);
  // A tenant without a company name is not stored: the field is shown and
  // said to be needed. True when `record` was refused so.
  bool refuse_blank_name(const CustomerDataCustomer& record);
  // An amount or a date that the invoice could not read is not stored
  // either: its page is shown, the input focused and the refusal names it;
  // every input keeps its text. True when `record` was refused so.
  bool refuse_unreadable_input(const CustomerDataCustomer& record, const std::string& what);

  // Set by each window: saves what the form holds, true when stored; and
  // the question asked before unsaved input would be lost.
  std::function<bool()> save_form;
  std::function<std::string()> unsaved_question;

  // What the form was filled with.
  CustomerDataCustomer filled;
  TenantDetails filled_details;

  // The page "Facturation" as typed, and filled from `details` (the
  // defaults when there are none).
  void read_details(TenantDetails& details) const;
  void show_details(const std::optional<TenantDetails>& details);
  // Details that the invoice could not use are not stored: the page is
  // shown, the field focused and named. Otherwise `details` is kept as the
  // register keeps it (SIREN and VAT number without spaces). True when
  // refused.
  bool refuse_unusable_details(TenantDetails& details, const std::string& what);
  // A refusal of the register that names the "Code Comptable": shown on
  // the first page, with the field focused.
  void point_at_code();
  // Once `saved` is stored: tells, without refusing anything, that its
  // indexation clause cannot be read, so that its rent would not be revised.
  void tell_unreadable_clause(const CustomerDataCustomer& saved);
  std::unique_ptr<Gtk::MessageDialog> clause_notice;

  // One input and the record member it shows, in form order: an entry, or
  // a list with the lookup that gives the position of a record's label.
  struct FormInput {
    Gtk::Entry* entry;
    Gtk::ComboBoxText* combo;
    int (*position_of)(const char* label);
    Text CustomerDataCustomer::*member;
  };
  const std::vector<FormInput>& form_inputs() const { return inputs; }

  // Copies every input, as text, into `record`.
  void read_form(CustomerDataCustomer& record) const;
  // Says which account the chosen bank code names, from the register.
  void show_account();
  void on_company_changed(const RegisterChange& change);

 private:
  // The title bar's close and Escape: asked first when there are changes.
  void close_asking();

  UnsavedQuestion unsaved{*this};

  std::vector<FormInput> inputs;
  std::vector<int> input_pages;  // from 0, beside `inputs`
  Gtk::Notebook notebook;
  sigc::connection company_changed;
};
