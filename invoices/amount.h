#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Money is counted in cents.
using Cents = std::int64_t;

// The largest amount read: 999 999 999 999,99 €, so that a year's rent
// times twelve months and a rate in hundredths of a percent stay exact.
constexpr Cents kMaxAmountCents = 99'999'999'999'999;

// The no-break space of every amount printed.
constexpr const char* kAmountSpace = "\u00a0";

struct AmountResult {
  std::optional<Cents> cents;
  std::string reason;  // in French, when there is no amount
};

// An amount as the user typed it, or as the register renders a number it
// stored ("12000.0", "0.01"): digits, grouped by three with spaces,
// U+00A0 or U+202F if at all; one comma or one dot as the decimal mark and
// at most two decimals; an optional trailing "€". Anything else is refused
// with its reason: empty, signed, "12,5,0", "abc", "inf", "nan", "1e3".
AmountResult parse_amount(const std::string& text);

// "1 250,00 €", grouped by three and with the euro sign after a no-break
// space (U+00A0).
std::string format_amount(Cents cents);
// "1250,00": a number a French spreadsheet reads, with no grouping.
std::string format_amount_plain(Cents cents);

// round(value × numerator / denominator), halves away from zero. The
// caller keeps value × numerator within 64 bits.
Cents round_ratio(Cents value, std::int64_t numerator, std::int64_t denominator);
