#pragma once

#include "register/tenant_register.h"

class AtomicFile;

#include <functional>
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

// The same onto `file`, made by the caller, committed only once whole;
// `written(n)` is told after the n-th line: false stops the writing, and
// nothing is left of the file (`error` says "annulé").
bool write_journal_csv(AtomicFile& file, const std::vector<JournalEntry>& entries, std::string& error,
                       const std::function<bool(std::size_t)>& written);

// One field as the journal writes it.
std::string csv_field(const std::string& text);
