/*
 * Checks a payment or a reversal, then stores it through PaymentSteps, whose transaction must
 * already hold the lock that keeps other writers out. Checks that need no query come first. A
 * refusal returns before the insert, so nothing is written, and an engine failure returns kFailed,
 * its cause staying with the steps.
 */
#include "register/payment_write.h"

#include "register/register_tables.h"

namespace {

PaymentWrite refused(std::string why) { return PaymentWrite{PaymentWrite::End::refused, std::move(why)}; }

const PaymentWrite kFailed{PaymentWrite::End::engine_failed, {}};

// The server wants numbered placeholders, such as $1; the other engine takes a plain question
// mark.
std::string mark(const PaymentSteps& steps, int number) {
  return steps.server ? "$" + std::to_string(number) : std::string("?");
}

}  // namespace

PaymentWrite write_payment(PaymentSteps& steps, Payment& payment) {
  if (payment.tenant_code.find_first_not_of(" \t") == std::string::npos)
    return refused("le paiement n'a pas de locataire (Code Comptable vide)");
  if (payment.amount <= 0) return refused("le montant d'un paiement doit être supérieur à zéro");
  if (payment.account != 1 && payment.account != 2)
    return refused("un paiement est reçu sur le compte 1 ou le compte 2");
  // The key follows the last one under the transaction's lock: two desks
  // never take the same.
  std::optional<long long> last;
  if (!steps.number("SELECT coalesce(max(Id), 0) FROM Payment", {}, last)) return kFailed;
  const RegisterTable& table = register_tables::payments();
  // `payment` gets its key only once the insert went through. With 41 as the highest key the new
  // one is 42; an empty table gives 1.
  Payment stored = payment;
  stored.id = std::to_string(last.value_or(0) + 1);
  if (!steps.run(steps.server ? table.server_insert() : table.sqlite_insert(),
                 register_tables::payment_values(stored)))
    return kFailed;
  payment.id = stored.id;
  return PaymentWrite{};
}

PaymentWrite write_reversal(PaymentSteps& steps, const PaymentReversal& reversal) {
  const std::string named = "le paiement n° " + reversal.payment_id;
  // Only digits go on to the query, and at most 18 of them, which fit a signed 64-bit number.
  if (reversal.payment_id.empty() ||
      reversal.payment_id.find_first_not_of("0123456789") != std::string::npos ||
      reversal.payment_id.size() > 18)
    return refused(named + " n'est pas dans le registre");
  if (reversal.reason.find_first_not_of(" \t") == std::string::npos)
    return refused("l'annulation d'un paiement doit en donner le motif");
  std::optional<long long> found;
  if (!steps.number("SELECT Id FROM Payment WHERE Id=" + mark(steps, 1), {reversal.payment_id}, found))
    return kFailed;
  if (!found) return refused(named + " n'est pas dans le registre");
  // Looked up before the insert, so that a second reversal is refused in words.
  std::optional<long long> reversed;
  if (!steps.number("SELECT PaymentId FROM PaymentReversal WHERE PaymentId=" + mark(steps, 1),
                    {reversal.payment_id}, reversed))
    return kFailed;
  if (reversed) return refused(named + " est déjà annulé");
  const RegisterTable& table = register_tables::reversals();
  if (!steps.run(steps.server ? table.server_insert() : table.sqlite_insert(),
                 register_tables::reversal_values(reversal)))
    return kFailed;
  return PaymentWrite{};
}
