#pragma once

#include "bank/statement_line.h"

#include <string>
#include <vector>

// Which column holds what, counted from 0; -1 for none. The amount is
// either one signed column or a debit and a credit column.
struct CsvColumns {
  char separator = ';';
  int header_lines = 1;
  int date = 0;
  int label = 1;
  int amount = 2;
  int debit = -1;
  int credit = -1;
  int reference = -1;
  // "JJ/MM/AAAA", "JJ/MM/AA", "JJ-MM-AAAA", "JJ.MM.AAAA", "AAAA-MM-JJ" or
  // "AAAAMMJJ"; empty, dd/mm/yyyy or yyyy-mm-dd, whichever comes.
  std::string date_format;

  bool operator==(const CsvColumns& o) const {
    return separator == o.separator && header_lines == o.header_lines && date == o.date && label == o.label &&
           amount == o.amount && debit == o.debit && credit == o.credit && reference == o.reference &&
           date_format == o.date_format;
  }
  bool operator!=(const CsvColumns& o) const { return !(*this == o); }
};

// The date formats a column mapping may name, in the order offered.
const std::vector<std::string>& csv_date_formats();

// A bank's CSV export: dates in the format named, amounts with a
// decimal comma or dot, spaces between thousands, "-" for a debit; a BOM,
// CRLF and quoted fields taken as they come, a file not in UTF-8 read as
// Windows-1252. Refused whole, naming the line, on the first line that
// cannot be read.
StatementRead read_csv_statement(const std::string& bytes, const CsvColumns& columns);
