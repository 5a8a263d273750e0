#include "register/invoice_numbering.h"

#include "invoices/calendar_date.h"

#include <cstdio>

namespace {

std::string french_date(const std::string& iso) {
  const auto date = CalendarDate::from_iso(iso);
  return date ? date->french() : iso;
}

}  // namespace

std::string invoice_number(int year, int sequence) {
  char number[32];
  std::snprintf(number, sizeof number, "%04d-%04d", year, sequence);
  return number;
}

Numbering number_invoices(IssuingSteps& steps, int issue_year,
                          const std::vector<JournalRequest>& requests,
                          std::vector<JournalEntry>& issued) {
  Numbering numbering;
  std::vector<JournalEntry> made;
  auto engine_failed = [&] {
    numbering.end = Numbering::End::engine_failed;
    numbering.added = false;
    return numbering;
  };
  for (const JournalRequest& request : requests) {
    std::optional<JournalEntry> found;
    if (!steps.issued_for(request, found)) return engine_failed();
    if (found) {
      // Issued before: handed back as it was, never numbered again.
      made.push_back(std::move(*found));
      continue;
    }
    int last = 0;
    std::string last_date;
    if (!steps.last_issued(issue_year, last, last_date)) return engine_failed();
    // Dates as yyyy-mm-dd compare as their texts do.
    if (!last_date.empty() && request.issue_date < last_date) {
      numbering.end = Numbering::End::refused;
      numbering.added = false;
      numbering.refusal = "la facture ne peut pas être datée du " +
                          french_date(request.issue_date) + " : la dernière facture de " +
                          std::to_string(issue_year) + " est datée du " + french_date(last_date) +
                          " ; vérifiez la date de l'ordinateur";
      return numbering;
    }
    JournalEntry entry = request;
    entry.year = issue_year;
    entry.sequence = last + 1;
    entry.number = invoice_number(issue_year, entry.sequence);
    if (!steps.insert(entry)) return engine_failed();
    made.push_back(std::move(entry));
    numbering.added = true;
  }
  issued = std::move(made);
  return numbering;
}
