#pragma once

#include "customer/customer_data_customer.h"

#include <cstdint>
#include <string>
#include <vector>

// The diagnostic lines that reading and writing the register print, in one
// place, whatever the engine: their texts and their order are what users
// and their scripts read on standard output.
// Every occurrence of `old` in `text` replaced by `replacement`.
Text string_replace(const char* text, const char* old, const char* replacement);

namespace register_traces {

// The lines of an open that failed, with a number and a text: a read, an
// add or an edit, a deletion, a creation.
inline constexpr const char* kOpenFailed = "Error : %d : %s\n";
inline constexpr const char* kDeleteOpenFailed = "Erreur requete : %d : %s\n";
inline constexpr const char* kCreateOpenFailed = "Probleme creation de la base : %d : %s\n";

// A text as an SQL literal, quotes doubled, for the statements printed.
std::string quoted(const Text& text);

// "A=?, B=?" to run and "A='a', B='b'" to print, built together.
struct Assignments {
  std::string bound, shown;
  std::vector<Text> values;
  void add(const char* column, const Text& value);
  void add(const char* column, const Text& value, const std::string& placeholder);
};

// Opening the register failed: `format` is the operation's own line, with
// a number and a text ("Error : %d : %s\n").
void open_failed(const char* format, int code, const std::string& error);
// The table could not be made.
void create_failed(const std::string& error);  // "Erreur requete : %s\n"
// A read or an insert failed.
void statement_failed(const std::string& error);  // "Error : %s\n"
// An edit is about to be written on one row.
void update_statement(const std::string& shown_assignments, const std::string& key_name,
                      std::int64_t key);
// The text's edit of every row of a company name.
void update_by_name_statement(const std::string& shown_assignments, const Text& company_name);
// An edit was refused; the reason follows.
void update_refused(const std::string& error);  // "Erreur %s\n"
// A deletion, as the statement by company name reads.
void delete_statement(const Text& company_name);
void delete_refused(const std::string& error);  // "Erreur requete : %s\n"

}  // namespace register_traces
