#include "register/schema_steps.h"

#include "register/register_tables.h"

#include <glib.h>

#include <cstring>

namespace schema_steps {

namespace {

std::string joined(const std::vector<const char*>& names) {
  std::string list;
  for (const char* name : names) list += std::string(list.empty() ? "" : ", ") + name;
  return list;
}

// A column added to rows already there takes the empty value of its type.
std::string added_column(const Change& change, bool server) {
  for (const auto& column : change.table->columns)
    if (std::strcmp(column.name, change.name) == 0) {
      const bool text = column.type == RegisterTable::Type::text;
      const char* type = text ? (server ? "text" : "TEXT")
                              : column.type == RegisterTable::Type::integer
                                    ? (server ? "integer" : "INTEGER")
                                    : (server ? "bigint" : "INTEGER");
      return std::string("ALTER TABLE ") + change.table->name + " ADD COLUMN " + column.name + " " +
             type + " NOT NULL DEFAULT " + (text ? "''" : "0");
    }
  return std::string();
}

bool kept(const Change& change, const char* column) {
  for (const char* name : change.columns)
    if (std::strcmp(name, column) == 0) return true;
  return false;
}

const char* empty_value(RegisterTable::Type type) {
  return type == RegisterTable::Type::text ? "''" : "0";
}

// Under a name of its own, filled, then in the old one's place: in the
// migration's transaction, so a failure leaves the table as it was.
std::vector<std::string> sqlite_rebuild(const Change& change) {
  const std::string rebuilt_name = std::string(change.table->name) + "_rebuilt";
  RegisterTable rebuilt = *change.table;
  rebuilt.name = rebuilt_name.c_str();
  std::string values;
  for (const auto& column : change.table->columns)
    values += std::string(values.empty() ? "" : ", ") +
              (kept(change, column.name) ? column.name : empty_value(column.type));
  return {"DROP TABLE IF EXISTS " + rebuilt_name, rebuilt.sqlite_create(),
          "INSERT INTO " + rebuilt_name + " (" + change.table->column_list() + ") SELECT " + values +
              " FROM " + change.table->name,
          std::string("DROP TABLE ") + change.table->name,
          "ALTER TABLE " + rebuilt_name + " RENAME TO " + change.table->name};
}

// The server drops the constraint by its name and adds the columns and
// the checks that the description gained.
std::string server_rebuild(const Change& change) {
  const std::string table = change.table->name;
  std::string sql = "ALTER TABLE " + table + " DROP CONSTRAINT IF EXISTS " + change.name;
  for (const auto& column : change.table->columns)
    if (!kept(change, column.name)) {
      const bool text = column.type == RegisterTable::Type::text;
      sql += "; ALTER TABLE " + table + " ADD COLUMN IF NOT EXISTS " + column.name + " " +
             (text ? "text" : column.type == RegisterTable::Type::integer ? "integer" : "bigint") +
             " NOT NULL DEFAULT " + empty_value(column.type);
    }
  int number = 0;
  for (const char* check : change.table->checks) {
    const std::string named = table + "_step_check_" + std::to_string(++number);
    sql += "; ALTER TABLE " + table + " DROP CONSTRAINT IF EXISTS " + named + "; ALTER TABLE " + table +
           " ADD CONSTRAINT " + named + " CHECK (" + check + ")";
  }
  return sql;
}

std::string sql_of(const Change& change, bool server) {
  switch (change.kind) {
    case Change::Kind::create_table:
      return server ? change.table->server_create() : change.table->sqlite_create();
    case Change::Kind::create_index:
      return std::string("CREATE INDEX IF NOT EXISTS ") + change.name + " ON " +
             change.table->name + " (" + joined(change.columns) + ")";
    case Change::Kind::add_column:
      return added_column(change, server);
    case Change::Kind::update:
      return change.name;
    case Change::Kind::notify: {
      if (!server) return std::string();
      const std::string table = change.table->name;
      std::string trigger = "velmora_tell_" + table;
      for (char& c : trigger) c = static_cast<char>(g_ascii_tolower(c));
      // The function is made here too, so that the step stands on its own.
      return "CREATE OR REPLACE FUNCTION velmora_tell_table() RETURNS trigger LANGUAGE plpgsql AS "
             "$$BEGIN PERFORM pg_catalog.pg_notify('velmora_register', TG_ARGV[0]); "
             "RETURN NULL; END$$;"
             "DROP TRIGGER IF EXISTS " + trigger + " ON " + table + ";"
             "CREATE TRIGGER " + trigger + " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
             " FOR EACH STATEMENT EXECUTE FUNCTION velmora_tell_table('" + change.name + "')";
    }
    case Change::Kind::rebuild_table: {
      if (server) return server_rebuild(change);
      std::string sql;
      for (const std::string& statement : sqlite_rebuild(change)) sql += statement + ";";
      return sql;
    }
  }
  return std::string();
}

}  // namespace

std::vector<std::string> Change::sqlite_statements() const {
  if (kind == Kind::rebuild_table) return sqlite_rebuild(*this);
  std::string sql = sqlite();
  if (sql.empty()) return {};
  return {sql};
}

std::string Change::sqlite() const { return sql_of(*this, false); }
std::string Change::server() const { return sql_of(*this, true); }

const std::vector<Step>& steps() {
  using Kind = Change::Kind;
  static const std::vector<Step> list = {
      {{{Kind::create_table, &register_tables::company(), nullptr, {}},
        {Kind::create_table, &register_tables::journal(), nullptr, {}}},
       "la société et le journal des factures"},
      // Version 1 made each table at its first use; a month's list looks
      // its invoices up by period.
      {{{Kind::create_table, &register_tables::company(), nullptr, {}},
        {Kind::create_table, &register_tables::journal(), nullptr, {}},
        {Kind::create_index, &register_tables::journal(), "InvoicePeriod", {"PeriodYear", "PeriodMonth"}}},
       "un index des factures par période"},
      {{{Kind::create_table, &register_tables::tenant_details(), nullptr, {}}},
       "les données de facturation des locataires"},
      // The journal knew a tenant by its code, name and address, so that a
      // rename allowed a second invoice for a period: each invoice is now
      // keyed by its "Code Comptable" alone. One without a code, or whose
      // code holds two invoices of one period, keeps its key and is
      // reprinted as it was.
      {{{Kind::update, &register_tables::journal(),
         "UPDATE Invoice SET TenantKey = AccountingCode WHERE AccountingCode <> '' AND "
         "TenantKey <> AccountingCode AND NOT EXISTS (SELECT 1 FROM Invoice AS other WHERE "
         "other.AccountingCode = Invoice.AccountingCode AND other.PeriodYear = Invoice.PeriodYear "
         "AND other.PeriodMonth = Invoice.PeriodMonth AND other.Number <> Invoice.Number)",
         {}}},
       "les factures rangées sous le Code Comptable de leur locataire"},
      {{{Kind::create_table, &register_tables::reminders(), nullptr, {}},
        {Kind::notify, &register_tables::reminders(), "accounts", {}}},
       "les relances envoyées"},
      {{{Kind::create_table, &register_tables::index_values(), nullptr, {}},
        {Kind::create_table, &register_tables::rent_revisions(), nullptr, {}},
        {Kind::notify, &register_tables::index_values(), "indexation", {}},
        {Kind::notify, &register_tables::rent_revisions(), "indexation", {}}},
       "les indices de référence et l'historique des révisions de loyer"},
      // Payments and their reversals; on the server, every desk hears of
      // them as of the journal.
      {{{Kind::create_table, &register_tables::payments(), nullptr, {}},
        {Kind::create_table, &register_tables::reversals(), nullptr, {}},
        {Kind::create_index, &register_tables::payments(), "PaymentTenant", {"TenantCode"}},
        {Kind::notify, &register_tables::payments(), "accounts", {}},
        {Kind::notify, &register_tables::reversals(), "accounts", {}}},
       "les paiements reçus et leurs annulations"},
      // Credit notes join the invoices' series: a period may then hold an
      // invoice, its credit notes and the invoice made again after a full
      // one; each entry says the days it covers.
      {{{Kind::rebuild_table, &register_tables::journal(), "invoice_tenantkey_periodyear_periodmonth_key",
         {"Number", "Year", "Sequence", "IssueDate", "TenantKey", "PeriodYear", "PeriodMonth",
          "AccountingCode", "CompanyName", "PeriodText", "PreTaxCents", "VatCents", "WithTaxCents",
          "Content"}},
        {Kind::create_index, &register_tables::journal(), "InvoicePeriod", {"PeriodYear", "PeriodMonth"}},
        {Kind::create_index, &register_tables::journal(), "InvoiceCredited", {"CreditedNumber"}},
        // An account's entries are looked up at each invoice issued.
        {Kind::create_index, &register_tables::journal(), "InvoiceAccount", {"TenantKey"}},
        {Kind::create_index, &register_tables::journal(), "InvoiceCode", {"AccountingCode"}}},
       "les avoirs dans le journal des factures, et les jours que couvre chaque facture"},
      // Each entry keeps its rent, provisions and due date beside its
      // content, so that the accounts are read without it. Made afresh, as
      // the step before may have given the table these columns already.
      {{{Kind::rebuild_table, &register_tables::journal(), "invoice_tenantkey_periodyear_periodmonth_key",
         {"Number", "Year", "Sequence", "IssueDate", "TenantKey", "PeriodYear", "PeriodMonth",
          "AccountingCode", "CompanyName", "PeriodText", "PreTaxCents", "VatCents", "WithTaxCents",
          "Content", "CreditedNumber", "Reason", "FirstDay", "LastDay"}},
        {Kind::create_index, &register_tables::journal(), "InvoicePeriod", {"PeriodYear", "PeriodMonth"}},
        {Kind::create_index, &register_tables::journal(), "InvoiceCredited", {"CreditedNumber"}},
        {Kind::create_index, &register_tables::journal(), "InvoiceAccount", {"TenantKey"}},
        {Kind::create_index, &register_tables::journal(), "InvoiceCode", {"AccountingCode"}}},
       "le loyer, les provisions et l'échéance de chaque facture dans le journal"},
      // The bank statements' lines imported, so that none is imported twice.
      {{{Kind::create_table, &register_tables::imported_lines(), nullptr, {}},
        {Kind::notify, &register_tables::imported_lines(), "accounts", {}}},
       "les lignes de relevés bancaires importées"},
      // The layout of each account's CSV statements, chosen once.
      {{{Kind::create_table, &register_tables::statement_columns(), nullptr, {}}},
       "les colonnes des relevés CSV de chaque compte"},
      // The tenants' SEPA mandates beside their billing details, and the
      // collections asked of the bank. The details are made afresh, as a
      // register made at this version already has their new columns.
      {{{Kind::rebuild_table, &register_tables::tenant_details(), "tenantdetails_sme_check",
         {"AccountingCoding", "Town", "Country", "Siren", "VatNumber", "BillingEmail", "EInvoiceAddress",
          "Sme", "Version"}},
        {Kind::create_table, &register_tables::direct_debits(), nullptr, {}},
        {Kind::create_index, &register_tables::direct_debits(), "DirectDebitTenant", {"TenantCode"}},
        {Kind::notify, &register_tables::direct_debits(), "accounts", {}}},
       "les mandats de prélèvement SEPA et les prélèvements demandés"},
  };
  return list;
}

}  // namespace schema_steps
