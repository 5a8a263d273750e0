/*
 * Converts tenant values between the form shown to the user and the form kept in the table. On the
 * way in, stored_values passes each field through stored_form, which rewrites numbers of REAL
 * columns, then replaces two labels by their stored words. On the way out, take_stored_words
 * restores the French periodicity label.
 */
#include "register/stored_form.h"

#include "billing/billing_type.h"

#include <glib.h>

#include <cmath>
#include <cstring>

namespace {

// SQLite's blanks around a number.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Accepts a whole text that is one decimal number, blanks around it allowed. " 12.50 ", "5." and
// ".5" pass; ".", "1e", "12,5" and an empty text give none.
std::optional<double> real_column_number(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && blank(text[i])) ++i;
  const std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < n && digit(text[i])) ++i, digits = true;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && digit(text[i])) ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    if (e >= n || !digit(text[e])) return std::nullopt;
    while (e < n && digit(text[e])) ++e;
    i = e;
  }
  const std::size_t end = i;
  while (i < n && blank(text[i])) ++i;
  if (i != n) return std::nullopt;
  // Only the checked slice is parsed, so other spellings strtod knows, such as hexadecimal or
  // "nan", do not get in.
  const double value = g_ascii_strtod(text.substr(start, end - start).c_str(), nullptr);
  return value;
}

std::string number_text(double value) {
  // SQLite keeps no negative zero, and too large a number as infinite.
  if (value == 0) return "0";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char shown[G_ASCII_DTOSTR_BUF_SIZE];
  // Fifteen digits, as SQLite shows its numbers: 0.1 + 0.2 is 0.3.
  g_ascii_formatd(shown, sizeof shown, "%.15g", value);
  return shown;
}

// Takes the fewest digits, from 15 to 17, that read back as the same double. For 0.1 + 0.2, 15 and
// 16 digits both give 0.3, which differs, so 17 give 0.30000000000000004.
std::string exact_number_text(double value) {
  if (value == 0) return "0";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char shown[G_ASCII_DTOSTR_BUF_SIZE];
  for (int digits = 15; digits <= 17; ++digits) {
    char format[8];
    g_snprintf(format, sizeof format, "%%.%dg", digits);
    g_ascii_formatd(shown, sizeof shown, format, value);
    if (g_ascii_strtod(shown, nullptr) == value) break;
  }
  return shown;
}

// Text in a REAL column that is no number is kept as typed: "1250.00" becomes "1250", while "12,5"
// stays.
Text stored_form(const char* declared_type, const Text& value) {
  if (!value || std::strcmp(declared_type, "REAL") != 0) return value;
  const std::optional<double> number = real_column_number(*value);
  return number ? Text(number_text(*number)) : value;
}

std::vector<Text> stored_values(const CustomerDataCustomer& record) {
  std::vector<Text> values;
  values.reserve(CustomerDataCustomer::columns.size());
  // An input left absent (no entry chosen in its list) is stored as the
  // empty text, by a file and a server alike, as programs that read the
  // table expect.
  for (const auto& column : CustomerDataCustomer::columns)
    values.push_back(stored_form(column.type, record.*column.member).value_or(std::string()));

  // An absent or unknown label becomes the four-letter text NULL, not an SQL null, and replaces
  // what the loop above stored.
  auto translate = [](const Text& label, const auto& from, const auto& to) -> Text {
    const int position = label ? billing_labels::position_of(label->c_str(), from) : -1;
    return std::string(position < 0 ? "NULL" : to[position]);
  };
  values[CustomerDataCustomer::column_index("RentPeriodicity")] =
      translate(record.RentPeriodicity, billing_labels::periodicities_fr,
                billing_labels::periodicities_stored);
  values[CustomerDataCustomer::column_index("RentReview")] = translate(
      record.RentReview, billing_labels::months_fr, billing_labels::months_stored);
  return values;
}

void take_stored_words(CustomerDataCustomer& record) {
  if (!record.RentPeriodicity) return;
  const int position = billing_labels::position_of(record.RentPeriodicity->c_str(),
                                                   billing_labels::periodicities_stored);
  // A word not found in the stored list is left as it was read.
  if (position >= 0) record.RentPeriodicity = billing_labels::periodicities_fr[position];
}
