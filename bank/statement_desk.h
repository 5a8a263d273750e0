#pragma once

#include "bank/statement_import.h"
#include "payments/kept_account_book.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>
#include <vector>

// What the import window does with the register, without a display: a
// statement read and proposed against the accounts as they are now, then
// the lines confirmed recorded in one transaction.
class StatementDesk {
 public:
  // Without a kept book, each statement reads the accounts afresh.
  explicit StatementDesk(TenantRegister& shared) : tenant_register(shared) {}
  // The accounts taken from `kept`, brought up to what the register holds
  // at each statement: only the rows past those it holds are read.
  StatementDesk(TenantRegister& shared, KeptAccountBook& kept) : tenant_register(shared), kept_book(&kept) {}

  // The CSV layout last read for `account` (1 or 2), or the usual one.
  CsvColumns columns_for(int account);
  // Reads the file for `account`; false with `error` said, and no
  // proposal, when the file, the account or the register refuses. A CSV
  // file read keeps `columns` for the account; `notice` then says when
  // they could not be kept.
  bool load(const std::string& path, int account, const CsvColumns& columns, std::string& error);
  const std::string& notice() const { return kept_notice; }
  const std::vector<LineProposal>& proposals() const { return proposed; }
  int account() const { return chosen_account; }
  // The tenants a credit may be paid by: those with a "Code Comptable",
  // in the register's order, read when first asked for: the proposal
  // needs none of them.
  const std::vector<TenantIdentity>& tenants();
  // The open invoices of `code`, oldest due first.
  std::vector<InvoiceBalance> open_invoices(const std::string& code) const;
  // The user's choice of tenant for a credit line, one of tenants(), or
  // none (an empty code): the line is then no longer the proposal, and
  // its invoice is chosen again. False, changing nothing, for a debit, a
  // line imported already or a code of no tenant.
  bool assign(std::size_t line, const std::string& code);
  // The invoice a credit line pays, one of its tenant's open invoices, or
  // none (an empty number: the oldest first). False, changing nothing,
  // otherwise.
  bool choose_invoice(std::size_t line, const std::string& number);

  // Records the credits ticked in `confirmed` and every debit, which are
  // then "déjà importé"; the others stay as they were. `recorded` tells
  // how many payments were made; nothing is recorded on a refusal.
  RegisterResult confirm(const std::vector<bool>& confirmed, int& recorded);

 private:
  // A returned collection undoes the payment it was recorded as; one never
  // asked is a plain debit.
  static void take_back_collection(LineProposal& p, const AccountBook& book, const std::vector<DirectDebit>& asked);

  // The accounts the proposal was made against: the kept book's, or one
  // read afresh.
  RegisterResult read_accounts();

  TenantRegister& tenant_register;
  KeptAccountBook* kept_book = nullptr;
  std::vector<LineProposal> proposed;
  std::vector<TenantIdentity> payers;
  bool payers_read = false;
  std::optional<AccountBook> fresh_book;
  const AccountBook* book = nullptr;
  int chosen_account = 1;
  std::string kept_notice;
};
