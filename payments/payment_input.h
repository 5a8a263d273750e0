#pragma once

#include "payments/payment.h"

#include <optional>
#include <string>

// A refusal that names the field to correct, as the window shows it:
// "« Montant » : montant vide".
struct FieldRefusal {
  std::string field;
  std::string message;
};

// The payment window's fields as typed or chosen.
struct PaymentInput {
  std::string tenant_code;
  std::string date;    // jj/mm/aaaa
  std::string amount;  // read with the invoice's amount rule
  std::string mode;    // one of the mode labels
  std::string account; // "Compte 1" or "Compte 2"
  std::string reference;
  std::string chosen_invoice;
};

struct PaymentCheck {
  std::optional<Payment> payment;  // without its id, which the register gives
  std::optional<FieldRefusal> refusal;
};

// The payment typed, or the first field refused in the window's order.
PaymentCheck check_payment(const PaymentInput& input);

// The reversal of `payment` on `date` (jj/mm/aaaa) for `reason`: refused
// before the payment's own date, without a reason, or for a payment already
// reversed (`already_reversed`).
struct ReversalCheck {
  std::optional<PaymentReversal> reversal;
  std::optional<FieldRefusal> refusal;
};
ReversalCheck check_reversal(const Payment& payment, bool already_reversed, const std::string& date,
                             const std::string& reason);

// A date as the payment windows take it: a real day of the calendar.
std::optional<CalendarDate> read_payment_date(const std::string& text, std::string& reason);
// A positive amount; zero, negative or unreadable refused with the reason.
std::optional<Cents> read_positive_amount(const std::string& text, std::string& reason);
