#pragma once

#include "customer/customer_data_customer.h"
#include "indexation/revision_history.h"

// The month of the tenant's rent review, 1 to 12, as the register keeps it
// (its word) or the form shows it (its French name); 0 when neither.
int review_month(const CustomerDataCustomer& tenant);

// The revision of `tenant`'s lease at its review month of `year`, or why
// there is none: its clause, its rent or its review month cannot be read, an
// index value is missing, it has no "Code Comptable" to keep its history
// under, or that year's revision is applied already. The
// 25 % are counted from the rent before the first revision kept, else from
// the current rent. The quarter of "Nouvel indice" is the one of the last
// entry of the history that set that value.
RevisionOutcome revise_tenant(const CustomerDataCustomer& tenant, int year, bool pme, const IndexValues& values,
                              const RevisionHistory& history);

// The record as the revision leaves it: "Loyer base Annuel H.T" the new
// rent, "Montant du dernier loyer annuel H.T" the old one, "indice
// précédent" the index that was current and "Nouvel indice" the new one,
// written as the form shows them ("36023,70", "136,81").
void apply_revision(CustomerDataCustomer& tenant, const Revision& revision);
