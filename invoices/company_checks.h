#pragma once

#include "invoices/company_record.h"

#include <optional>
#include <string>
#include <vector>

// The checks of the company form. Each returns the French message that
// names the field (`field` is how the message names it), or nothing. An
// empty text, or one of spaces only, is no problem: every field is optional
// until an invoice is issued (see missing_for_invoicing).

// ISO 13616: the length of its country in the IBAN registry, letters and
// digits only, the mod-97 key. Spaces (also U+00A0, U+202F) are allowed
// anywhere; lower case is accepted and read as upper case.
std::optional<std::string> check_iban(const std::string& text,
                                      const std::string& field = "« IBAN »");
// ISO 9362: 4 letters or digits for the institution, 2 letters for the
// country, 2 letters or digits for the location, optionally 3 for the
// branch. Lower case is accepted; no space inside.
std::optional<std::string> check_bic(const std::string& text,
                                     const std::string& field = "« BIC »");
// The SEPA creditor identifier (ICS): the country, 2 check digits, a
// 3-character business code that the key leaves out, then the national
// identifier (6 characters in France); the key is the IBAN's mod-97 on the
// identifier followed by the country and the check digits. Spaces allowed,
// lower case read as upper case.
std::optional<std::string> check_creditor_identifier(
    const std::string& text, const std::string& field = "« Identifiant créancier SEPA (ICS) »");

// 14 digits (spaces allowed) passing the Luhn check; La Poste's
// establishments (SIREN 356 000 000) follow their own rule instead: the sum
// of the 14 digits is a multiple of 5.
std::optional<std::string> check_siret(
    const std::string& text, const std::string& field = "« SIRET »");
// 9 digits (spaces allowed) passing the Luhn check.
std::optional<std::string> check_siren(const std::string& text,
                                       const std::string& field = "« SIREN »");
// The SIREN without its spaces.
std::string siren_electronic(const std::string& text);
// French: "FR", the 2-digit key (12 + 3 × (SIREN mod 97)) mod 97, the
// 9-digit SIREN passing the Luhn check. Another member state's number is
// checked for its shape only: its prefix, then 2 to 13 letters or digits.
std::optional<std::string> check_vat_number(
    const std::string& text, const std::string& field = "« N° TVA intracommunautaire »");

struct VatRateResult {
  std::optional<int> hundredths;  // 2000 for 20 %, 550 for 5,5 %
  std::string reason;
};
// 0 to 100, a comma or a dot as the decimal mark, at most two decimals, an
// optional trailing "%".
VatRateResult parse_vat_rate(const std::string& text);
std::optional<std::string> check_vat_rate(
    const std::string& text, const std::string& field = "« Taux de TVA des loyers (%) »");

// "oui" or "non", in any case, spaces ignored; nothing for anything else.
std::optional<bool> parse_yes_no(const std::string& text);

struct PaymentTermResult {
  std::optional<int> days;
  std::string reason;
};
// "Délai de paiement (jours)": 0 to 365 days; empty is 0, on receipt.
PaymentTermResult parse_payment_term(const std::string& text);

// The problem of one field's text, naming the field, or nothing.
std::optional<std::string> check_company_field(const CompanyRecord::Field& field,
                                               const std::string& value);
// Every problem of the record, in form order, each naming its field.
std::vector<std::string> check_company(const CompanyRecord& record);

// The fields that an invoice needs and the record lacks, in form order:
// "Raison sociale", "Adresse", "Code postal", "Ville" and the IBAN of
// account 1 (missing or not a valid IBAN); at a rate other than 0, also
// "Forme juridique", "Capital social", "SIRET", "RCS" and "N° TVA
// intracommunautaire".
std::vector<const CompanyRecord::Field*> missing_for_invoicing(const CompanyRecord& record);
// Why no invoice can be issued with this record, pointing to the window
// where it is filled, or nothing.
std::optional<std::string> invoicing_refusal(const CompanyRecord& record);

// The IBAN without its spaces, in upper case, as banks exchange it.
std::string iban_electronic(const std::string& text);
// Grouped by four for print: "FR76 3000 6000 0112 3456 7890 189".
std::string iban_grouped(const std::string& text);
// Grouped by four, every character hidden but the last four:
// "•••• •••• •••• •••• •••• •••0 189".
std::string iban_masked(const std::string& text);
