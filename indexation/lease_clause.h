#pragma once

#include "customer/customer_data_customer.h"
#include "indexation/index_quarter.h"
#include "indexation/index_series.h"

#include <optional>
#include <string>

// The indexation clause of a lease, as the tenant's record states it.
struct LeaseClause {
  IndexSeries series = IndexSeries::ILC;
  int revision_quarter = 0;  // 1 to 4: the quarter of the index each revision takes
  int current_index = 0;     // hundredths: "Nouvel indice", else "Indice de base"
  bool from_new_index = false;
  // The quarter of the current index, when it is the base index and
  // "Trimestre de référence" says which.
  std::optional<IndexQuarter> current_quarter;

  // "2eme Trimestre", empty when the clause holds no quarter.
  std::string quarter_label() const;
};

struct LeaseClauseResult {
  std::optional<LeaseClause> clause;
  std::string reason;  // in French, naming the field, when it cannot be read
};

// The clause from "Type d'indice", "Trimestre de revision", "Nouvel indice"
// or "Indice de base" and, with the base index, "Trimestre de référence".
LeaseClauseResult read_lease_clause(const CustomerDataCustomer& tenant);

// "Trimestre de référence" as landlords write it: "T2 2024", "2024-T2",
// "2eme Trimestre 2024", "2ème trimestre 2024", "1er trimestre 2024";
// case, accents and punctuation do not count.
std::optional<IndexQuarter> read_reference_quarter(const std::string& text);

// Why the clause that the record's inputs begin cannot be read, for the
// form to tell once the tenant is saved; nothing when it reads, or when
// none of "Type d'indice", "Indice de base", "Nouvel indice" and
// "Trimestre de référence" is filled (a lease without indexation).
std::optional<std::string> unreadable_clause(const CustomerDataCustomer& tenant);
