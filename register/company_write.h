#pragma once

#include "register/journal_entry.h"

#include <optional>
#include <string>
#include <vector>

// One field of the company that a save changes.
struct CompanyChange {
  std::string field;
  std::optional<std::string> before, after;  // absent: no such field
};

// The fields that differ between what was shown and what was edited, by
// field name.
std::vector<CompanyChange> company_changes(const CompanyFields& shown, const CompanyFields& edited);

// What writing the company needs of an engine, inside its transaction.
class CompanySteps {
 public:
  virtual ~CompanySteps() = default;
  // Writes `change.after` (removes the field when absent) only if the field
  // still holds `change.before`; `held` tells whether it did. False when
  // the engine failed.
  virtual bool write_if_unchanged(const CompanyChange& change, bool& held) = 0;
};

enum class CompanyWriteEnd { done, engine_failed, conflict };

// Every change, or none when one field was saved elsewhere meanwhile.
CompanyWriteEnd write_company_changes(CompanySteps& steps,
                                      const std::vector<CompanyChange>& changes);
