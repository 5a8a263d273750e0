#pragma once

#include "customer/customer_data_customer.h"
#include "register/tenant_register.h"

#include <array>
#include <string>

// Where a field of the company sits in the form.
enum class CompanyGroup { identity, account1, account2, accounting };

// The landlord's company and its two bank accounts, one text per field;
// absent is not empty, as in the tenant record.
struct CompanyRecord {
  Text company_name;
  Text legal_form_and_capital;  // the legal form ("SARL", "SCI")
  Text share_capital;           // an amount
  Text address;
  Text address_complement;
  Text postal_code;
  Text city;
  Text siret;
  Text rcs_city;  // the city of the trade register's court
  Text vat_number;
  Text phone;
  Text email;
  Text rent_vat_rate;
  Text rents_subject_to_vat;  // "oui" or "non"; empty: as the rate says
  Text vat_on_debits;      // kChosen when the landlord opted for it
  Text payment_term_days;  // days after issue; 0, or absent, is on receipt
  Text creditor_identifier;  // the SEPA creditor identifier (ICS)
  Text account1_holder;
  Text account1_bank;
  Text account1_iban;
  Text account1_bic;
  Text account2_holder;
  Text account2_bank;
  Text account2_iban;
  Text account2_bic;
  // The accounts and journals of the accountant's file; absent or empty,
  // the usual ones (fec_accounts_of).
  Text fec_customer_prefix;
  Text fec_rent_account;
  Text fec_provisions_account;
  Text fec_vat_account;
  Text fec_bank1_account;
  Text fec_bank2_account;
  Text fec_sales_journal;
  Text fec_bank1_journal;
  Text fec_bank2_journal;

  struct Field {
    const char* key;    // stable: the key file and the register use it
    const char* label;  // the form's caption
    Text CompanyRecord::*member;
    CompanyGroup group;
  };
  // Every field in form order: the one description that the form, the key
  // file and the storage are made from.
  static const std::array<Field, 34> fields;
  // The field of `key`, or nullptr.
  static const Field* field(const std::string& key);

  // The value of a choice that is made ("Option pour le paiement de la
  // taxe d'après les débits"); anything else is not.
  static constexpr const char* kChosen = "oui";
  static bool is_choice(const Field& field);

  // A record never saved: every field absent but the rate, 20 %, and the
  // payment term, 0 days (on receipt).
  static CompanyRecord new_record();

  // An absent field has no entry.
  CompanyFields to_fields() const;
  // Keys that are not fields are left out; the caller may ask which with
  // unknown_keys().
  static CompanyRecord from_fields(const CompanyFields& fields);
  static std::vector<std::string> unknown_keys(const CompanyFields& fields);

  bool operator==(const CompanyRecord& other) const;
  bool operator!=(const CompanyRecord& other) const { return !(*this == other); }
};

// The heading of a group in the form: "Compte 1 (Code IBAN 1)"; empty for
// the identity.
const char* company_group_heading(CompanyGroup group);

// How a message names the field: "« IBAN » du compte 1 (Code IBAN 1)".
std::string company_field_title(const CompanyRecord::Field& field);
