#pragma once

#include "customer/customer_customer.h"

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <vector>

// The tenant form: one input per record member on four notebook pages.
// Built hidden and untitled; the add and edit windows place box_form.
class CustomerGuiCustomer : public CustomerCustomer {
 public:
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
  Gtk::Box box_form;

  // What the form held at the last save.
  CustomerDataCustomer data_customer;

  // Which of the company's accounts the chosen "Code IBAN" names now:
  // its bank and IBAN, masked but for the last four characters.
  Gtk::Label label_iban_account;

  // Also listens to the register: the account follows the company.
  void set_register(TenantRegister& shared);

 protected:
  CustomerGuiCustomer();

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

 private:
  std::vector<FormInput> inputs;
  sigc::connection company_changed;
};
