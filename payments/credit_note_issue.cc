#include "payments/credit_note_issue.h"

#include "invoices/invoice_text.h"
#include "payments/account_records.h"
#include "payments/tenant_account.h"
#include "register/day_ledger.h"

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

RegisterResult read_credit_note_subject(TenantRegister& tenant_register, const std::string& number,
                                        std::optional<CreditNoteSubject>& subject) {
  subject.reset();
  std::vector<JournalEntry> journal;
  if (RegisterResult read = tenant_register.read_whole_journal(journal); !read.done()) return read;
  CreditNoteSubject made;
  bool found = false;
  for (const JournalEntry& entry : journal) {
    if (entry.number == number && !entry.is_credit_note()) {
      made.entry = entry;
      found = true;
    }
    if (entry.credited_number == number) made.notes.push_back(entry);
  }
  if (!found)
    return RegisterResult::with(RegisterOutcome::refused,
                                "la facture n° " + number + " n'est pas dans le journal");
  std::string error;
  if (!account_document_from_journal(made.entry, made.document, error) ||
      !invoice_from_journal(made.entry, made.page, error))
    return RegisterResult::with(RegisterOutcome::failed,
                                "la facture n° " + number + " ne peut être lue : " + error);
  std::vector<JournalEntry> both = made.notes;
  both.push_back(made.entry);
  made.holds = DayLedger::holds(both, number);
  subject = std::move(made);
  return RegisterResult{};
}

Invoice credit_note_page(const CreditNoteSubject& subject, Cents amount, const CalendarDate& issued,
                         const std::string& reason) {
  const AccountDocument note = credit_note_on(subject.document, amount, "", issued, reason);
  Invoice page = subject.page;
  page.number.reset();
  page.issue_date = issued;
  page.due_date = issued;
  page.payment_term_days = 0;
  page.credited_number = subject.entry.number;
  page.credited_date = subject.page.issue_date.iso();
  page.credit_reason = reason;
  // The invoice's first line is its rent, the rest its provisions; each
  // line's VAT is told for information, the last one taking the cent
  // that rounding leaves so that they add up to the credit note's VAT.
  std::vector<InvoiceLine> lines;
  const Cents parts[] = {note.rent, note.provisions};
  Cents vat_left = note.vat;
  for (std::size_t i = 0; i < page.lines.size() && i < 2; ++i) {
    InvoiceLine line = page.lines[i];
    line.pre_tax = -parts[i];
    const bool last = i + 1 == std::min<std::size_t>(page.lines.size(), 2);
    line.vat = last ? -vat_left : -round_ratio(parts[i], page.vat_rate, 10000);
    vat_left += line.vat;
    lines.push_back(line);
  }
  page.lines = lines;
  page.pre_tax = -note.pre_tax();
  page.vat = -note.vat;
  page.with_tax = -note.with_tax();
  return page;
}

CreditNoteIssue issue_credit_note_on(TenantRegister& tenant_register, const std::string& invoice_number,
                                     bool full, const std::string& amount, const std::string& reason,
                                     const CalendarDate& today) {
  CreditNoteIssue issue;
  std::optional<CreditNoteSubject> subject;
  issue.result = read_credit_note_subject(tenant_register, invoice_number, subject);
  if (!issue.result.done()) return issue;
  std::optional<AccountBook> book;
  issue.result = read_account_book(tenant_register, book);
  if (!issue.result.done()) return issue;
  const TenantAccount& account = book->account(subject->document.tenant_code);
  Cents cents = subject->holds;
  if (full) {
    if (cents <= 0) {
      issue.refusal = FieldRefusal{"Avoir total", "la facture n° " + invoice_number +
                                                      " ne porte plus rien : un avoir y serait vide"};
      return issue;
    }
    if (blank(reason)) {
      issue.refusal = FieldRefusal{"Motif", "« Motif » : dire pourquoi la facture est corrigée"};
      return issue;
    }
  } else {
    const TenantAccount::CreditNoteCheck check = account.check_credit_note(invoice_number, amount, reason);
    if (check.refusal) {
      issue.refusal = check.refusal;
      return issue;
    }
    cents = *check.amount;
  }
  Invoice page = credit_note_page(*subject, cents, today, reason);
  JournalEntry request = journal_request(page);
  // The journal keeps it under its invoice's account and period.
  request.tenant_key = subject->entry.tenant_key;
  request.accounting_code = subject->entry.accounting_code;
  request.period_year = subject->entry.period_year;
  request.period_month = subject->entry.period_month;
  request.first_day.clear();
  request.last_day.clear();
  issue.result = tenant_register.issue_credit_note(today.year, request, issue.issued);
  if (!issue.result.done()) return issue;
  page.number = issue.issued.number;
  issue.page = std::move(page);
  return issue;
}

std::string credit_note_pdf_name(const std::string& number) { return "Avoir-" + number + ".pdf"; }

std::vector<std::string> invoices_of_account(const std::vector<JournalEntry>& journal, const std::string& code) {
  std::vector<std::string> numbers;
  if (code.empty()) return numbers;
  // The journal comes by year and sequence: read backwards, newest first.
  for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry)
    if (!entry->is_credit_note() && entry->tenant_key == code) numbers.push_back(entry->number);
  return numbers;
}
