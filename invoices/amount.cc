/*
 * Turns typed amounts into whole cents and back, without floating point. Reading trims a copy of
 * the text, then goes through it once from left to right: integer digits with their grouping, then
 * an optional mark and its decimals; the first rule broken ends the parse with its reason.
 * Printing goes through one shared formatter, which the two public forms call with different
 * grouping strings. Rounding a ratio stands apart and stays in integers too.
 */
#include "invoices/amount.h"

#include <cstdlib>

namespace {

// Length of the grouping space at `i` (space, U+00A0, U+202F), or 0.
std::size_t space_at(const std::string& text, std::size_t i) {
  // compare() clips at the end of the text, so `i` may equal its size and yields 0; a larger `i`
  // would throw.
  if (text.compare(i, 1, " ") == 0) return 1;
  if (text.compare(i, 2, "\u00a0") == 0) return 2;
  if (text.compare(i, 3, "\u202f") == 0) return 3;
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

AmountResult parse_amount(const std::string& text) {
  const auto refuse = [](std::string why) { return AmountResult{std::nullopt, std::move(why)}; };
  std::string body = text;
  // Surrounding spaces of any of the three kinds, then the euro sign.
  const auto trim = [&] {
    std::size_t n;
    while (!body.empty() && (n = space_at(body, 0)) > 0) body.erase(0, n);
    // From the back the width of a space is unknown, so each length is tried, and accepted only if
    // a space of exactly that length starts there. Another round follows each removal, until none
    // is left.
    bool again = true;
    while (again && !body.empty()) {
      again = false;
      for (std::size_t len : {1u, 2u, 3u}) {
        if (body.size() >= len && space_at(body, body.size() - len) == len) {
          body.erase(body.size() - len);
          again = true;
          break;
        }
      }
    }
  };
  trim();
  // The euro sign takes three bytes in UTF-8. Trimming again afterwards drops the space between
  // number and sign, as in "12 €".
  if (body.size() >= 3 && body.compare(body.size() - 3, 3, "\u20ac") == 0) {
    body.erase(body.size() - 3);
    trim();
    if (body.empty()) return refuse("aucun chiffre avant « € »");
  }
  if (body.empty()) return refuse("montant vide");
  const std::string shown = "« " + text + " »";
  if (body[0] == '-') return refuse("montant négatif refusé : " + shown);
  if (body[0] == '+') return refuse("signe refusé : " + shown);
  // "1.250,00" and "1,250.00" are read differently across countries.
  std::size_t marks = 0;
  for (char c : body) marks += c == ',' || c == '.';
  if (marks > 1) return refuse("un seul séparateur décimal est permis : " + shown);

  // Integer part: groups of digits; after a grouping space, exactly three.
  Cents units = 0;
  std::size_t i = 0, group = 0, groups = 0;
  bool any_digit = false;
  while (i < body.size()) {
    if (is_digit(body[i])) {
      units = units * 10 + (body[i] - '0');
      // Tested at each digit, not at the end: `units` never exceeds twelve digits before it is
      // multiplied by ten, so a digit string of any length is refused long before 64 bits
      // overflow.
      if (units > kMaxAmountCents / 100) return refuse("montant trop élevé : " + shown);
      ++group;
      any_digit = true;
      ++i;
    } else if (std::size_t n = space_at(body, i)) {
      // The first group may have one to three digits, later ones need three: "1 250" passes, "1250
      // 000" and two spaces in a row do not. "1250" never comes here, having no space.
      if (group == 0 || (groups > 0 && group != 3) || group > 3)
        return refuse("chiffres mal groupés : " + shown);
      ++groups;
      group = 0;
      i += n;
    } else {
      break;
    }
  }
  if (i < body.size() && body[i] != ',' && body[i] != '.') {
    if (any_digit && group > 0 && (body[i] == 'e' || body[i] == 'E'))
      return refuse("notation scientifique refusée : " + shown);
    if (!any_digit && body.find_first_of("iInN") != std::string::npos)
      return refuse("n'est pas un montant fini : " + shown);
    return refuse("n'est pas un montant : " + shown);
  }
  // The last group has no space after it to trigger the check in the loop, so "1 25" is caught
  // here.
  if (groups > 0 && group != 3) return refuse("chiffres mal groupés : " + shown);
  if (!any_digit) {
    return refuse("n'est pas un montant : " + shown);
  }

  Cents cents = units * 100;
  if (i < body.size()) {
    ++i;  // the decimal mark
    std::size_t decimals = 0;
    Cents fraction = 0;
    while (i < body.size() && is_digit(body[i])) {
      if (++decimals > 2) return refuse("plus de deux décimales : " + shown);
      fraction = fraction * 10 + (body[i] - '0');
      ++i;
    }
    if (i < body.size()) {
      if (body[i] == ',' || body[i] == '.')
        return refuse("un seul séparateur décimal est permis : " + shown);
      if (body[i] == 'e' || body[i] == 'E')
        return refuse("notation scientifique refusée : " + shown);
      return refuse("n'est pas un montant : " + shown);
    }
    if (decimals == 0) return refuse("aucun chiffre après le séparateur décimal : " + shown);
    // A single decimal counts tenths: "12,5" gives fraction 5, hence 50, and 1250 cents in all.
    cents += decimals == 1 ? fraction * 10 : fraction;
  }
  if (cents > kMaxAmountCents) return refuse("montant trop élevé : " + shown);
  return AmountResult{cents, ""};
}

namespace {

std::string format_with(Cents cents, const char* grouping) {
  const bool negative = cents < 0;
  // Through unsigned: the most negative value has no positive counterpart.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents)
                                     : static_cast<std::uint64_t>(cents);
  const std::uint64_t fraction = magnitude % 100;
  std::string digits = std::to_string(magnitude / 100);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A separator goes wherever a multiple of three digits remains: in "1250" that is before k =
    // 1, with three left.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += grouping;
    grouped += digits[k];
  }
  std::string text = negative ? "-" : "";
  // Both digits are written one by one to keep a leading zero: 1205 cents end in ",05".
  text += grouped + ',' + static_cast<char>('0' + fraction / 10) +
          static_cast<char>('0' + fraction % 10);
  return text;
}

}  // namespace

std::string format_amount(Cents cents) {
  return format_with(cents, kAmountSpace) + kAmountSpace + "\u20ac";
}

std::string format_amount_plain(Cents cents) { return format_with(cents, ""); }

Cents round_ratio(Cents value, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t product = value * numerator;
  // Division truncates toward zero and the remainder takes the sign of the product. `denominator`
  // must not be zero.
  const std::int64_t quotient = product / denominator;
  const std::int64_t remainder = product % denominator;
  // |remainder| * 2 >= |denominator|: a half or more goes away from zero.
  const std::int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  const std::int64_t limit = denominator < 0 ? -denominator : denominator;
  // The direction comes from the operands' signs because the quotient may be 0. For -25 × 1 / 10
  // the quotient is -2 and the remainder -5; twice 5 reaches 10, so the result is -3.
  if (twice >= limit) return (product < 0) != (denominator < 0) ? quotient - 1 : quotient + 1;
  return quotient;
}
