#include "register/register_traces.h"

#include <glib.h>

#include <string_view>

Text string_replace(const char* text, const char* old, const char* replacement) {
  g_return_val_if_fail(text != NULL, std::nullopt);
  g_return_val_if_fail(old != NULL && *old != '\0', std::string(text));
  g_return_val_if_fail(replacement != NULL, std::string(text));
  const std::string_view source(text), pattern(old);
  std::string result;
  result.reserve(source.size());
  std::size_t from = 0;
  for (std::size_t at; (at = source.find(pattern, from)) != std::string_view::npos;
       from = at + pattern.size()) {
    result.append(source, from, at - from);
    result += replacement;
  }
  result.append(source, from, std::string_view::npos);
  return result;
}

namespace register_traces {

std::string quoted(const Text& text) {
  return "'" + string_replace(text ? text->c_str() : "", "'", "''").value_or("") + "'";
}

void Assignments::add(const char* column, const Text& value) { add(column, value, "?"); }

void Assignments::add(const char* column, const Text& value, const std::string& placeholder) {
  if (!bound.empty()) {
    bound += ", ";
    shown += ", ";
  }
  bound += std::string(column) + "=" + placeholder;
  shown += std::string(column) + "=" + quoted(value);
  values.push_back(value);
}

void open_failed(const char* format, int code, const std::string& error) {
  g_print(format, code, error.c_str());
}

void create_failed(const std::string& error) { g_print("Erreur requete : %s\n", error.c_str()); }

void statement_failed(const std::string& error) { g_print("Error : %s\n", error.c_str()); }

void update_statement(const std::string& shown_assignments, const std::string& key_name,
                      std::int64_t key) {
  g_print("Requete UPDATE Customer SET %s WHERE %s=%lld;\n", shown_assignments.c_str(),
          key_name.c_str(), static_cast<long long>(key));
}

void update_by_name_statement(const std::string& shown_assignments, const Text& company_name) {
  g_print("Requete UPDATE Customer SET %s WHERE CompanyName=%s;\n", shown_assignments.c_str(),
          quoted(company_name).c_str());
}

void update_refused(const std::string& error) { g_print("Erreur %s\n", error.c_str()); }

void delete_statement(const Text& company_name) {
  g_print("Requete DELETE FROM Customer WHERE CompanyName=%s;\n", quoted(company_name).c_str());
}

void delete_refused(const std::string& error) {
  g_print("Erreur requete : %s\n", error.c_str());
}

}  // namespace register_traces
