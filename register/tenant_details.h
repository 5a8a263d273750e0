#pragma once

#include <cstdint>
#include <string>

// What an invoice and an e-invoice need of a tenant beyond the Customer
// table's columns, kept under the tenant's "Code Comptable".
struct TenantDetails {
  std::string accounting_code;
  std::string town;
  std::string country = "France";
  std::string siren;       // 9 digits, no space
  std::string vat_number;  // upper case, no space
  std::string billing_email;
  std::string einvoice_address;
  // Small or medium-sized business: rent indexation depends on it.
  bool sme = true;
  // The SEPA direct debit mandate the tenant signed, all empty when none:
  // its reference (RUM), the day it was signed (AAAA-MM-JJ), "CORE" or
  // "B2B", "FRST" until a first collection, else "RCUR"; the account it
  // debits.
  std::string mandate_reference;
  std::string mandate_signed;
  std::string mandate_scheme;
  std::string mandate_sequence;
  std::string debtor_iban;
  std::string debtor_bic;
  // Moves on every write; 0 until stored.
  std::int64_t version = 0;

  // Only the defaults: nothing to store.
  bool blank() const;
  // The same in every field but the code and the version.
  bool same_fields(const TenantDetails& other) const;
};
