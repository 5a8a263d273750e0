#pragma once

#include "payments/account_document.h"
#include "payments/payment.h"
#include "payments/payment_input.h"

#include <optional>
#include <string>
#include <vector>

// One invoice as it stands on the account at a date.
struct InvoiceBalance {
  std::string number;
  CalendarDate issue_date;
  CalendarDate due_date;
  int period_year = 0;
  int period_month = 0;
  std::size_t document = 0;  // its place in the account's documents()
  Cents amount = 0;    // with tax, as issued
  Cents credited = 0;  // by credit notes
  Cents paid = 0;      // by payments allocated to it
  Cents open() const { return amount - credited - paid; }
};

// A part of a payment allocated to an invoice.
struct Settlement {
  std::string payment_id;
  std::string invoice_number;
  Cents amount = 0;
  // The payment's place in the account's payments() (none for one not yet
  // recorded), and the invoice's in the state's invoices.
  std::size_t payment = static_cast<std::size_t>(-1);
  std::size_t invoice = 0;
};

// The account at a date: invoices oldest due first, the allocation made,
// and what was paid beyond every invoice.
struct AccountState {
  std::vector<InvoiceBalance> invoices;
  std::vector<Settlement> settlements;
  Cents invoiced = 0;
  Cents credited = 0;
  Cents paid = 0;
  Cents credit = 0;  // paid and on no invoice, for the next ones
  Cents balance() const { return invoiced - credited - paid; }
  const InvoiceBalance* invoice(const std::string& number) const;
};

// How a payment not yet recorded would be allocated, and what to tell.
struct AllocationPreview {
  std::vector<Settlement> settlements;
  Cents credit = 0;
  std::string summary;  // in French
};

// A tenant's account: its invoices, credit notes, payments and reversals.
// Payments go, in the order of their dates, to the invoice the user chose
// and then to the oldest open invoices; what is left is a credit that the
// next invoices use. Everything is worked again from the records, so a
// reversal or a credit note undoes exactly what it must.
class TenantAccount {
 public:
  TenantAccount() = default;
  TenantAccount(std::string code, std::vector<AccountDocument> documents, std::vector<Payment> payments,
                std::vector<PaymentReversal> reversals);

  const std::string& code() const { return tenant_code; }
  const std::vector<AccountDocument>& documents() const { return document_list; }
  const std::vector<Payment>& payments() const { return payment_list; }
  const std::vector<PaymentReversal>& reversals() const { return reversal_list; }

  // What stands at the end of `date`: what was issued, paid and reversed
  // until then.
  AccountState state(const CalendarDate& date) const;
  // Everything recorded, whatever its date.
  AccountState state() const;
  bool is_reversed(const std::string& payment_id) const;

  // A record read after the others, placed where a fresh read would have
  // put it: a document after those of its year and before later years', a
  // payment after those of its day.
  void add(AccountDocument document);
  void add(Payment payment);
  void add(PaymentReversal reversal);

  AllocationPreview preview(const Payment& payment) const;

  // What `invoice_number` still holds once its credit notes are taken off,
  // or nothing when the account has no such invoice.
  std::optional<Cents> holds(const std::string& invoice_number) const;
  // A credit note of `amount` (as typed) on an invoice: refused when the
  // invoice is unknown, the amount unreadable, zero or beyond what the
  // invoice still holds, or without a reason.
  struct CreditNoteCheck {
    std::optional<Cents> amount;
    std::optional<FieldRefusal> refusal;
  };
  CreditNoteCheck check_credit_note(const std::string& invoice_number, const std::string& amount,
                                    const std::string& reason) const;
  // False while an invoice of that period stands that no credit note
  // cancels in full.
  bool may_invoice_again(int period_year, int period_month) const;

 private:
  AccountState work(const CalendarDate& date, const Payment* extra) const;
  std::string tenant_code;
  std::vector<AccountDocument> document_list;
  std::vector<Payment> payment_list;
  std::vector<PaymentReversal> reversal_list;
};
