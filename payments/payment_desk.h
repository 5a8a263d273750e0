#pragma once

#include "payments/account_book.h"
#include "payments/payment_input.h"
#include "register/tenant_register.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What "Paiement reçu" shows and does, with no display: the tenants to
// choose from, the invoices still open, how an amount typed would be
// allocated, and the payment or its reversal recorded through the register.
class PaymentDesk {
 public:
  PaymentDesk() = default;
  explicit PaymentDesk(TenantRegister& tenant_register) : shared(&tenant_register) {}
  void set_register(TenantRegister& tenant_register);

  // Reads the tenants and every account afresh.
  RegisterResult reload();

  struct Tenant {
    TenantIdentity identity;
    std::string search_text;  // what the search matches, folded
  };
  const std::vector<Tenant>& tenants() const { return tenant_list; }
  const AccountBook& book() const { return *accounts; }
  // The tenants in the register's order, as the accounts name them.
  std::vector<TenantIdentity> identities() const;
  // "prélèvement demandé" and the invoices whose collection `code` has
  // asked of the bank and not had returned; empty when none.
  std::string collections_asked(const std::string& code) const;

  // The invoices of `code` that still hold something, oldest due first.
  std::vector<InvoiceBalance> open_invoices(const std::string& code) const;
  // The payments of `code`, and whether each is reversed.
  struct RecordedPayment {
    Payment payment;
    bool reversed = false;
  };
  std::vector<RecordedPayment> payments_of(const std::string& code) const;

  // How the payment typed would be allocated, or the first field refused.
  struct Preview {
    std::optional<FieldRefusal> refusal;
    AllocationPreview allocation;
  };
  Preview preview(const PaymentInput& input) const;

  // Records the payment typed: refused, naming the field, with nothing
  // stored; or the register's result. `recorded` holds it once stored.
  struct Outcome {
    std::optional<FieldRefusal> refusal;
    RegisterResult result;
    Payment recorded;
    bool done() const { return !refusal && result.done(); }
  };
  Outcome record(const PaymentInput& input);
  // Records the reversal of the payment `payment_id` of `code`.
  Outcome reverse(const std::string& code, const std::string& payment_id, const std::string& date,
                  const std::string& reason);

 private:
  TenantRegister* shared = nullptr;
  std::vector<Tenant> tenant_list;
  std::map<std::string, std::vector<std::string>> asked;
  // An issued invoice never changes: one written without its amounts
  // beside its content is read from its content once, and again only if
  // its content is not what was read.
  struct Parsed {
    std::size_t content_hash = 0;
    std::size_t content_size = 0;
    AccountDocument document;
  };
  std::map<std::string, Parsed> parsed;
  const TenantRegister* parsed_from = nullptr;
  std::optional<AccountBook> accounts{AccountBook({}, {}, {})};
};
