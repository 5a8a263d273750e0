#include "register/company_write.h"

#include <set>

std::vector<CompanyChange> company_changes(const CompanyFields& shown, const CompanyFields& edited) {
  std::set<std::string> names;
  for (const auto& [name, value] : shown) names.insert(name);
  for (const auto& [name, value] : edited) names.insert(name);
  auto value_in = [](const CompanyFields& fields, const std::string& name) {
    auto found = fields.find(name);
    return found == fields.end() ? std::optional<std::string>() : found->second;
  };
  std::vector<CompanyChange> changes;
  for (const std::string& name : names) {
    CompanyChange change{name, value_in(shown, name), value_in(edited, name)};
    if (change.before != change.after) changes.push_back(std::move(change));
  }
  return changes;
}

CompanyWriteEnd write_company_changes(CompanySteps& steps,
                                      const std::vector<CompanyChange>& changes) {
  for (const CompanyChange& change : changes) {
    bool held = false;
    if (!steps.write_if_unchanged(change, held)) return CompanyWriteEnd::engine_failed;
    if (!held) return CompanyWriteEnd::conflict;
  }
  return CompanyWriteEnd::done;
}
