#include "indexation/tenant_revision.h"

#include "billing/billing_type.h"
#include "indexation/index_value.h"
#include "invoices/invoice_rule.h"

int review_month(const CustomerDataCustomer& tenant) {
  // The register keeps the month's word; the form gives its French name.
  const int month = INT_MONTH(tenant.RentReview.value_or("").c_str()) + 1;
  if (month > 0) return month;
  return billing_labels::position_of(tenant.RentReview.value_or("").c_str(), billing_labels::months_fr) + 1;
}

RevisionOutcome revise_tenant(const CustomerDataCustomer& tenant, int year, bool pme, const IndexValues& values,
                              const RevisionHistory& history) {
  const auto refuse = [](std::string why) { return RevisionOutcome{std::nullopt, std::move(why)}; };
  const LeaseClauseResult clause = read_lease_clause(tenant);
  if (!clause.clause) return refuse(clause.reason);
  const AmountResult rent = parse_amount(tenant.AnnualRentPreTax.value_or(""));
  if (!rent.cents) return refuse("Loyer base Annuel H.T : " + rent.reason);
  const int month = review_month(tenant);
  if (month == 0) return refuse("Révision du loyer : mois non reconnu");
  // The history knows the tenant by its account, as the journal does: a
  // rename is still the same lease, never revised twice in a year.
  const std::string key = account_key(tenant);
  if (key.empty()) return refuse("« Code Comptable » non renseigné : la révision ne peut être gardée");
  if (const RevisionEntry* done = history.in_force(key, year))
    return refuse("Révision " + std::to_string(year) + " déjà appliquée (enregistrée le " +
                  done->recorded.french() + ")");
  RevisionInput input;
  input.clause = *clause.clause;
  // "Nouvel indice" names no quarter; the last revision that set it does.
  if (input.clause.from_new_index) {
    for (const RevisionEntry& e : history.entries())
      if (e.tenant == key && e.new_index == input.clause.current_index && e.new_quarter)
        input.clause.current_quarter = e.new_quarter;
  }
  input.current_rent = *rent.cents;
  input.last_fixed_rent = history.rent_before_revisions(key).value_or(*rent.cents);
  input.pme = pme;
  input.year = year;
  input.month = month;
  return compute_revision(input, values);
}

void apply_revision(CustomerDataCustomer& tenant, const Revision& revision) {
  tenant.AnnualRentPreTax = format_amount_plain(revision.new_rent);
  tenant.LastAnnualRentalPreTax = format_amount_plain(revision.old_rent);
  tenant.LastIndex = format_index_number(revision.current_index);
  tenant.NewIndex = format_index_number(revision.new_index);
}
