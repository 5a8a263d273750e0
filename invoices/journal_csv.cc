/*
 * Turns journal entries into semicolon-separated text and writes it to disk. journal_csv builds
 * the whole text in memory, passing its text fields through csv_field, and write_journal_csv hands
 * that text to the atomic writer in one piece.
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
  // The apostrophe goes in before this test, so it ends up inside the quotes: =A1;B1 becomes
  // "'=A1;B1", and a"b becomes "a""b".
  if (value.find_first_of(";\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string journal_csv(const std::vector<JournalEntry>& entries) {
  std::string csv = "\xef\xbb\xbf";
  csv += "Numéro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC\r\n";
  for (const JournalEntry& e : entries) {
    // A date that does not parse is written as stored, through csv_field, rather than dropped.
    // Amounts bypass csv_field, so a leading minus would gain no apostrophe.
    const auto date = CalendarDate::from_iso(e.issue_date);
    csv += csv_field(e.number) + ';' + (date ? date->french() : csv_field(e.issue_date)) + ';' +
           csv_field(e.accounting_code) + ';' + csv_field(e.company_name) + ';' +
           csv_field(e.period_text) + ';' + format_amount_plain(e.pre_tax_cents) + ';' +
           format_amount_plain(e.vat_cents) + ';' + format_amount_plain(e.with_tax_cents) + "\r\n";
  }
  return csv;
}

bool write_journal_csv(const std::string& path, const std::vector<JournalEntry>& entries,
                       std::string& error) {
  if (write_file_atomically(path, journal_csv(entries), 0666, error)) return true;
  error = "Le journal « " + path + " » n'a pas pu être écrit : " + error;
  return false;
}
