#pragma once

#include "register/tenant_details.h"
#include "register/tenant_register.h"
#include "register/tenant_write.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What writing a tenant's billing details needs of an engine, inside the
// transaction that writes the tenant's row. Each returns false when the
// engine failed.
class DetailsSteps {
 public:
  // `server`: the statements are written with the server's placeholders.
  explicit DetailsSteps(bool server) : on_server(server) {}
  virtual ~DetailsSteps() = default;
  // The company names of the tenants other than row `key` whose
  // "Code Comptable" is `code`.
  virtual bool tenants_with_code(const std::string& code, std::int64_t key,
                                 std::vector<std::string>& names) = 0;
  virtual bool read(const std::string& code, std::optional<TenantDetails>& found) = 0;
  // Adds `details` unless a row holds its code; `held` tells whether it did.
  bool insert(const TenantDetails& details, bool& held);
  // Replaces the row of `code` by `details` (its code included) if it still
  // has `version`.
  bool replace(const std::string& code, std::int64_t version, const TenantDetails& details,
               bool& held);
  bool remove(const std::string& code, std::int64_t version, bool& held);

 protected:
  // Runs `sql` with `values` bound; `held` tells whether a row changed.
  virtual bool changed(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                       bool& held) = 0;

 private:
  bool on_server;
};

struct DetailsWrite {
  enum class End { done, engine_failed, conflict, refused };
  End end = End::done;
  std::string refusal;  // naming the field, when refused
  // The details as stored, when done; empty when none are.
  std::optional<TenantDetails> stored;
};

// Writes `edited` under its code, for the tenant of row `key` whose code
// was `shown_code` when `shown` was read: the details move with a changed
// code, and are refused when their code is empty or another tenant's. A
// conflict when the row stored under `shown_code` is no longer `shown`.
DetailsWrite write_tenant_details(DetailsSteps& steps, std::int64_t key,
                                  const std::string& shown_code,
                                  const std::optional<TenantDetails>& shown,
                                  const TenantDetails& edited);

// The tenant's write after its details' in the same transaction: true to
// go on (`held` false on a conflict), false when refused, `failure` saying
// why; nothing when the engine failed, which the engine tells.
std::optional<bool> tenant_write_goes_on(const DetailsWrite& details, bool& held, TenantSteps::Failure& failure);

// Why `details` cannot be kept under their code, which is the code of the
// tenants named `others` too, or nothing.
std::optional<std::string> details_code_refusal(const TenantDetails& details,
                                                const std::vector<std::string>& others);

// Why a tenant cannot take the code `code`, under which another tenant's
// details are kept.
std::string details_taken_refusal(const std::string& code);

// The details typed in a form, checked: the SIREN and VAT number checked by
// their keys and kept without spaces. The first problem names its field.
std::optional<std::string> normalise_details(TenantDetails& details);

// An edit that carries no billing details (none shown, none typed) is the
// tenant's edit alone, so that a register with none stays in the form the
// text knows; a new code must still not be one under which another
// tenant's details are kept. Nothing when the edit carries details: the
// engine writes both in one transaction.
std::optional<RegisterResult> edit_without_details(TenantRegister& tenant_register, RowIdentity& row,
                                                   const CustomerDataCustomer& shown,
                                                   const CustomerDataCustomer& edited,
                                                   const std::optional<TenantDetails>& shown_details,
                                                   TenantDetails& edited_details);
