#pragma once

#include "payments/payment.h"
#include "customer/customer_data_customer.h"

#include <optional>
#include <string>
#include <vector>

// What recording a payment or a reversal needs of an engine, inside the
// write transaction the engine holds: statements with "?" or "$1"..
// placeholders, as the steps' `server` says. Each answers false when the
// engine failed; the engine keeps why.
class PaymentSteps {
 public:
  explicit PaymentSteps(bool on_server) : server(on_server) {}
  virtual ~PaymentSteps() = default;
  // The first column of the first row, or nothing when there is none.
  virtual bool number(const std::string& sql, const std::vector<Text>& values,
                      std::optional<long long>& found) = 0;
  virtual bool run(const std::string& sql, const std::vector<Text>& values) = 0;
  const bool server;
};

struct PaymentWrite {
  enum class End { done, engine_failed, refused } end = End::done;
  std::string refusal;  // in plain French, when refused
};

// Gives `payment` the next key and inserts it. Refused for a payment the
// window would not take (no account, nothing paid).
PaymentWrite write_payment(PaymentSteps& steps, Payment& payment);
// Inserts the reversal of a recorded payment, refused, naming the
// payment, when it is unknown or already reversed.
PaymentWrite write_reversal(PaymentSteps& steps, const PaymentReversal& reversal);
