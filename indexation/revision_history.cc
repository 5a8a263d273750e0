#include "indexation/revision_history.h"

#include <algorithm>
#include <set>

const RevisionEntry* RevisionHistory::in_force(const std::string& tenant, int year) const {
  const RevisionEntry* last = nullptr;
  for (const RevisionEntry& e : list)
    if (e.tenant == tenant && e.year == year) last = &e;
  return last && last->kind == RevisionKind::revision ? last : nullptr;
}

bool RevisionHistory::record(const std::string& tenant, int year, const Revision& revision,
                             const CalendarDate& on, std::string& error) {
  if (const RevisionEntry* done = in_force(tenant, year)) {
    error = "Révision " + std::to_string(year) + " déjà appliquée (enregistrée le " + done->recorded.french() + ")";
    return false;
  }
  RevisionEntry e;
  e.tenant = tenant;
  e.year = year;
  e.recorded = on;
  e.effective = revision.effective;
  e.old_rent = revision.old_rent;
  e.new_rent = revision.new_rent;
  e.series = revision.series;
  e.current_quarter = revision.current_quarter;
  e.new_quarter = revision.new_quarter;
  e.current_index = revision.current_index;
  e.new_index = revision.new_index;
  e.capped = revision.capped;
  list.push_back(e);
  return true;
}

bool RevisionHistory::undo(const std::string& tenant, int year, const CalendarDate& on, std::string& error) {
  const RevisionEntry* done = in_force(tenant, year);
  if (!done) {
    error = "Aucune révision " + std::to_string(year) + " à annuler";
    return false;
  }
  RevisionEntry e = *done;
  e.kind = RevisionKind::undo;
  e.recorded = on;
  e.old_rent = done->new_rent;
  e.new_rent = done->old_rent;
  e.current_index = done->new_index;
  e.new_index = done->current_index;
  e.current_quarter = done->new_quarter;
  e.new_quarter = done->current_quarter;
  e.capped = false;
  e.note = "Annulation de la révision " + std::to_string(year) + " enregistrée le " + done->recorded.french();
  list.push_back(e);
  return true;
}

std::optional<Cents> RevisionHistory::rent_before_revisions(const std::string& tenant) const {
  for (const RevisionEntry& e : list)
    if (e.tenant == tenant && e.kind == RevisionKind::revision) return e.old_rent;
  return std::nullopt;
}

std::vector<RentChange> RevisionHistory::rent_changes(const std::string& tenant) const {
  std::set<int> years;
  for (const RevisionEntry& e : list)
    if (e.tenant == tenant) years.insert(e.year);
  std::vector<RentChange> changes;
  for (int year : years)
    if (const RevisionEntry* e = in_force(tenant, year)) changes.push_back(RentChange{e->effective, e->old_rent});
  std::sort(changes.begin(), changes.end(),
            [](const RentChange& a, const RentChange& b) { return a.effective < b.effective; });
  return changes;
}
