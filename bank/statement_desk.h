#pragma once

#include "bank/statement_import.h"
#include "register/tenant_register.h"

#include <string>
#include <vector>

// What the import window does with the register, without a display: a
// statement read and proposed against the accounts as they are now, then
// the lines confirmed recorded in one transaction.
class StatementDesk {
 public:
  explicit StatementDesk(TenantRegister& shared) : tenant_register(shared) {}

  // Reads the file for `account` (1 or 2); false with `error` said, and no
  // proposal, when the file, the account or the register refuses.
  bool load(const std::string& path, int account, const CsvColumns& columns, std::string& error);
  const std::vector<LineProposal>& proposals() const { return proposed; }
  int account() const { return chosen_account; }
  // The user's choice of tenant for a credit line; an empty code leaves it.
  void assign(std::size_t line, const std::string& code);

  // Records the credits ticked in `confirmed` and every debit. `recorded`
  // tells how many payments were made; nothing is recorded on a refusal.
  RegisterResult confirm(const std::vector<bool>& confirmed, int& recorded);

 private:
  // A returned collection undoes the payment it was recorded as; one never
  // asked is a plain debit.
  static void take_back_collection(LineProposal& p, const AccountBook& book, const std::vector<DirectDebit>& asked);

  TenantRegister& tenant_register;
  std::vector<LineProposal> proposed;
  int chosen_account = 1;
};
