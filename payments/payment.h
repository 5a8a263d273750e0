#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <string>

// How a tenant paid; the window offers them in this order.
enum class PaymentMode { transfer, direct_debit, cheque, cash };

// A payment received, as the register keeps it. It is never deleted: a
// mistaken or bounced one is undone by a PaymentReversal.
struct Payment {
  std::string id;  // the register's key, unique and stable
  std::string tenant_code;
  CalendarDate date;
  Cents amount = 0;  // more than zero
  PaymentMode mode = PaymentMode::transfer;
  int account = 1;  // the company's account 1 or 2
  std::string reference;
  // The invoice the user chose; empty for the oldest open ones first.
  std::string chosen_invoice;
};

struct PaymentReversal {
  std::string payment_id;
  CalendarDate date;
  std::string reason;
};

// A reminder sent on an invoice past due, on the date it was sent.
struct SentReminder {
  std::string invoice_number;
  CalendarDate date;
};

// "Virement", "Prélèvement", "Chèque", "Espèces".
const char* payment_mode_label(PaymentMode mode);
// "Compte 1", "Compte 2".
const char* payment_account_label(int account);
