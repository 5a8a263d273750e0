#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <string>

// The collection of one invoice by SEPA direct debit, asked of the bank in
// a pain.008 file: the invoice is then "prélèvement demandé" until the bank
// returns the collection, which clears it.
struct DirectDebit {
  std::string invoice_number;  // the transaction's EndToEndId
  std::string message_id;      // the file's MsgId
  std::string tenant_code;
  Cents amount = 0;
  CalendarDate collection_date;
  std::string scheme;    // "CORE" or "B2B"
  std::string sequence;  // "FRST" or "RCUR"
  std::string mandate_reference;
  CalendarDate requested;
  bool cleared = false;
  std::string cleared_date;  // AAAA-MM-JJ, when cleared
  std::string clear_reason;
};
