#include "payments/payment_input.h"

#include <array>

namespace {

FieldRefusal refuse(const std::string& field, const std::string& why) {
  return FieldRefusal{field, "« " + field + " » : " + why};
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

constexpr std::array<PaymentMode, 4> kModes = {PaymentMode::transfer, PaymentMode::direct_debit,
                                               PaymentMode::cheque, PaymentMode::cash};

}  // namespace

std::optional<CalendarDate> read_payment_date(const std::string& text, std::string& reason) {
  const LeaseDateResult read = parse_lease_date(text);
  if (!read.date) reason = read.reason;
  return read.date;
}

std::optional<Cents> read_positive_amount(const std::string& text, std::string& reason) {
  const AmountResult read = parse_amount(text);
  if (!read.cents) {
    reason = read.reason;
    return std::nullopt;
  }
  if (*read.cents == 0) {
    reason = "le montant doit être supérieur à zéro";
    return std::nullopt;
  }
  return read.cents;
}

PaymentCheck check_payment(const PaymentInput& input) {
  PaymentCheck check;
  if (blank(input.tenant_code)) {
    check.refusal = refuse("Locataire", "choisir le locataire qui a payé");
    return check;
  }
  Payment payment;
  payment.tenant_code = input.tenant_code;
  std::string why;
  const auto date = read_payment_date(input.date, why);
  if (!date) {
    check.refusal = refuse("Date", why);
    return check;
  }
  payment.date = *date;
  const auto amount = read_positive_amount(input.amount, why);
  if (!amount) {
    check.refusal = refuse("Montant", why);
    return check;
  }
  payment.amount = *amount;
  bool mode_known = false;
  for (PaymentMode mode : kModes)
    if (input.mode == payment_mode_label(mode)) {
      payment.mode = mode;
      mode_known = true;
    }
  if (!mode_known) {
    check.refusal = refuse("Mode", "choisir Virement, Prélèvement, Chèque ou Espèces");
    return check;
  }
  if (input.account == payment_account_label(1)) {
    payment.account = 1;
  } else if (input.account == payment_account_label(2)) {
    payment.account = 2;
  } else {
    check.refusal = refuse("Compte", "choisir Compte 1 ou Compte 2");
    return check;
  }
  payment.reference = input.reference;
  payment.chosen_invoice = input.chosen_invoice;
  check.payment = std::move(payment);
  return check;
}

ReversalCheck check_reversal(const Payment& payment, bool already_reversed, const std::string& date,
                             const std::string& reason) {
  ReversalCheck check;
  if (already_reversed) {
    check.refusal = refuse("Paiement", "ce paiement est déjà annulé");
    return check;
  }
  std::string why;
  const auto day = read_payment_date(date, why);
  if (!day) {
    check.refusal = refuse("Date", why);
    return check;
  }
  if (*day < payment.date) {
    check.refusal = refuse("Date", "l'annulation ne peut précéder le paiement du " + payment.date.french());
    return check;
  }
  if (blank(reason)) {
    check.refusal = refuse("Motif", "dire pourquoi le paiement est annulé");
    return check;
  }
  check.reversal = PaymentReversal{payment.id, *day, reason};
  return check;
}
