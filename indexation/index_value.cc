#include "indexation/index_value.h"

std::string IndexValue::name() const {
  return std::string(index_series_name(series)) + " " + quarter.label();
}

IndexNumberResult parse_index_number(const std::string& text) {
  const auto refuse = [&](const std::string& why) {
    return IndexNumberResult{std::nullopt, why + " : « " + text + " »"};
  };
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return IndexNumberResult{std::nullopt, "valeur vide"};
  const std::string t = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  if (t[0] == '-') return refuse("valeur négative refusée");
  if (t[0] == '+') return refuse("signe refusé");
  long long units = 0;
  std::size_t i = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    units = units * 10 + (t[i] - '0');
    if (units > kMaxIndexHundredths / 100) return refuse("valeur trop élevée");
    ++i;
  }
  if (i == 0) return refuse("n'est pas une valeur d'indice");
  int fraction = 0;
  if (i < t.size()) {
    if (t[i] != ',' && t[i] != '.') return refuse("n'est pas une valeur d'indice");
    ++i;
    std::size_t decimals = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (++decimals > 2) return refuse("plus de deux décimales");
      fraction = fraction * 10 + (t[i] - '0');
      ++i;
    }
    if (i < t.size()) {
      if (t[i] == ',' || t[i] == '.') return refuse("un seul séparateur décimal est permis");
      return refuse("n'est pas une valeur d'indice");
    }
    if (decimals == 0) return refuse("aucun chiffre après le séparateur décimal");
    if (decimals == 1) fraction *= 10;
  }
  const long long value = units * 100 + fraction;
  if (value == 0) return refuse("valeur nulle refusée");
  if (value > kMaxIndexHundredths) return refuse("valeur trop élevée");
  return IndexNumberResult{static_cast<int>(value), ""};
}

std::string format_index_number(int hundredths) {
  std::string text = std::to_string(hundredths / 100) + ',';
  text += static_cast<char>('0' + hundredths % 100 / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return text;
}
