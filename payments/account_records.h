#pragma once

#include "payments/account_book.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>
#include <vector>

// What the tenants' accounts are worked from, as the register holds it now.
struct AccountRecords {
  std::vector<AccountDocument> documents;
  std::vector<Payment> payments;
  std::vector<PaymentReversal> reversals;
};

// Every issued invoice and credit note of the journal, every payment and
// reversal. Refused, naming the entry, when a journal entry cannot be read
// as a document: an account is never worked from part of its invoices.
RegisterResult read_account_records(TenantRegister& tenant_register, AccountRecords& records);

// The book of every account, from the records read now; empty when they
// could not be read.
RegisterResult read_account_book(TenantRegister& tenant_register, std::optional<AccountBook>& book);
