#include "register/register_copy.h"

#include "billing/display_text.h"
#include "register/register_tables.h"

namespace {

std::string shown(const Text& value) {
  return value ? "« " + shortened(*value, 40) + " »" : std::string("absente");
}

std::string tenant_named(const std::vector<Text>& values, std::size_t index) {
  const int name = CustomerDataCustomer::column_index("CompanyName");
  const Text& company = values[static_cast<std::size_t>(name)];
  return "le locataire n° " + std::to_string(index + 1) +
         (company ? " (« " + shortened(*company, 40) + " »)" : std::string());
}

}  // namespace

std::optional<std::string> stored_difference(
    const StoredRegister& written, const StoredRegister& back,
    bool (*same_number)(const std::string& written, const std::string& read),
    std::size_t* numbers) {
  if (numbers) *numbers = 0;
  if (written.tenants.size() != back.tenants.size())
    return "la destination relit " + std::to_string(back.tenants.size()) + " locataires au lieu de " +
           std::to_string(written.tenants.size());
  for (std::size_t t = 0; t < written.tenants.size(); ++t) {
    const auto& a = written.tenants[t];
    const auto& b = back.tenants[t];
    if (a.size() != CustomerDataCustomer::columns.size() || b.size() != a.size())
      return tenant_named(a, t) + " n'a pas ses 32 colonnes";
    for (std::size_t c = 0; c < a.size(); ++c) {
      if (a[c] == b[c]) continue;
      // Only a text can become a number, never an absent value or an
      // empty one.
      if (same_number && a[c] && b[c] && !a[c]->empty() && same_number(*a[c], *b[c])) {
        if (numbers) ++*numbers;
        continue;
      }
      return tenant_named(a, t) + " relit " + shown(b[c]) + " dans " +
             CustomerDataCustomer::columns[c].name + " au lieu de " + shown(a[c]);
    }
  }
  if (written.company != back.company)
    return std::string("la société ne se relit pas telle qu'elle a été écrite");
  if (written.journal.size() != back.journal.size())
    return "la destination relit " + std::to_string(back.journal.size()) + " factures au lieu de " +
           std::to_string(written.journal.size());
  for (std::size_t i = 0; i < written.journal.size(); ++i)
    if (!register_tables::same_entry(written.journal[i], back.journal[i]))
      return "la facture " + written.journal[i].number + " ne se relit pas telle qu'elle a été écrite";
  if (written.details.size() != back.details.size())
    return "la destination relit les données de facturation de " +
           std::to_string(back.details.size()) + " locataires au lieu de " +
           std::to_string(written.details.size());
  for (std::size_t i = 0; i < written.details.size(); ++i)
    if (register_tables::details_values(written.details[i]) !=
        register_tables::details_values(back.details[i]))
      return "les données de facturation du code « " + written.details[i].accounting_code +
             " » ne se relisent pas telles qu'elles ont été écrites";
  if (written.reminders.size() != back.reminders.size())
    return "la destination relit " + std::to_string(back.reminders.size()) + " relances au lieu de " +
           std::to_string(written.reminders.size());
  for (std::size_t i = 0; i < written.reminders.size(); ++i)
    if (written.reminders[i].invoice_number != back.reminders[i].invoice_number ||
        written.reminders[i].date != back.reminders[i].date)
      return "la relance de la facture " + written.reminders[i].invoice_number +
             " ne se relit pas telle qu'elle a été écrite";
  if (written.index_values != back.index_values)
    return std::string("les indices de référence ne se relisent pas tels qu'ils ont été écrits");
  if (written.imported_lines != back.imported_lines)
    return std::string("les lignes de relevés importées ne se relisent pas telles qu'elles ont été écrites");
  if (written.direct_debits != back.direct_debits)
    return std::string("les prélèvements demandés ne se relisent pas tels qu'ils ont été écrits");
  if (written.revisions != back.revisions)
    return std::string("l'historique des révisions de loyer ne se relit pas tel qu'il a été écrit");
  if (written.payments.size() != back.payments.size() || written.reversals.size() != back.reversals.size())
    return "la destination relit " + std::to_string(back.payments.size()) + " paiements et " +
           std::to_string(back.reversals.size()) + " annulations au lieu de " +
           std::to_string(written.payments.size()) + " et " + std::to_string(written.reversals.size());
  for (std::size_t i = 0; i < written.payments.size(); ++i)
    if (register_tables::payment_values(written.payments[i]) != register_tables::payment_values(back.payments[i]))
      return "le paiement n° " + written.payments[i].id + " ne se relit pas tel qu'il a été écrit";
  for (std::size_t i = 0; i < written.reversals.size(); ++i)
    if (register_tables::reversal_values(written.reversals[i]) !=
        register_tables::reversal_values(back.reversals[i]))
      return "l'annulation du paiement n° " + written.reversals[i].payment_id +
             " ne se relit pas telle qu'elle a été écrite";
  return std::nullopt;
}

std::string not_empty_reason(long long tenants, long long company_fields, long long invoices) {
  auto counted = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n > 1 ? many : one);
  };
  return "elle contient déjà " + counted(tenants, "locataire", "locataires") + ", " +
         counted(company_fields, "champ de la société", "champs de la société") + " et " +
         counted(invoices, "facture", "factures") +
         " : la copie ne se fait que dans un registre vide";
}

RegisterResult copy_register(CopyableRegister& source, CopyableRegister& destination,
                             CopyCounts& counts) {
  counts = CopyCounts{};
  StoredRegister whole;
  if (RegisterResult read = source.read_stored(whole); !read.done())
    return RegisterResult::with(read.outcome, "la source n'a pas pu être lue : " + read.reason);
  if (RegisterResult written = destination.write_stored(whole, counts); !written.done())
    return RegisterResult::with(written.outcome,
                                "la destination n'a pas été remplie : " + written.reason);
  return RegisterResult{};
}
