#pragma once

#include "invoices/invoice.h"
#include "payments/account_document.h"
#include "payments/payment_input.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>
#include <vector>

// An issued invoice as a credit note on it starts from: what it printed,
// what it still holds, and the credit notes already on it.
struct CreditNoteSubject {
  JournalEntry entry;
  AccountDocument document;
  Invoice page;
  Cents holds = 0;  // with tax, once its credit notes are taken off
  std::vector<JournalEntry> notes;
};

// The invoice `number` as the register holds it now; refused, saying so,
// when there is no such invoice or it is a credit note.
RegisterResult read_credit_note_subject(TenantRegister& tenant_register, const std::string& number,
                                        std::optional<CreditNoteSubject>& subject);

// The page of a credit note of `amount` with tax on the subject, dated
// `issued`: the invoice's page with negative lines split as
// credit_note_on splits them, "Avoir … sur la facture n° …", and why.
Invoice credit_note_page(const CreditNoteSubject& subject, Cents amount, const CalendarDate& issued,
                         const std::string& reason);

// The credit note asked for in the window: the whole of what the invoice
// still holds, or `amount` as typed; checked as the account sees it
// (TenantAccount::check_credit_note), then numbered by the register in one
// transaction.
struct CreditNoteIssue {
  RegisterResult result;
  std::optional<FieldRefusal> refusal;  // nothing was issued, and the field why
  JournalEntry issued;
  Invoice page;  // numbered
  bool done() const { return result.done() && !refusal; }
};
CreditNoteIssue issue_credit_note_on(TenantRegister& tenant_register, const std::string& invoice_number,
                                     bool full, const std::string& amount, const std::string& reason,
                                     const CalendarDate& today);

// The numbers of the invoices issued to the account `code`, newest first:
// those a credit note may correct.
std::vector<std::string> invoices_of_account(const std::vector<JournalEntry>& journal, const std::string& code);

// "Avoir-2027-0005.pdf".
std::string credit_note_pdf_name(const std::string& number);
