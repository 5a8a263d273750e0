#pragma once

#include "invoices/calendar_date.h"
#include "register/tenant_details.h"

#include <optional>
#include <string>

// The SEPA direct debit mandate of a tenant's details, as the form takes it.
namespace sepa_mandate {

// The captions of the form, which the refusals name.
inline constexpr const char* kReference = "Référence du mandat (RUM)";
inline constexpr const char* kSigned = "Date de signature du mandat";
inline constexpr const char* kScheme = "Type de prélèvement (CORE ou B2B)";
inline constexpr const char* kSequence = "Séquence du prélèvement";
inline constexpr const char* kDebtorIban = "IBAN du locataire";
inline constexpr const char* kDebtorBic = "BIC du locataire";

// Whether any field of the mandate is filled.
bool has_mandate(const TenantDetails& details);

// The mandate as typed, checked and put in stored form: nothing filled is
// no mandate; otherwise the reference (1 to 35 characters of the SEPA
// set: letters, digits, space and / - ? : ( ) . , ' +), the date of
// signature (jj/mm/aaaa, stored AAAA-MM-JJ, not after `today`), the scheme,
// the debtor's IBAN are needed and checked, the BIC checked when given; the
// sequence is "FRST" unless "RCUR" is given. The first problem names its
// field.
std::optional<std::string> normalise(TenantDetails& details, const CalendarDate& today);

// The problem of a mandate as stored, for a collection: the first field
// missing or wrong, named; nothing when it can be collected.
std::optional<std::string> collection_problem(const TenantDetails& details);

// `text` in the characters every SEPA bank takes: accents dropped, other
// characters beyond the set made spaces, cut to `most` characters.
std::string sepa_text(const std::string& text, std::size_t most);

}  // namespace sepa_mandate
