#include "indexation/rent_revision.h"

#include "indexation/index_value.h"

namespace {

__extension__ typedef __int128 Wide;

// round(value × numerator / denominator), halves away from zero, without
// overflow: a rent of 10^14 cents times an index of 10^7 hundredths.
Cents rounded_ratio(Cents value, std::int64_t numerator, std::int64_t denominator) {
  const Wide product = static_cast<Wide>(value) * numerator;
  Wide quotient = product / denominator;
  const Wide remainder = product % denominator;
  const Wide twice = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice >= (denominator < 0 ? -static_cast<Wide>(denominator) : denominator))
    quotient += (product < 0) != (denominator < 0) ? -1 : 1;
  return static_cast<Cents>(quotient);
}

}  // namespace

bool moves_more_than_a_quarter(Cents rent, Cents last_fixed) {
  const Wide gap = rent > last_fixed ? rent - last_fixed : last_fixed - rent;
  return gap * 4 > static_cast<Wide>(last_fixed);
}

RevisionOutcome compute_revision(const RevisionInput& input, const IndexValues& values) {
  const auto refuse = [](std::string why) { return RevisionOutcome{std::nullopt, std::move(why)}; };
  const LeaseClause& clause = input.clause;
  if (input.month < 1 || input.month > 12) return refuse("Révision du loyer : mois non reconnu");
  if (clause.revision_quarter < 1 || clause.revision_quarter > 4 || clause.current_index <= 0)
    return refuse("Clause d'indexation illisible");
  if (input.current_rent <= 0) return refuse("Loyer base Annuel H.T : montant nul");
  const CalendarDate review{input.year, input.month, 1};

  // The newest year first: the review's own year may not be out yet.
  const IndexValue* found = nullptr;
  for (int year = input.year; year >= input.year - 2 && !found; --year) {
    const IndexQuarter q{year, clause.revision_quarter};
    const IndexValue* value = values.find(clause.series, q);
    const CalendarDate by = value ? value->published_by() : q.presumed_publication();
    if (!(by < review)) continue;  // not out before the review month
    if (!value) return refuse(std::string(index_series_name(clause.series)) + " " + q.label() + " non saisi");
    found = value;
  }
  if (!found) return refuse(std::string(index_series_name(clause.series)) + " " +
                            IndexQuarter{input.year - 2, clause.revision_quarter}.label() + " non saisi");
  if (clause.current_quarter && found->quarter < *clause.current_quarter)
    return refuse(found->name() + " antérieur à l'indice en cours (" + clause.current_quarter->label() + ")");
  // Before the lease's first anniversary its own index is the latest out.
  if (clause.current_quarter && found->quarter == *clause.current_quarter)
    return refuse(found->name() + " est déjà l'indice en cours : rien à réviser");

  Revision r;
  r.effective = review;
  r.series = clause.series;
  r.current_quarter = clause.current_quarter;
  r.current_index = clause.current_index;
  r.new_quarter = found->quarter;
  r.new_index = found->hundredths;
  r.new_index_published = found->published;
  r.old_rent = input.current_rent;
  r.uncapped_rent = rounded_ratio(input.current_rent, found->hundredths, clause.current_index);
  r.new_rent = r.uncapped_rent;
  const bool in_window = kCapFirstQuarter <= found->quarter && found->quarter <= kCapLastQuarter;
  // A variation above 3,5 %: I(new) × 1000 > I(current) × 1035.
  if (input.pme && clause.series == IndexSeries::ILC && in_window &&
      static_cast<Wide>(found->hundredths) * 1000 > static_cast<Wide>(clause.current_index) * 1035) {
    r.capped = true;
    r.new_rent = rounded_ratio(input.current_rent, 1035, 1000);
  }
  r.last_fixed_rent = input.last_fixed_rent > 0 ? input.last_fixed_rent : input.current_rent;
  if (moves_more_than_a_quarter(r.new_rent, r.last_fixed_rent)) {
    r.judicial_warning = true;
    r.warning = "Le loyer varierait de plus de 25 % depuis le dernier loyer fixé (" +
                format_amount(r.last_fixed_rent) +
                ") : une révision judiciaire peut être demandée (art. L145-39 du code de commerce)";
  }
  return RevisionOutcome{r, ""};
}
