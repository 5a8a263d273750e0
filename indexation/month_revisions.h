#pragma once

#include "indexation/revision_history.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>
#include <vector>

// One lease due for its revision in the month, as the window lists it.
struct MonthRevisionRow {
  TenantRow tenant;  // as read: its version guards the revision's write
  std::string name;
  std::string series;         // "ILC", or the text typed when it names none
  std::string current_index;  // "2025-T4 : 136,72", or empty
  std::string new_index;
  std::string current_rent;  // "36 000,00 €"
  std::string new_rent;
  // The cap applied and the 25 % warning, or why it cannot be computed, or
  // that it is applied already.
  std::string note;
  bool pme = true;
  std::optional<Revision> revision;  // to apply
  // That year's revision in force, applied already; it may be undone.
  std::optional<RevisionEntry> applied;

  // The revision the letter tells: the one to apply, or the one applied.
  std::optional<Revision> for_letter() const;
};

// The leases whose rent review falls in `month`, in the register's order,
// each worked out against the values kept and the history.
struct MonthRevisions {
  int month = 0;
  int year = 0;
  std::vector<MonthRevisionRow> rows;
  // The values and the history the rows were worked out against.
  std::vector<IndexValue> values;
  std::vector<RevisionEntry> entries;
  // "Avril 2027".
  std::string title() const;
};

MonthRevisions make_month_revisions(const std::vector<TenantRow>& tenants, const std::vector<TenantDetails>& details,
                                    const std::vector<IndexValue>& values, const std::vector<RevisionEntry>& entries,
                                    int month, int year);
// The same from what the register holds now.
RegisterResult read_month_revisions(TenantRegister& shared, int month, int year, MonthRevisions& result);
// `list` after a change of the tenants `keys` alone: each read again with
// its details and worked out against the values and the history `list`
// holds. One whose review left the month, or that is gone, leaves the
// list; one that came into it takes its place in the order of the keys.
// On a failure `list` is left as it was.
RegisterResult follow_month_revisions(TenantRegister& shared, const std::vector<std::int64_t>& keys,
                                      MonthRevisions& list);

// What became of one lease chosen.
struct RevisionApplied {
  std::string name;
  bool done = false;
  std::string reason;  // when not done
};

// Writes the revision of each row of `chosen`, each as one edit of its
// tenant with the history in the same transaction, recorded on `today`:
// a row changed meanwhile, one with nothing to apply or one the register
// refuses is left, with its reason, and the others are written.
std::vector<RevisionApplied> apply_month_revisions(TenantRegister& shared, const MonthRevisions& list,
                                                   const std::vector<std::size_t>& chosen, const CalendarDate& today);
// Undoes the revision applied for each row of `chosen` by a new entry that
// says so: the rent and "Nouvel indice" go back to what they were.
std::vector<RevisionApplied> undo_month_revisions(TenantRegister& shared, const MonthRevisions& list,
                                                  const std::vector<std::size_t>& chosen, const CalendarDate& today);

// "Appliquée : Alpha Café. Non appliquée : Beta (ILC 2026-T2 non saisi).",
// the two words given.
std::string applied_text(const std::vector<RevisionApplied>& outcomes, const std::string& done_word,
                         const std::string& left_word);
