#pragma once

#include "invoices/calendar_date.h"
#include "register/journal_entry.h"

#include <optional>
#include <string>
#include <vector>

// A run of days, both ends included.
struct DayRange {
  CalendarDate first;
  CalendarDate last;
  bool operator==(const DayRange& o) const { return first == o.first && last == o.last; }
  // "du 01/04/2027 au 30/04/2027"
  std::string french() const;
};

// One account's days as its journal entries cover them: each invoice
// covers its days until a credit note brings it to nothing, which gives
// them back. Entries written before the journal kept days are read from
// what they printed.
class DayLedger {
 public:
  struct Covered {
    DayRange days;
    std::string number;  // the invoice's
  };

  DayLedger() = default;
  explicit DayLedger(const std::vector<JournalEntry>& account_entries);
  explicit DayLedger(const std::vector<const JournalEntry*>& account_entries);

  // The invoices standing, by first day.
  const std::vector<Covered>& covered() const { return standing; }
  // The first standing invoice that covers a day of `days`.
  std::optional<Covered> covering(const DayRange& days) const;
  // The days of `days` that no standing invoice covers, in order.
  std::vector<DayRange> uncovered(const DayRange& days) const;

  // The same with `days` covered as well: drafts about to be issued.
  DayLedger with(const std::vector<DayRange>& days) const;

  // What an invoice still holds with tax once its credit notes are off.
  static std::int64_t holds(const std::vector<JournalEntry>& account_entries,
                            const std::string& invoice_number);

 private:
  std::vector<Covered> standing;
};

// The days an entry covers or gives back, from its columns or else from
// its content; nothing for a credit note for an amount.
std::optional<DayRange> entry_days(const JournalEntry& entry);
