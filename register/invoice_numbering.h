#pragma once

#include "register/journal_entry.h"

#include <optional>
#include <string>
#include <vector>

// What issuing needs of an engine, inside the write transaction that the
// engine holds around the whole issue. Each step answers false when the
// engine failed; the engine keeps why.
class IssuingSteps {
 public:
  virtual ~IssuingSteps() = default;
  // The invoice already issued for the request's tenant and period.
  virtual bool issued_for(const JournalRequest& request, std::optional<JournalEntry>& found) = 0;
  // The highest sequence issued in `year` (0 when none) and the latest
  // issue date among its invoices (empty when none).
  virtual bool last_issued(int year, int& sequence, std::string& date) = 0;
  virtual bool insert(const JournalEntry& entry) = 0;
};

// How numbering ended.
struct Numbering {
  enum class End { done, engine_failed, refused } end = End::done;
  std::string refusal;  // in plain French, when refused
  bool added = false;   // a new invoice was numbered
};

// For each request, the invoice already issued for its tenant and period,
// or a new one numbered next in `issue_year`: numbers are never skipped,
// and an invoice is never dated before the last one of its year.
// `issued` follows `requests` one for one when done.
Numbering number_invoices(IssuingSteps& steps, int issue_year,
                          const std::vector<JournalRequest>& requests,
                          std::vector<JournalEntry>& issued);

// "2027-0001".
std::string invoice_number(int year, int sequence);
