#pragma once

#include "bank/direct_debit.h"
#include "invoices/company_record.h"
#include "payments/account_book.h"
#include "register/journal_entry.h"
#include "register/tenant_details.h"

#include <optional>
#include <string>
#include <vector>

// One invoice to collect, with what the bank's file says of its mandate.
struct CollectionItem {
  DirectDebit debit;  // invoice, tenant, amount still owed, scheme, sequence, RUM
  std::string company;
  std::string period_text;
  std::string mandate_signed;  // AAAA-MM-JJ
  std::string debtor_iban;
  std::string debtor_bic;  // may be empty
};

// An invoice of a tenant with a mandate that is not collected, and why.
struct CollectionLeftOut {
  std::string company;
  std::string invoice_number;
  std::string reason;  // in French, naming the field to fill when one is wrong
};

struct CollectionBatch {
  std::vector<CollectionItem> items;
  std::vector<CollectionLeftOut> left_out;
  Cents total() const;
};

// The landlord as the bank's file names it: the company's name, account 1
// and its creditor identifier.
struct Creditor {
  std::string name;
  std::string iban;
  std::string bic;  // may be empty
  std::string identifier;
};

// The creditor of `company`, or why there is none, naming the field of
// "Société" to fill.
std::optional<std::string> creditor_of(const CompanyRecord& company, Creditor& creditor);

// The month's issued invoices (`period_entries`, those of the periods that
// start in it) of the tenants whose details hold a mandate, each for what
// it still owes in `book`. An invoice settled, or already asked of the bank
// and not returned, is left out with its reason, as is one whose mandate
// is incomplete. The first collection of a mandate is "FRST", any later
// one "RCUR".
CollectionBatch collect_month(const std::vector<JournalEntry>& period_entries, const AccountBook& book,
                              const std::vector<TenantDetails>& details, const std::vector<DirectDebit>& asked);
