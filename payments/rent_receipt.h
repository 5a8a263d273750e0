#pragma once

#include "invoices/invoice.h"
#include "invoices/invoice_page_model.h"
#include "payments/tenant_account.h"
#include "register/journal_entry.h"

#include <optional>
#include <string>
#include <vector>

// A payment as a receipt tells it: the part of it that went to the invoice.
struct ReceiptPayment {
  CalendarDate date;
  PaymentMode mode = PaymentMode::transfer;
  std::string reference;
  Cents amount = 0;
};

// "Quittance de loyer" for an invoice paid in full, "Reçu de paiement
// partiel" for one paid in part: the invoice as it was issued, the
// payments that went to it, what was received and what is still owed.
struct RentReceipt {
  bool paid_in_full = false;
  Invoice invoice;
  Cents credited = 0;
  std::vector<ReceiptPayment> payments;
  Cents received = 0;
  Cents remaining = 0;
  CalendarDate date;  // of the receipt

  const char* title() const { return paid_in_full ? "Quittance de loyer" : "Reçu de paiement partiel"; }
};

// The receipt of the invoice that `entry` records, on `account` as it
// stands; nothing, with why in French, when no payment went to it yet or
// the entry cannot be read.
std::optional<RentReceipt> make_rent_receipt(const TenantAccount& account, const JournalEntry& entry,
                                             const CalendarDate& date, std::string& error);

// The receipt's page, laid out as an invoice's and drawn by its painter.
invoice_page::Model rent_receipt_model(const RentReceipt& receipt);

// "Quittance 2027-0001.pdf" or "Reçu partiel 2027-0001.pdf".
std::string rent_receipt_file_name(const RentReceipt& receipt);

// The receipt as one A4 page that appears only whole; on any failure no
// file is left and `error` says why, in French.
bool write_rent_receipt_pdf(const std::string& path, const RentReceipt& receipt, std::string& error);
