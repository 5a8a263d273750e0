/*
 * Writes journal entries as CSV, either as one string or piece by piece onto an AtomicFile. Both
 * ways start from kHeader and go through add_line, so they produce the same bytes. Nothing becomes
 * final before the end: the piecewise form commits after its last write, and the form taking a
 * path hands the whole text to write_file_atomically.
 */
#include "invoices/journal_csv.h"

#include "invoices/amount.h"
#include "invoices/atomic_file.h"
#include "invoices/calendar_date.h"

std::string csv_field(const std::string& text) {
  std::string value = text;
  // "=", "+", "-", "@" lead a formula in a spreadsheet: a leading
  // apostrophe keeps the text a text (a company named "=HYPERLINK(…)").
  if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' ||
                         value[0] == '@' || value[0] == '\t' || value[0] == '\r'))
    value.insert(0, "'");
  // Quoting comes after the apostrophe, which therefore lands inside the quotes: =A;B becomes
  // "'=A;B". An inner quote is doubled, so a"b becomes "a""b".
  if (value.find_first_of(";\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

namespace {

const char* const kHeader = "\xef\xbb\xbf"
                            "Numéro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC\r\n";

void add_line(std::string& csv, const JournalEntry& e) {
  // A date that does not parse is written as it stands rather than losing the line. Amounts bypass
  // csv_field, so a negative one gets no apostrophe.
  const auto date = CalendarDate::from_iso(e.issue_date);
  csv += csv_field(e.number) + ';' + (date ? date->french() : csv_field(e.issue_date)) + ';' +
         csv_field(e.accounting_code) + ';' + csv_field(e.company_name) + ';' +
         csv_field(e.period_text) + ';' + format_amount_plain(e.pre_tax_cents) + ';' +
         format_amount_plain(e.vat_cents) + ';' + format_amount_plain(e.with_tax_cents) + "\r\n";
}

}  // namespace

std::string journal_csv(const std::vector<JournalEntry>& entries) {
  std::string csv = kHeader;
  for (const JournalEntry& e : entries) add_line(csv, e);
  return csv;
}

bool write_journal_csv(AtomicFile& file, const std::vector<JournalEntry>& entries, std::string& error,
                       const std::function<bool(std::size_t)>& written) {
  const std::string failed = "Le journal « " + file.path() + " » n'a pas pu être écrit : ";
  std::string piece = kHeader;
  for (std::size_t i = 0; i < entries.size() && file.ok(); ++i) {
    add_line(piece, entries[i]);
    // A piece at a time, so that a stop is seen soon.
    if (piece.size() >= 64 * 1024 || i + 1 == entries.size()) {
      file.write(piece.data(), piece.size());
      piece.clear();
      // Called once per piece, not per line, with the number of entries written so far. Returning
      // here skips the commit.
      if (written && !written(i + 1)) {
        error = failed + "enregistrement annulé";
        return false;
      }
    }
  }
  // With no entries the loop never runs, and the header alone is written here.
  if (!piece.empty()) file.write(piece.data(), piece.size());
  if (!file.ok() || !file.commit()) {
    error = failed + file.error();
    return false;
  }
  return true;
}

bool write_journal_csv(const std::string& path, const std::vector<JournalEntry>& entries,
                       std::string& error) {
  if (write_file_atomically(path, journal_csv(entries), 0666, error)) return true;
  // The right-hand side is built first, so the underlying reason survives inside the new message.
  error = "Le journal « " + path + " » n'a pas pu être écrit : " + error;
  return false;
}
