#pragma once

#include "register/tenant_register.h"

#include <string>
#include <vector>

// The accountant's journal: one line per issued invoice after a header,
// semicolon-separated with CRLF line ends, decimal comma, dates dd/mm/yyyy,
// UTF-8 led by a byte order mark so that French spreadsheets read the
// accents right. A field holding a semicolon, a quote or a line break is
// quoted; a text that a spreadsheet would run as a formula is defused.
std::string journal_csv(const std::vector<JournalEntry>& entries);

// Writes the journal to `path` through a temporary file renamed at the end;
// false, no file left, with the reason in French.
bool write_journal_csv(const std::string& path, const std::vector<JournalEntry>& entries,
                       std::string& error);

// One field as the journal writes it.
std::string csv_field(const std::string& text);
