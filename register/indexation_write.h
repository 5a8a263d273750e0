#pragma once

#include "indexation/index_value.h"
#include "indexation/revision_history.h"
#include "register/tenant_write.h"

#include <optional>
#include <string>
#include <vector>

// What keeping index values and revisions needs of an engine, inside its
// write transaction. Each returns false when the engine failed.
class IndexationSteps {
 public:
  virtual ~IndexationSteps() = default;
  virtual bool read_value(IndexSeries series, const IndexQuarter& quarter, std::optional<IndexValue>& kept) = 0;
  virtual bool insert_value(const IndexValue& value) = 0;
  // Records the publication day of a kept value that had none.
  virtual bool set_published(const IndexValue& value) = 0;
  // The tenant's entries of `year`, in the order recorded.
  virtual bool revisions_of(const std::string& tenant, int year, std::vector<RevisionEntry>& entries) = 0;
  virtual bool insert_revision(const RevisionEntry& entry, int entry_number) = 0;
};

struct IndexationWrite {
  enum class End { done, engine_failed, refused };
  End end = End::done;
  std::string refusal;  // in French, when refused
  bool added = false;   // something was written
};

// Adds the values not kept yet; one kept with the same value is left as it
// is but for a publication day learnt since, and one kept with another
// value, or another day, refuses the whole: a kept value never changes by
// an add.
IndexationWrite add_index_values_with(IndexationSteps& steps, const std::vector<IndexValue>& values);

// Adds `entry` to the history: a revision refused while the tenant's
// revision of that year is in force, an undo while none is.
IndexationWrite record_revision_with(IndexationSteps& steps, const RevisionEntry& entry);

// The tenant's write after the entry recorded in the same transaction: true
// to go on, false when refused, `failure` saying why; nothing when the
// engine failed, which the engine tells.
std::optional<bool> tenant_write_goes_on(const IndexationWrite& recorded, TenantSteps::Failure& failure);
