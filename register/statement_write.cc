/*
 * Records imported bank lines one after another, each with the payment or debit return attached to
 * it. For one line the order is duplicate check, payment, return, then the insert of the line
 * itself. The first refusal or failure ends the loop and is returned; steps already run for
 * earlier lines are not undone here, which is left to the surrounding transaction.
 */
#include "register/statement_write.h"

#include "register/direct_debit_write.h"
#include "register/register_tables.h"

PaymentWrite write_statement(PaymentSteps& steps, std::vector<StatementImport>& imports) {
  const RegisterTable& table = register_tables::imported_lines();
  const std::string seek = std::string("SELECT 1 FROM StatementLine WHERE LineKey=") + (steps.server ? "$1" : "?");
  for (StatementImport& import : imports) {
    std::optional<long long> found;
    if (!steps.number(seek, {import.line.key}, found)) return PaymentWrite{PaymentWrite::End::engine_failed, {}};
    if (found)
      return PaymentWrite{PaymentWrite::End::refused,
                          "la ligne du " + import.line.booking_date.french() + " (" + import.line.label +
                              ") est déjà importée : rien n'a été enregistré"};
    if (import.payment) {
      if (!import.line.credit)
        return PaymentWrite{PaymentWrite::End::refused, "un débit du relevé n'est jamais un paiement"};
      const PaymentWrite paid = write_payment(steps, *import.payment);
      if (paid.end != PaymentWrite::End::done) return paid;
      import.line.payment_id = import.payment->id;
      import.line.tenant_code = import.payment->tenant_code;
    }
    if (import.debit_return) {
      const DebitReturn& back = *import.debit_return;
      const PaymentWrite undone =
          write_debit_return(steps, back.invoice_number, import.line.booking_date, back.reason, back.reversal);
      if (undone.end != PaymentWrite::End::done) return undone;
    }
    // Comes last because the payment branch above fills payment_id and tenant_code, and the
    // inserted values are taken from the line as it then stands.
    if (!steps.run(steps.server ? table.server_insert() : table.sqlite_insert(),
                   register_tables::imported_line_values(import.line)))
      return PaymentWrite{PaymentWrite::End::engine_failed, {}};
  }
  return PaymentWrite{};
}
