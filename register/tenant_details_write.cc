/*
 * Writes a tenant's billing details through the steps an engine supplies, guarding against
 * concurrent edits with a version number. write_tenant_details checks the code, reads again what
 * is stored, compares versions, then inserts, replaces or removes; tenant_write_goes_on turns the
 * outcome into what the tenant's own write expects. edit_without_details takes the edits that
 * carry no details straight to update_tenant, and normalise_details prepares typed values.
 */
#include "register/tenant_details_write.h"

#include "bank/sepa_mandate.h"
#include "invoices/company_checks.h"
#include "invoices/month_invoices.h"
#include "register/register_tables.h"

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

DetailsWrite ended(DetailsWrite::End end, std::string refusal = std::string()) {
  DetailsWrite write;
  write.end = end;
  write.refusal = std::move(refusal);
  return write;
}

}  // namespace

bool DetailsSteps::insert(const TenantDetails& details, bool& held) {
  return changed(register_tables::details_insert(on_server), register_tables::details_values(details),
                 held);
}

bool DetailsSteps::replace(const std::string& code, std::int64_t version, const TenantDetails& details,
                           bool& held) {
  // The new values come first, then the old code and the version the row must still have, so the
  // details can move to another code in one statement.
  std::vector<std::optional<std::string>> values = register_tables::details_values(details);
  values.insert(values.end(), {code, std::to_string(version)});
  return changed(register_tables::details_replace(on_server), values, held);
}

bool DetailsSteps::remove(const std::string& code, std::int64_t version, bool& held) {
  return changed(register_tables::details_remove(on_server), {code, std::to_string(version)}, held);
}

DetailsWrite write_tenant_details(DetailsSteps& steps, std::int64_t key,
                                  const std::string& shown_code,
                                  const std::optional<TenantDetails>& shown,
                                  const TenantDetails& edited) {
  using End = DetailsWrite::End;
  const std::string& code = edited.accounting_code;
  // Blank details are going to be removed, so they need no code of their own.
  if (!edited.blank()) {
    std::vector<std::string> others;
    // An empty code is not looked up: details_code_refusal turns it down by itself.
    if (!blank(code) && !steps.tenants_with_code(code, key, others)) return ended(End::engine_failed);
    if (auto refusal = details_code_refusal(edited, others)) return ended(End::refused, *refusal);
  }
  std::optional<TenantDetails> now;
  // With no shown code nothing is read, and absent details count as version 0. Details shown at
  // version 3 and now at 4 conflict, as do details shown as absent but stored since.
  if (!blank(shown_code) && !steps.read(shown_code, now)) return ended(End::engine_failed);
  // Saved elsewhere since the form was filled: nothing is written over it.
  if ((now ? now->version : 0) != (shown ? shown->version : 0)) return ended(End::conflict);

  // Another tenant's details are kept under the new code: taking it would
  // make them this tenant's.
  if (code != shown_code && !blank(code)) {
    std::optional<TenantDetails> there;
    if (!steps.read(code, there)) return ended(End::engine_failed);
    if (there) return ended(End::refused, details_taken_refusal(code));
  }
  DetailsWrite write;
  // Stays true when no statement needs to run, so an edit that changes nothing ends as done.
  bool held = true;
  if (edited.blank()) {
    if (now && !steps.remove(shown_code, now->version, held)) return ended(End::engine_failed);
    if (!held) return ended(End::conflict);
    return write;
  }
  // Unchanged details under the same code keep their version and cause no write; otherwise version
  // 3 becomes 4, and the replacement applies only if the row still has 3.
  TenantDetails stored = edited;
  if (now) {
    stored.version = now->version;
    if (code != shown_code || !stored.same_fields(*now)) {
      stored.version = now->version + 1;
      if (!steps.replace(shown_code, now->version, stored, held)) return ended(End::engine_failed);
    }
  } else {
    // Starts at 1 because 0 stands for details not stored.
    stored.version = 1;
    if (!steps.insert(stored, held)) return ended(End::engine_failed);
  }
  // The statement ran but changed no row: the row moved on after the read above, or another now
  // holds the code.
  if (!held) return ended(End::conflict);
  write.stored = stored;
  return write;
}

std::string details_taken_refusal(const std::string& code) {
  return "« Code Comptable » : des données de facturation sont déjà enregistrées sous le code « " +
         code + " », pour un autre locataire";
}

std::optional<std::string> details_code_refusal(const TenantDetails& details,
                                                const std::vector<std::string>& others) {
  if (details.blank()) return std::nullopt;
  if (blank(details.accounting_code))
    return std::string("« Code Comptable » : les données de la page « Facturation » sont gardées "
                       "sous le code comptable du locataire ; saisissez-le");
  // Only the first of the other tenants is named, even when several share the code.
  if (!others.empty())
    return "« Code Comptable » : le code « " + details.accounting_code +
           " » est aussi celui de « " + others.front() +
           " » ; les données de facturation demandent un code propre à chaque locataire";
  return std::nullopt;
}

std::optional<std::string> normalise_details(TenantDetails& details) {
  // Both checks come before any rewriting here, so a bad SIREN or VAT number is reported with the
  // fields still as typed.
  if (auto problem = check_siren(details.siren)) return problem;
  if (auto problem = check_vat_number(details.vat_number)) return problem;
  details.siren = siren_electronic(details.siren);
  details.vat_number = iban_electronic(details.vat_number);
  if (blank(details.country)) details.country = "France";
  return sepa_mandate::normalise(details, local_today());
}

std::optional<RegisterResult> edit_without_details(TenantRegister& tenant_register, RowIdentity& row,
                                                   const CustomerDataCustomer& shown,
                                                   const CustomerDataCustomer& edited,
                                                   const std::optional<TenantDetails>& shown_details,
                                                   TenantDetails& edited_details) {
  // Set before the early return, so that a caller left to write both finds the details already
  // under the edited code.
  edited_details.accounting_code = edited.AccountingCoding.value_or("");
  if (shown_details || !edited_details.blank()) return std::nullopt;
  const std::string code = edited.AccountingCoding.value_or("");
  // An unchanged or blank code takes over nobody's details and needs no lookup.
  if (code != shown.AccountingCoding.value_or("") && code.find_first_not_of(" \t") != std::string::npos) {
    std::optional<TenantDetails> there;
    if (RegisterResult read = tenant_register.read_details(code, there); !read.done()) return read;
    if (there) return RegisterResult::with(RegisterOutcome::refused, details_taken_refusal(code));
  }
  return tenant_register.update_tenant(row, shown, edited);
}

// An empty result and false differ: callers must test for a value first. A conflict still returns
// true, with held cleared to carry it.
std::optional<bool> tenant_write_goes_on(const DetailsWrite& details, bool& held, TenantSteps::Failure& failure) {
  switch (details.end) {
    case DetailsWrite::End::done:
      return true;
    case DetailsWrite::End::conflict:
      held = false;
      return true;
    case DetailsWrite::End::refused:
      failure = TenantSteps::Failure{RegisterResult::with(RegisterOutcome::refused, details.refusal),
                                     details.refusal, false};
      return false;
    case DetailsWrite::End::engine_failed:
      break;
  }
  return std::nullopt;
}
