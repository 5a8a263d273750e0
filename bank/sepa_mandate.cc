/*
 * Checks a tenant's direct debit mandate and brings it to the form in which it is stored.
 * normalise takes what was typed, rewrites the details and supplies the default sequence, while
 * collection_problem checks the stored form again without changing it. Both share the field
 * checks, which return a refusal naming the field, or nothing when it is right, and both stop at
 * the first refusal. sepa_text stands apart: it reduces free text to the characters payment
 * messages accept.
 */
#include "bank/sepa_mandate.h"

#include "invoices/company_checks.h"
#include "payments/payment_input.h"

#include <glib.h>

#include <cstring>

namespace sepa_mandate {

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string named(const char* field, const std::string& why) {
  return std::string("« ") + field + " » : " + why;
}

bool in_sepa_set(char c) {
  // strchr also finds the terminating NUL of the string it searches, hence the test that keeps
  // that character out.
  return g_ascii_isalnum(c) || (c != '\0' && std::strchr("/-?:().,'+ ", c) != nullptr);
}

std::optional<std::string> reference_problem(const std::string& reference) {
  if (blank(reference)) return named(kReference, "à remplir pour un mandat");
  if (reference.size() > 35)
    return named(kReference, "35 caractères au plus, " + std::to_string(reference.size()) + " saisis");
  for (char c : reference)
    if (!in_sepa_set(c))
      return named(kReference, "seuls les lettres sans accent, les chiffres, l'espace et / - ? : ( ) . , ' + "
                               "sont permis");
  return std::nullopt;
}

std::optional<std::string> scheme_problem(const std::string& scheme) {
  // Compared exactly, which is why normalise puts the scheme through iban_electronic first.
  if (scheme == "CORE" || scheme == "B2B") return std::nullopt;
  return named(kScheme, blank(scheme) ? "à choisir pour un mandat" : "« CORE » ou « B2B »");
}

std::optional<std::string> account_problem(const TenantDetails& details) {
  // check_iban and check_bic are given the caption with its quotation marks, whereas named adds
  // them itself.
  const std::string iban_field = std::string("« ") + kDebtorIban + " »";
  if (blank(details.debtor_iban)) return iban_field + " : à remplir pour un mandat";
  if (auto problem = check_iban(details.debtor_iban, iban_field)) return problem;
  return check_bic(details.debtor_bic, std::string("« ") + kDebtorBic + " »");
}

}  // namespace

// One filled field is enough: a lone BIC makes normalise ask for the reference.
bool has_mandate(const TenantDetails& d) {
  return !blank(d.mandate_reference) || !blank(d.mandate_signed) || !blank(d.mandate_scheme) ||
         !blank(d.mandate_sequence) || !blank(d.debtor_iban) || !blank(d.debtor_bic);
}

// The details are rewritten field by field, so a refusal can leave the earlier ones already in
// stored form.
std::optional<std::string> normalise(TenantDetails& d, const CalendarDate& today) {
  if (!has_mandate(d)) {
    // Fields holding spaces or tabs alone are stored empty.
    d.mandate_reference = d.mandate_signed = d.mandate_scheme = d.mandate_sequence = d.debtor_iban =
        d.debtor_bic = std::string();
    return std::nullopt;
  }
  d.mandate_reference = trimmed(d.mandate_reference);
  if (auto problem = reference_problem(d.mandate_reference)) return problem;
  if (blank(d.mandate_signed)) return named(kSigned, "à remplir pour un mandat (jj/mm/aaaa)");
  // The stored form is tried first, so that a mandate saved before can be submitted again;
  // otherwise the date is read as typed.
  std::optional<CalendarDate> signed_on = CalendarDate::from_iso(trimmed(d.mandate_signed));
  if (!signed_on) {
    std::string why;
    signed_on = read_payment_date(d.mandate_signed, why);
    if (!signed_on) return named(kSigned, why);
  }
  // A mandate signed today is accepted.
  if (today < *signed_on) return named(kSigned, "un mandat ne peut être signé après aujourd'hui");
  d.mandate_signed = signed_on->iso();
  d.mandate_scheme = iban_electronic(d.mandate_scheme);
  if (auto problem = scheme_problem(d.mandate_scheme)) return problem;
  const std::string sequence = iban_electronic(d.mandate_sequence);
  if (sequence != "" && sequence != "FRST" && sequence != "RCUR")
    return named(kSequence, "« FRST » (premier) ou « RCUR » (récurrent)");
  d.mandate_sequence = sequence.empty() ? "FRST" : sequence;
  if (auto problem = account_problem(d)) return problem;
  d.debtor_iban = iban_electronic(d.debtor_iban);
  d.debtor_bic = iban_electronic(d.debtor_bic);
  return std::nullopt;
}

// Stricter than normalise on the sequence: an empty one is refused here rather than taken as FRST.
std::optional<std::string> collection_problem(const TenantDetails& d) {
  if (auto problem = reference_problem(d.mandate_reference)) return problem;
  if (!CalendarDate::from_iso(d.mandate_signed)) return named(kSigned, "à remplir pour un mandat (jj/mm/aaaa)");
  if (auto problem = scheme_problem(d.mandate_scheme)) return problem;
  if (d.mandate_sequence != "FRST" && d.mandate_sequence != "RCUR")
    return named(kSequence, "« FRST » (premier) ou « RCUR » (récurrent)");
  return account_problem(d);
}

std::string sepa_text(const std::string& text, std::size_t most) {
  const std::string valid = g_utf8_validate(text.c_str(), -1, nullptr) ? text : std::string();
  // The C locale keeps the transliteration the same whatever the user's language. Text that is not
  // valid UTF-8 has become empty by now, and so gives an empty result.
  gchar* ascii = g_str_to_ascii(valid.c_str(), "C");
  std::string out;
  // The limit applies to what is kept, after runs of spaces are made one: "Café & Fils" becomes
  // "Cafe & Fils", then "Cafe Fils", which counts for 9.
  for (const char* p = ascii; *p && out.size() < most; ++p) {
    const char c = in_sepa_set(*p) ? *p : ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  g_free(ascii);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace sepa_mandate
