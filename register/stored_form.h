#pragma once

#include "customer/customer_data_customer.h"

#include <optional>
#include <string>
#include <vector>

// SQLite keeps a number typed in a REAL column as a number, not as the text
// typed. Both engines therefore store and give back such a number in one
// form, in fifteen significant digits and no more than it needs ("12000",
// "12.5"), so that a file and a server show the same text.

// The number that a REAL column of SQLite makes of `text`, when it makes
// one: an optional sign, digits with an optional point, an optional
// exponent, blanks around.
std::optional<double> real_column_number(const std::string& text);

// `value` in fifteen significant digits, as SQLite shows a number, with a
// point whatever the locale; "Inf" for a number too large.
std::string number_text(double value);
// The shortest text that reads back as `value` exactly: a copy keeps every
// digit.
std::string exact_number_text(double value);

// `value` as both engines store it in a column declared `declared_type`.
Text stored_form(const char* declared_type, const Text& value);

// The record's values as they are stored: periodicity and review month
// translated into their stored words ("NULL" when not recognised).
std::vector<Text> stored_values(const CustomerDataCustomer& record);
// The other way, as a row is read back: the stored periodicity word goes
// back to its French label. An unknown word stays as it is, so the calendar
// sees it as a bad periodicity rather than some other one.
void take_stored_words(CustomerDataCustomer& record);
