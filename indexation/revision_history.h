#pragma once

#include "indexation/rent_revision.h"
#include "invoices/rent_change.h"

#include <string>
#include <vector>

enum class RevisionKind { revision, undo };

// One line of a lease's revision history, as a register table will keep it.
struct RevisionEntry {
  std::string tenant;  // account_key() of the tenant: its "Code Comptable"
  int year = 0;        // the review's year
  RevisionKind kind = RevisionKind::revision;
  CalendarDate recorded;   // the day the entry was made
  CalendarDate effective;  // the day the rent changes
  Cents old_rent = 0;
  Cents new_rent = 0;
  IndexSeries series = IndexSeries::ILC;
  std::optional<IndexQuarter> current_quarter;
  std::optional<IndexQuarter> new_quarter;  // absent when an undo goes back to an index of no known quarter
  int current_index = 0;  // hundredths
  int new_index = 0;
  bool capped = false;
  std::string note;  // what an undo undid
};

// The revisions of every lease, never rewritten: an entry is only added,
// and a revision applied by mistake is undone by an entry that says so.
class RevisionHistory {
 public:
  RevisionHistory() = default;
  explicit RevisionHistory(std::vector<RevisionEntry> kept) : list(std::move(kept)) {}

  // The revision of `year` in force for the tenant: applied and not undone.
  const RevisionEntry* in_force(const std::string& tenant, int year) const;
  // Records `revision`; refused, with the reason, when the tenant's
  // revision of that year is in force already.
  bool record(const std::string& tenant, int year, const Revision& revision, const CalendarDate& on,
              std::string& error);
  // Adds the entry that undoes the tenant's revision of `year`: the rent
  // and the index go back to what they were from the same effective day.
  bool undo(const std::string& tenant, int year, const CalendarDate& on, std::string& error);

  // The rent before the first revision kept for the tenant: the one the
  // contract fixed, against which the 25 % are counted.
  std::optional<Cents> rent_before_revisions(const std::string& tenant) const;

  // The tenant's revisions in force, by effective date, as the invoice
  // rule takes them.
  std::vector<RentChange> rent_changes(const std::string& tenant) const;

  const std::vector<RevisionEntry>& entries() const { return list; }

 private:
  std::vector<RevisionEntry> list;
};
