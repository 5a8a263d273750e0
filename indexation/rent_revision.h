#pragma once

#include "customer/customer_data_customer.h"
#include "indexation/index_values.h"
#include "indexation/lease_clause.h"
#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <optional>
#include <string>

// The index quarters whose annual variation of the ILC is capped at 3,5 %
// for a small or medium enterprise (law of 16 August 2022, art. 14).
constexpr IndexQuarter kCapFirstQuarter{2022, 2};
constexpr IndexQuarter kCapLastQuarter{2024, 1};

struct RevisionInput {
  LeaseClause clause;
  Cents current_rent = 0;     // annual, before tax
  Cents last_fixed_rent = 0;  // by the contract, or the rent before the first revision kept
  bool pme = true;
  int year = 0;   // of the review
  int month = 0;  // the review month, 1 to 12
};

// One lease's revision, worked out: nothing is stored by it.
struct Revision {
  CalendarDate effective;  // the first day of the review month
  IndexSeries series = IndexSeries::ILC;
  std::optional<IndexQuarter> current_quarter;
  int current_index = 0;  // hundredths
  IndexQuarter new_quarter;
  int new_index = 0;  // hundredths, the value published, capped or not
  std::optional<CalendarDate> new_index_published;  // when known
  Cents old_rent = 0;
  Cents new_rent = 0;
  bool capped = false;       // the PME cap of 3,5 % applied
  Cents uncapped_rent = 0;   // what the index alone gave
  bool judicial_warning = false;  // more than 25 % from the rent last fixed
  Cents last_fixed_rent = 0;
  std::string warning;  // in French, with the warning
};

struct RevisionOutcome {
  std::optional<Revision> revision;
  std::string reason;  // in French, when it cannot be computed
};

// new rent = current rent × I(q, Y′) / I(current), q the clause's revision
// quarter and Y′ the latest year whose value for q was published before the
// first day of the review month (a value without a publication date counts
// as published on the last day of the following quarter); rounded to the
// cent, halves away from zero. A decrease is applied as an increase is.
// For a PME on the ILC, a new index quarter from 2022-T2 to 2024-T1 moves
// the rent by 3,5 % at most, and nothing of the rest is caught up later:
// the lease's index becomes the published value all the same.
RevisionOutcome compute_revision(const RevisionInput& input, const IndexValues& values);

// "Le loyer varierait de plus de 25 % ... (art. L145-39 du code de commerce)".
bool moves_more_than_a_quarter(Cents rent, Cents last_fixed);
