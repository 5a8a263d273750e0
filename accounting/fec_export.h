#pragma once

#include "accounting/fec_accounts.h"
#include "payments/account_book.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The file of accounting entries the tax administration asks for: the
// eighteen fields in their order, named on the first line.
extern const std::array<const char*, 18> kFecColumns;

// The SIREN is the SIRET's first nine digits; nothing when there are not
// fourteen digits.
std::optional<std::string> siren_of_siret(const std::string& siret);
// "<SIREN>FEC<AAAAMMJJ>.txt", the date being the closing day of `year`.
std::string fec_file_name(const std::string& siren, int year);

// The year's entries, in UTF-8: one balanced entry per invoice or credit
// note in "VT", one per payment or reversal in "BQ1" or "BQ2" by account,
// in the order of their dates, numbered without a gap in each journal; the
// tenant's lines of an invoice and of the payments and credit notes that
// settle it in full carry one letter. False, with the reason, when an
// account, a journal's code or a tenant's code cannot be written.
bool fec_text(const AccountBook& book, const std::vector<TenantIdentity>& tenants, int year,
              const FecAccounts& accounts, std::string& text, std::string& error);

// Writes the file into `folder`, in ISO 8859-15 as the administration
// reads it, whole or not at all; `path` names it.
bool write_fec(const std::string& folder, const std::string& siret, int year, const AccountBook& book,
               const std::vector<TenantIdentity>& tenants, const FecAccounts& accounts, std::string& path,
               std::string& error);
// The same, `going()` asked before each piece of the file is written:
// false stops it, no file is left, and `error` stays empty.
bool write_fec(const std::string& folder, const std::string& siret, int year, const AccountBook& book,
               const std::vector<TenantIdentity>& tenants, const FecAccounts& accounts, std::string& path,
               std::string& error, const std::function<bool()>& going);
