#pragma once

#include "bank/csv_statement.h"
#include "bank/imported_line.h"
#include "bank/statement_match.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The largest statement file read: a year of a busy account is far less.
constexpr std::size_t kMaxStatementBytes = 64u << 20;

// A statement file: OFX when it is named or opens so, CAMT.053 when it
// opens as XML, else CSV read with `columns`. Refused whole, with its
// reason, when it cannot be read or holds no entry.
StatementRead read_statement_file(const std::string& path, const CsvColumns& columns);

// The reason to refuse a statement that names an account other than
// `account_iban` (the company's account chosen); nothing when it names
// none or that one.
std::optional<std::string> other_account(const StatementRead& read, const std::string& account_iban);

// The debtors' IBANs that earlier imports paid for one tenant only.
std::map<std::string, std::string> tenant_of_iban(const std::vector<ImportedLine>& imported);
std::set<std::string> imported_keys(const std::vector<ImportedLine>& imported);

// What confirming records: each credit the user confirmed, as a transfer
// received on `account` for its tenant (to its invoice when one is named),
// and every debit, never as a payment. Lines left and lines imported
// already are not recorded, so that a later import offers the former again.
std::vector<StatementImport> imports_of(const std::vector<LineProposal>& proposals,
                                        const std::vector<bool>& confirmed, int account);
