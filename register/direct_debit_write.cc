#include "register/direct_debit_write.h"

#include "register/register_tables.h"

namespace {

std::string asked_seek(bool server) {
  return std::string("SELECT 1 FROM DirectDebit WHERE InvoiceNumber=") + (server ? "$1" : "?") +
         " AND Cleared=0";
}

PaymentWrite refused(std::string why) { return PaymentWrite{PaymentWrite::End::refused, std::move(why)}; }

}  // namespace

PaymentWrite write_direct_debits(PaymentSteps& steps, const std::vector<DirectDebit>& debits) {
  const RegisterTable& table = register_tables::direct_debits();
  for (const DirectDebit& debit : debits) {
    std::optional<long long> found;
    if (!steps.number(asked_seek(steps.server), {debit.invoice_number}, found))
      return PaymentWrite{PaymentWrite::End::engine_failed, {}};
    if (found)
      return refused("la facture " + debit.invoice_number +
                     " a déjà un prélèvement demandé : rien n'a été enregistré");
    if (debit.cleared || debit.amount <= 0) return refused("la facture " + debit.invoice_number + " n'est pas à prélever");
    if (!steps.run(steps.server ? table.server_insert() : table.sqlite_insert(),
                   register_tables::direct_debit_values(debit)))
      return PaymentWrite{PaymentWrite::End::engine_failed, {}};
  }
  return PaymentWrite{};
}

PaymentWrite write_debit_return(PaymentSteps& steps, const std::string& invoice_number,
                                const CalendarDate& date, const std::string& reason,
                                const std::optional<PaymentReversal>& reversal) {
  std::optional<long long> found;
  if (!steps.number(asked_seek(steps.server), {invoice_number}, found))
    return PaymentWrite{PaymentWrite::End::engine_failed, {}};
  if (!found) return refused("la facture " + invoice_number + " n'a pas de prélèvement demandé");
  const std::string clear =
      steps.server ? "UPDATE DirectDebit SET Cleared=1, ClearedDate=$1, ClearReason=$2 WHERE InvoiceNumber=$3 "
                     "AND Cleared=0"
                   : "UPDATE DirectDebit SET Cleared=1, ClearedDate=?, ClearReason=? WHERE InvoiceNumber=? "
                     "AND Cleared=0";
  if (!steps.run(clear, {date.iso(), reason, invoice_number})) return PaymentWrite{PaymentWrite::End::engine_failed, {}};
  if (reversal) return write_reversal(steps, *reversal);
  return PaymentWrite{};
}
