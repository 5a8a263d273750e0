#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <string>
#include <vector>

// One line of a bank statement, as the bank's file gives it.
struct StatementLine {
  std::string account_iban;  // the statement's account, when the file names it
  // Or, when it gives no IBAN, its bank, branch and account numbers run
  // together, as they stand inside a French IBAN.
  std::string account_number;
  CalendarDate booking_date;
  Cents amount = 0;  // more than zero; `credit` tells the direction
  bool credit = true;
  std::string bank_reference;  // the bank's own, when given
  std::string remittance;      // what the payer wrote
  std::string debtor_name;
  std::string debtor_iban;
  // A collection the bank returned: the entry is a reversal, or its
  // transaction gives a return reason; the end-to-end id is the one the
  // collection was asked with.
  bool reversal = false;
  std::string end_to_end_id;
  std::string return_reason;
  int source_line = 0;  // where the file gives it, for what is told back
};

// A whole statement, or the reason it was refused (in French, naming the
// line or element): never part of a file.
struct StatementRead {
  std::vector<StatementLine> lines;
  std::string error;
  bool csv = false;  // read with a column mapping
  bool done() const { return error.empty(); }
};
