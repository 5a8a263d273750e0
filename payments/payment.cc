#include "payments/payment.h"

const char* payment_mode_label(PaymentMode mode) {
  switch (mode) {
    case PaymentMode::transfer: return "Virement";
    case PaymentMode::direct_debit: return "Prélèvement";
    case PaymentMode::cheque: return "Chèque";
    case PaymentMode::cash: return "Espèces";
  }
  return "";
}

const char* payment_account_label(int account) { return account == 2 ? "Compte 2" : "Compte 1"; }
