#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"
#include "payments/payment.h"

#include <optional>
#include <string>

// A statement line once imported, as the register keeps it so that it is
// never imported again.
struct ImportedLine {
  std::string key;  // statement_line_keys
  int account = 1;
  CalendarDate booking_date;
  Cents amount = 0;
  bool credit = true;
  std::string label;
  std::string debtor_iban;   // without spaces
  std::string tenant_code;   // the tenant it was paid by, if any
  std::string payment_id;    // the payment it was recorded as, if any
};

// A collection the bank returned, as recording its line undoes it.
struct DebitReturn {
  std::string invoice_number;
  std::string reason;
  // The payment the collection was recorded as, when it was.
  std::optional<PaymentReversal> reversal;
};

// A line to import and, for a credit the user confirmed, the payment it
// becomes; for a returned collection, what it undoes.
struct StatementImport {
  ImportedLine line;
  std::optional<Payment> payment;
  std::optional<DebitReturn> debit_return;
};
