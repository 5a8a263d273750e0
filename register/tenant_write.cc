#include "register/tenant_write.h"

#include "register/register_wording.h"
#include "register/stored_form.h"

namespace {

RegisterResult conflict() {
  return RegisterResult::with(RegisterOutcome::conflict, register_wording::kTenantConflict);
}

}  // namespace

register_traces::Assignments tenant_changes(TenantSteps& steps, const CustomerDataCustomer& shown,
                                            const CustomerDataCustomer& edited) {
  register_traces::Assignments sets;
  const std::vector<Text> values = stored_values(edited);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto member = CustomerDataCustomer::columns[i].member;
    if (shown.*member != edited.*member)
      sets.add(CustomerDataCustomer::columns[i].name, values[i],
               steps.placeholder(sets.values.size()));
  }
  return sets;
}

RegisterResult add_tenant_row(TenantSteps& steps, const CustomerDataCustomer& record,
                              std::int64_t& key) {
  if (auto reason = steps.read_only()) return RegisterResult::with(RegisterOutcome::refused, *reason);
  if (!steps.ready(register_traces::kOpenFailed) || !steps.insert(stored_values(record), key)) {
    if (!steps.failure.printed) register_traces::statement_failed(steps.failure.said);
    return steps.failure.result;
  }
  return RegisterResult{};
}

RegisterResult update_tenant_row(TenantSteps& steps, RowIdentity& row,
                                 const CustomerDataCustomer& shown,
                                 const CustomerDataCustomer& edited) {
  auto refuse = [](const RegisterResult& result, const std::string& said) {
    register_traces::update_refused(said);
    return result;
  };
  auto failed = [&] {
    if (steps.failure.printed) return steps.failure.result;
    return refuse(steps.failure.result, steps.failure.said);
  };
  if (!steps.ready(register_traces::kOpenFailed)) return failed();
  const register_traces::Assignments sets = tenant_changes(steps, shown, edited);
  if (!sets.values.empty()) {
    if (auto reason = steps.read_only())
      return refuse(RegisterResult::with(RegisterOutcome::refused, *reason), *reason);
    register_traces::update_statement(sets.shown, steps.key_name(), row.key);
  }
  bool held = false;
  std::string version;
  if (!steps.update(row, sets.bound, sets.values, held, version)) return failed();
  if (!held) return refuse(conflict(), register_wording::kTenantConflict);
  row.version = version;
  return RegisterResult{};
}

RegisterResult delete_tenant_row(TenantSteps& steps, const RowIdentity& row, const Text& shown_name) {
  register_traces::delete_statement(shown_name);
  auto refuse = [](const RegisterResult& result, const std::string& said) {
    register_traces::delete_refused(said);
    return result;
  };
  auto failed = [&] {
    if (steps.failure.printed) return steps.failure.result;
    return refuse(steps.failure.result, steps.failure.said);
  };
  if (!steps.ready(register_traces::kDeleteOpenFailed)) return failed();
  if (auto reason = steps.read_only())
    return refuse(RegisterResult::with(RegisterOutcome::refused, *reason), *reason);
  bool held = false;
  if (!steps.remove(row, held)) return failed();
  if (!held) return refuse(conflict(), register_wording::kTenantConflict);
  return RegisterResult{};
}
