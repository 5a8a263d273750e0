#pragma once

#include "bank/direct_debit.h"
#include "payments/payment.h"
#include "register/payment_write.h"

#include <optional>
#include <string>
#include <vector>

// Records, inside the engine's write transaction, the collections of one
// file: refused whole, naming the invoice, when one already has a
// collection asked and not returned.
PaymentWrite write_direct_debits(PaymentSteps& steps, const std::vector<DirectDebit>& debits);

// A collection the bank returned: the invoice's collection asked is
// cleared, with the day and the reason, and, when its payment was
// recorded, `reversal` reverses it so that the invoice is owed again.
// Refused when the invoice has no collection asked.
PaymentWrite write_debit_return(PaymentSteps& steps, const std::string& invoice_number,
                                const CalendarDate& date, const std::string& reason,
                                const std::optional<PaymentReversal>& reversal);
