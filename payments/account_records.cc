#include "payments/account_records.h"

RegisterResult read_account_records(TenantRegister& tenant_register, AccountRecords& records) {
  records = AccountRecords{};
  std::vector<JournalEntry> journal;
  if (RegisterResult read = tenant_register.read_account_journal(journal); !read.done()) return read;
  AccountRecords made;
  made.documents.reserve(journal.size());
  for (const JournalEntry& entry : journal) {
    AccountDocument document;
    std::string error;
    if (!account_document_from_journal(entry, document, error))
      return RegisterResult::with(RegisterOutcome::failed,
                                  "la facture n° " + entry.number + " ne peut être lue : " + error);
    made.documents.push_back(std::move(document));
  }
  if (RegisterResult read = tenant_register.read_payments(made.payments, made.reversals); !read.done())
    return read;
  records = std::move(made);
  return RegisterResult{};
}

RegisterResult read_account_book(TenantRegister& tenant_register, std::optional<AccountBook>& book) {
  book.reset();
  AccountRecords records;
  if (RegisterResult read = read_account_records(tenant_register, records); !read.done()) return read;
  book.emplace(std::move(records.documents), std::move(records.payments), std::move(records.reversals));
  return RegisterResult{};
}
