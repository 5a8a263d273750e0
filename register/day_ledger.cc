#include "register/day_ledger.h"

#include "invoices/invoice_text.h"

#include <algorithm>
#include <map>

std::string DayRange::french() const { return "du " + first.french() + " au " + last.french(); }

std::optional<DayRange> entry_days(const JournalEntry& entry) {
  if (!entry.first_day.empty() || !entry.last_day.empty()) {
    const auto first = CalendarDate::from_iso(entry.first_day);
    const auto last = CalendarDate::from_iso(entry.last_day);
    if (first && last && *first <= *last) return DayRange{*first, *last};
    return std::nullopt;
  }
  if (entry.is_credit_note()) return std::nullopt;
  Invoice invoice;
  std::string error;
  if (!invoice_from_text(entry.content, invoice, error)) return std::nullopt;
  if (invoice.partial) return DayRange{invoice.covered_first, invoice.covered_last};
  return DayRange{invoice.period_first, invoice.period_last};
}

std::int64_t DayLedger::holds(const std::vector<JournalEntry>& entries, const std::string& number) {
  std::int64_t held = 0;
  for (const JournalEntry& entry : entries) {
    if (entry.number == number && !entry.is_credit_note()) held += entry.with_tax_cents;
    if (entry.credited_number == number) held += entry.with_tax_cents;  // negative
  }
  return held;
}

DayLedger::DayLedger(const std::vector<JournalEntry>& entries)
    : DayLedger([&] {
        std::vector<const JournalEntry*> each;
        for (const JournalEntry& entry : entries) each.push_back(&entry);
        return each;
      }()) {}

DayLedger::DayLedger(const std::vector<const JournalEntry*>& entries) {
  std::map<std::string, bool> cancelled;
  for (const JournalEntry* entry : entries)
    if (entry->is_credit_note() && entry_days(*entry)) cancelled[entry->credited_number] = true;
  for (const JournalEntry* entry : entries) {
    if (entry->is_credit_note() || cancelled.count(entry->number)) continue;
    if (const auto days = entry_days(*entry)) standing.push_back({*days, entry->number});
  }
  std::sort(standing.begin(), standing.end(),
            [](const Covered& a, const Covered& b) { return a.days.first < b.days.first; });
}

DayLedger DayLedger::with(const std::vector<DayRange>& days) const {
  DayLedger more = *this;
  for (const DayRange& range : days) more.standing.push_back({range, std::string()});
  std::sort(more.standing.begin(), more.standing.end(),
            [](const Covered& a, const Covered& b) { return a.days.first < b.days.first; });
  return more;
}

std::optional<DayLedger::Covered> DayLedger::covering(const DayRange& days) const {
  for (const Covered& one : standing)
    if (one.days.first <= days.last && days.first <= one.days.last) return one;
  return std::nullopt;
}

std::vector<DayRange> DayLedger::uncovered(const DayRange& days) const {
  std::vector<DayRange> left;
  CalendarDate from = days.first;
  for (const Covered& one : standing) {
    if (days.last < from) break;
    if (one.days.last < from) continue;
    if (days.last < one.days.first) break;
    if (from < one.days.first) left.push_back({from, one.days.first.plus_days(-1)});
    from = one.days.last.plus_days(1);
  }
  if (from <= days.last) left.push_back({from, days.last});
  return left;
}
