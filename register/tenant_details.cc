/*
 * Decides whether a tenant's billing details hold anything worth storing and whether two sets of
 * them differ. Both tests leave out the accounting code and the version.
 */
#include "register/tenant_details.h"

namespace {

bool is_blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// A blank country and "France" both count as the default, while sme set to false is enough to make
// the details worth storing.
bool TenantDetails::blank() const {
  return is_blank(town) && (is_blank(country) || country == "France") && is_blank(siren) &&
         is_blank(vat_number) && is_blank(billing_email) && is_blank(einvoice_address) && sme &&
         is_blank(mandate_reference) && is_blank(mandate_signed) && is_blank(mandate_scheme) &&
         is_blank(mandate_sequence) && is_blank(debtor_iban) && is_blank(debtor_bic);
}

// Compares exact text, so a mere added space counts as a change.
bool TenantDetails::same_fields(const TenantDetails& other) const {
  return town == other.town && country == other.country && siren == other.siren &&
         vat_number == other.vat_number && billing_email == other.billing_email &&
         einvoice_address == other.einvoice_address && sme == other.sme &&
         mandate_reference == other.mandate_reference && mandate_signed == other.mandate_signed &&
         mandate_scheme == other.mandate_scheme && mandate_sequence == other.mandate_sequence &&
         debtor_iban == other.debtor_iban && debtor_bic == other.debtor_bic;
}
