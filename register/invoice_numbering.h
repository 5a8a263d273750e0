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
  // issue date of the whole journal (empty when none): a clock put back
  // past the new year would otherwise date a number before the last one.
  virtual bool last_issued(int year, int& sequence, std::string& date) = 0;
  // Every entry, invoices and credit notes, of `tenant_key`, or of the
  // accounting code when it is not empty.
  virtual bool account_entries(const std::string& tenant_key, const std::string& accounting_code,
                               std::vector<JournalEntry>& entries) = 0;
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
// an invoice is never dated before the last one issued, and never covers a
// day that another invoice of its account covers.
// `issued` follows `requests` one for one when done.
Numbering number_invoices(IssuingSteps& steps, int issue_year,
                          const std::vector<JournalRequest>& requests,
                          std::vector<JournalEntry>& issued);

// A credit note numbered next in `issue_year`, in the invoices' series, on
// the invoice `request.credited_number` of the request's account: refused
// when that invoice is unknown, when the amount is not below zero or goes
// beyond what the invoice still holds, or when the date is before the last
// one issued. One that brings the invoice to nothing gives its days back.
Numbering number_credit_note(IssuingSteps& steps, int issue_year, const JournalRequest& request,
                             JournalEntry& issued);

// "2027-0001".
std::string invoice_number(int year, int sequence);
