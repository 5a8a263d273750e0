#pragma once

// The tables beside the tenants, as both engines name them (the server
// folds the names to lower case).
namespace register_tables {

// The journal's columns, in the order that reads and writes give them.
inline constexpr const char* kJournalColumns =
    "Number, Year, Sequence, IssueDate, TenantKey, PeriodYear, PeriodMonth, AccountingCode, "
    "CompanyName, PeriodText, PreTaxCents, VatCents, WithTaxCents, Content";

// In an SQLite file, made on first use.
inline constexpr const char* kCreateCompany =
    "CREATE TABLE IF NOT EXISTS Company (Field TEXT PRIMARY KEY, Value TEXT NOT NULL)";
// Numbers are unique, and so is one tenant's invoice for one period.
inline constexpr const char* kCreateJournal =
    "CREATE TABLE IF NOT EXISTS Invoice (Number TEXT PRIMARY KEY, Year INTEGER NOT NULL, "
    "Sequence INTEGER NOT NULL, IssueDate TEXT NOT NULL, TenantKey TEXT NOT NULL, "
    "PeriodYear INTEGER NOT NULL, PeriodMonth INTEGER NOT NULL, AccountingCode TEXT NOT NULL, "
    "CompanyName TEXT NOT NULL, PeriodText TEXT NOT NULL, PreTaxCents INTEGER NOT NULL, "
    "VatCents INTEGER NOT NULL, WithTaxCents INTEGER NOT NULL, Content TEXT NOT NULL, "
    "UNIQUE (Year, Sequence), UNIQUE (TenantKey, PeriodYear, PeriodMonth))";

}  // namespace register_tables
