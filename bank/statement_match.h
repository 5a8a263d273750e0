#pragma once

#include "bank/statement_line.h"
#include "payments/account_book.h"

#include <map>
#include <set>
#include <string>
#include <vector>

enum class MatchStatus { matched, to_confirm, unmatched, already_imported, debit, debit_return };

// "rapproché", "à confirmer", "non rapproché", "déjà importé", "débit",
// "prélèvement rejeté".
const char* match_status_label(MatchStatus status);

// What a line of the statement would become.
struct LineProposal {
  StatementLine line;
  std::string key;  // statement_line_keys
  MatchStatus status = MatchStatus::unmatched;
  std::string tenant_code;
  std::string invoice_number;  // empty: the oldest open invoices first
  std::string reason;          // in French
  // A returned collection: the payment it takes back, when one was recorded.
  std::string reversed_payment;
};

// How a line is known again, whatever file brings it back: the bank's
// reference, or else the account, date, amount, direction and label;
// identical lines of one statement told apart by their rank in it.
std::vector<std::string> statement_line_keys(const std::vector<StatementLine>& lines, int account);

// A line is paid near an invoice's due date when it is at most this many
// days before or after it.
inline constexpr long kNearDueDays = 5;

// The proposal for each line, in the statement's order. A credit is
// "rapproché" when its text names an invoice or credit note of one tenant,
// or its debtor's IBAN is known for one tenant and the amount is that
// tenant's balance or an open invoice's; "à confirmer" when open invoices
// of its amount belong to one tenant only, or to several but only one
// tenant's is due near the line's date; else "non rapproché". Among
// invoices of the amount, the one due nearest the line's date is proposed
// (the oldest due when none is near); nearness alone never makes a line
// "rapproché". A line whose key is in `imported` is "déjà importé"; debits
// are never payments.
// A debit that returns a collection (a reversal, or a return reason) whose
// end-to-end id is an invoice's number is "prélèvement rejeté", for that
// invoice.
std::vector<LineProposal> propose_matches(const std::vector<StatementLine>& lines, int account,
                                          const AccountBook& book,
                                          const std::map<std::string, std::string>& tenant_of_iban,
                                          const std::set<std::string>& imported);
