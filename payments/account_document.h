#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"
#include "register/tenant_register.h"

#include <string>

// An issued invoice or credit note as the tenant's account sees it. Its
// amounts are positive for both kinds: a credit note takes its amount off
// what the invoice it corrects still holds.
struct AccountDocument {
  enum class Kind { invoice, credit_note };
  Kind kind = Kind::invoice;
  std::string number;  // "2027-0001", one series for both kinds
  CalendarDate issue_date;
  CalendarDate due_date;
  std::string tenant_code;  // the tenant's "Code Comptable"
  std::string company_name;
  int period_year = 0;
  int period_month = 0;
  std::string credited_number;  // a credit note's invoice
  std::string reason;           // why a credit note was made
  Cents rent = 0;               // before tax
  Cents provisions = 0;         // before tax
  Cents vat = 0;

  Cents pre_tax() const { return rent + provisions; }
  Cents with_tax() const { return rent + provisions + vat; }
  bool is_credit_note() const { return kind == Kind::credit_note; }
};

// The invoice that a journal entry records, rent and provisions told apart
// from its printed lines; false, with the reason, when its content cannot
// be read or its lines do not add up to the amounts beside it.
bool account_document_from_journal(const JournalEntry& entry, AccountDocument& document,
                                   std::string& error);

// A credit note of `amount` with tax on `invoice`, at the invoice's VAT and
// split between rent and provisions as the invoice is, to the cent; for the
// invoice's whole amount it gives back the invoice's own lines.
AccountDocument credit_note_on(const AccountDocument& invoice, Cents amount, const std::string& number,
                               const CalendarDate& issued, const std::string& reason);
