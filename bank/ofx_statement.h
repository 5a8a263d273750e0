#pragma once

#include "bank/statement_line.h"

#include <string>

// Whether the bytes open as an OFX or QFX file (SGML 1.x or XML 2.x).
bool looks_like_ofx(const std::string& bytes);

// An OFX or QFX bank statement in euros, read with libofx, its texts in
// UTF-8 whatever the file's character set. Refused whole, naming the line,
// when the file is not OFX, is cut short, or a transaction lacks its
// amount or date.
StatementRead read_ofx_statement(const std::string& bytes);
