/*
 * Reads a bank's CSV export into statement lines, following a column mapping chosen by the caller.
 * The bytes are first brought to UTF-8 and the mapping is checked; then next_record cuts one
 * record at a time, and its date, amount, label and reference are picked by column. Line numbers
 * are counted as in the file, even across quoted line breaks, so that a message points to the
 * right place. The first unreadable record clears what was read and ends the work.
 */
#include "bank/csv_statement.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The fields of one record; a quoted field may hold the separator, a
// doubled quote and line breaks. False when a quote is left open.
bool next_record(const std::string& text, std::size_t& pos, char separator, std::vector<std::string>& fields,
                 int& line) {
  // Starts with one empty field, so a blank line gives a single empty field and not an empty list.
  fields.assign(1, std::string());
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      // Inside quotes, two quotes stand for one: "a ""b""" gives a "b". A single one closes the
      // field.
      if (c == '"') {
        if (pos < text.size() && text[pos] == '"') {
          fields.back() += '"';
          ++pos;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        fields.back() += c;
      }
    } else if (c == '"' && trimmed(fields.back()).empty()) {
      fields.back().clear();
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return !quoted;
}

// A date written as `format` says, each of its letters a digit.
std::optional<CalendarDate> formatted_date(const std::string& s, const std::string& format) {
  // With equal lengths, each character is matched to the format letter at its place: "05/03/24"
  // under "JJ/MM/AA" gives year 24, month 03, day 05, then 2024-03-05.
  if (s.size() != format.size()) return std::nullopt;
  std::string year, month, day;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char f = format[i];
    if (f != 'A' && f != 'M' && f != 'J') {
      if (s[i] != f) return std::nullopt;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    (f == 'A' ? year : f == 'M' ? month : day) += s[i];
  }
  if (year.size() == 2) year = "20" + year;
  return CalendarDate::from_iso(year + "-" + month + "-" + day);
}

std::optional<CalendarDate> bank_date(const std::string& s, const std::string& format) {
  if (!format.empty()) return formatted_date(s, format);
  if (auto iso = CalendarDate::from_iso(s)) return iso;
  return formatted_date(s, "JJ/MM/AAAA");
}

// A signed amount; its sign apart.
std::optional<Cents> signed_amount(std::string s, bool& negative) {
  // The amount comes back without its sign: "- 12,50" sets `negative` and gives 1250 cents. The
  // second trim removes blanks after the sign.
  s = trimmed(s);
  negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s = trimmed(s.substr(1));
  return parse_amount(s).cents;
}

// A column of -1 and a record too short for the column both give an empty string.
std::string field(const std::vector<std::string>& fields, int column) {
  return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? trimmed(fields[column]) : std::string();
}

}  // namespace

const std::vector<std::string>& csv_date_formats() {
  static const std::vector<std::string> formats = {"JJ/MM/AAAA", "JJ/MM/AA", "JJ-MM-AAAA",
                                                   "JJ.MM.AAAA", "AAAA-MM-JJ", "AAAAMMJJ"};
  return formats;
}

StatementRead read_csv_statement(const std::string& bytes, const CsvColumns& columns) {
  StatementRead read;
  // Text in UTF-8 or Windows-1252 holds no null byte; UTF-16 usually does, and is refused here
  // too.
  if (bytes.find('\0') != std::string::npos) {
    read.error = "ce fichier n'est pas un relevé CSV (fichier binaire)";
    return read;
  }
  std::string text = bytes;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gsize written = 0;
    // The conversion may still fail, as a few byte values have no character in Windows-1252.
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "WINDOWS-1252", nullptr,
                                 &written, nullptr);
    if (!converted) {
      read.error = "ce fichier n'est pas un relevé CSV (encodage inconnu)";
      return read;
    }
    text.assign(converted, written);
    g_free(converted);
  }
  // Left in place, the mark would stick to the first field and keep an opening quote there from
  // being recognised.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // A signed amount column takes precedence: when it is set, the debit and credit columns are not
  // looked at.
  const bool split = columns.amount < 0;
  if (columns.date < 0 || columns.label < 0 || (split && (columns.debit < 0 || columns.credit < 0))) {
    read.error = "colonnes du relevé incomplètes : il faut la date, le libellé et le montant";
    return read;
  }
  if (!columns.date_format.empty() && std::find(csv_date_formats().begin(), csv_date_formats().end(),
                                                columns.date_format) == csv_date_formats().end()) {
    read.error = "format de date inconnu « " + columns.date_format + " »";
    return read;
  }
  std::size_t pos = 0;
  int line_number = 1;
  std::vector<std::string> fields;
  while (pos < text.size()) {
    // A record is known by the line it starts on; next_record adds the breaks inside quotes, and
    // the caller adds the one that ends the record.
    const int at = line_number;
    if (!next_record(text, pos, columns.separator, fields, line_number)) {
      read.error = "ligne " + std::to_string(at) + " : guillemet non fermé";
      read.lines.clear();
      return read;
    }
    ++line_number;
    // Header lines are lines of the file, not records: a quoted heading spread over two lines
    // counts as two.
    if (at <= columns.header_lines) continue;
    // Only a record without separators is skipped as blank; ";;;" goes on and fails on its date.
    if (fields.size() == 1 && trimmed(fields[0]).empty()) continue;
    const std::string where = "ligne " + std::to_string(at) + " : ";
    StatementLine line;
    line.source_line = at;
    const std::string date_text = field(fields, columns.date);
    const auto date = bank_date(date_text, columns.date_format);
    if (!date) {
      read.error = where + "date illisible « " + date_text + " »" +
                   (columns.date_format.empty() ? std::string() : " (attendue " + columns.date_format + ")");
      read.lines.clear();
      return read;
    }
    line.booking_date = *date;
    bool negative = false;
    std::optional<Cents> amount;
    std::string amount_text;
    if (!split) {
      amount_text = field(fields, columns.amount);
      amount = signed_amount(amount_text, negative);
    } else {
      const std::string debit = field(fields, columns.debit), credit = field(fields, columns.credit);
      // Exactly one of the two must be filled. Otherwise the amount stays unset and is refused
      // below, with both texts in the message.
      if (debit.empty() == credit.empty()) {
        amount_text = debit + credit;
      } else {
        bool sign = false;
        amount_text = debit.empty() ? credit : debit;
        amount = signed_amount(amount_text, sign);
        // A debit column holds its amounts with or without "-".
        negative = !debit.empty() || sign;
      }
    }
    if (!amount || *amount == 0) {
      read.error = where + "montant illisible « " + amount_text + " »";
      read.lines.clear();
      return read;
    }
    line.amount = *amount;
    line.credit = !negative;
    line.remittance = field(fields, columns.label);
    line.bank_reference = field(fields, columns.reference);
    read.lines.push_back(std::move(line));
  }
  return read;
}
