#pragma once

#include "bank/statement_line.h"

#include <string>

// An ISO 20022 bank-to-customer statement (camt.053.001.02 or .001.08) in
// euros. Refused whole, naming the line, when the XML is not well formed,
// of another message, or an entry lacks its amount, direction or date.
StatementRead read_camt_statement(const std::string& bytes);
