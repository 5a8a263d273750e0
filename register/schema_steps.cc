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
  }
  return std::string();
}

}  // namespace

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
  };
  return list;
}

}  // namespace schema_steps
