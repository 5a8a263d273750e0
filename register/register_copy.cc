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

// "« 2027-0001, 2027-02-10 »": the row's key, as written.
std::string key_of(const RegisterTable& table, const std::vector<Text>& row) {
  std::string key;
  for (const char* name : table.primary_key)
    for (std::size_t c = 0; c < table.columns.size() && c < row.size(); ++c)
      if (std::string(table.columns[c].name) == name)
        key += (key.empty() ? "" : ", ") + shortened(row[c].value_or(""), 40);
  return "« " + key + " »";
}

}  // namespace

const std::vector<KeyedRows>& keyed_tables() {
  static const std::vector<KeyedRows> tables = {
      {&register_tables::reminders(), &StoredRegister::reminders, "relances"},
      {&register_tables::index_values(), &StoredRegister::index_values, "indices de référence"},
      {&register_tables::rent_revisions(), &StoredRegister::revisions, "révisions de loyer"},
      {&register_tables::imported_lines(), &StoredRegister::imported_lines, "lignes de relevés importées"},
      {&register_tables::statement_columns(), &StoredRegister::statement_columns, "colonnes des relevés CSV"},
      {&register_tables::direct_debits(), &StoredRegister::direct_debits, "prélèvements demandés"},
      {&register_tables::payments(), &StoredRegister::payments, "paiements"},
      {&register_tables::reversals(), &StoredRegister::reversals, "annulations de paiements"},
  };
  return tables;
}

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
  for (const KeyedRows& keyed : keyed_tables()) {
    const StoredRegister::Rows& a = written.*keyed.rows;
    const StoredRegister::Rows& b = back.*keyed.rows;
    if (a.size() != b.size())
      return "la destination relit " + std::to_string(b.size()) + " " + keyed.what + " au lieu de " +
             std::to_string(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i])
        return "la ligne " + key_of(*keyed.table, a[i]) + " des " + keyed.what +
               " ne se relit pas telle qu'elle a été écrite";
  }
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
