/*
 * Gives invoices and credit notes their numbers, one series per year, by questioning the engine
 * through IssuingSteps and inserting inside the transaction it holds. Each request is checked
 * before its entry is made: already issued, date, days covered or, for a credit note, the amount
 * left. A refusal or an engine failure ends the run without filling `issued`; the engine must then
 * not commit, or entries inserted earlier in the run would stay.
 */
#include "register/invoice_numbering.h"

#include "invoices/amount.h"
#include "invoices/calendar_date.h"
#include "register/day_ledger.h"

#include <cstdio>

namespace {

std::string french_date(const std::string& iso) {
  const auto date = CalendarDate::from_iso(iso);
  return date ? date->french() : iso;
}

Numbering refused(std::string why) {
  Numbering numbering;
  numbering.end = Numbering::End::refused;
  numbering.refusal = std::move(why);
  return numbering;
}

// Dates as yyyy-mm-dd compare as their texts do.
std::optional<std::string> date_refusal(const std::string& date, const std::string& last_date,
                                        bool credit_note) {
  // Equal days pass: after a last invoice of 2027-03-10, 2027-03-10 is taken and 2027-03-09 is
  // refused.
  if (last_date.empty() || !(date < last_date)) return std::nullopt;
  return std::string(credit_note ? "l'avoir ne peut pas être daté du " : "la facture ne peut pas être datée du ") +
         french_date(date) + " : la dernière facture de " + last_date.substr(0, 4) + " est datée du " +
         french_date(last_date) + " ; vérifiez la date de l'ordinateur";
}

}  // namespace

std::string invoice_number(int year, int sequence) {
  char number[32];
  // %04d pads but does not cut: 7 gives 0007, and 12000 stays 12000.
  std::snprintf(number, sizeof number, "%04d-%04d", year, sequence);
  return number;
}

Numbering number_invoices(IssuingSteps& steps, int issue_year,
                          const std::vector<JournalRequest>& requests,
                          std::vector<JournalEntry>& issued) {
  Numbering numbering;
  std::vector<JournalEntry> made;
  // Clears `added` too: invoices numbered before the failure do not count.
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
    // Asked again for each new invoice, so that the one inserted just before counts: after 0 come
    // 1, then 2.
    if (!steps.last_issued(issue_year, last, last_date)) return engine_failed();
    if (auto refusal = date_refusal(request.issue_date, last_date, false)) return refused(*refusal);
    // A request for which entry_days gives nothing skips this check.
    if (const auto days = entry_days(request)) {
      std::vector<JournalEntry> entries;
      if (!steps.account_entries(request.tenant_key, request.accounting_code, entries))
        return engine_failed();
      if (const auto covered = DayLedger(entries).covering(*days))
        return refused("la facture de " + request.company_name + " " + days->french() +
                       " couvrirait des jours déjà facturés par la facture n° " + covered->number +
                       " (" + covered->days.french() + ")");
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

Numbering number_credit_note(IssuingSteps& steps, int issue_year, const JournalRequest& request,
                             JournalEntry& issued) {
  Numbering failed;
  failed.end = Numbering::End::engine_failed;
  std::vector<JournalEntry> entries;
  if (!steps.account_entries(request.tenant_key, request.accounting_code, entries)) return failed;
  const JournalEntry* invoice = nullptr;
  // `invoice` points into `entries`, which must not change while it is used.
  for (const JournalEntry& entry : entries)
    if (entry.number == request.credited_number && !entry.is_credit_note()) invoice = &entry;
  if (!invoice) return refused("la facture n° " + request.credited_number + " n'est pas dans le journal");
  const std::int64_t holds = DayLedger::holds(entries, invoice->number);
  if (request.with_tax_cents >= 0) return refused("le montant de l'avoir doit être supérieur à zéro");
  // With 100000 cents still held, -100000 passes and -100001 is refused.
  if (-request.with_tax_cents > holds)
    return refused("l'avoir de " + format_amount(-request.with_tax_cents) + " dépasse ce que la facture n° " +
                   invoice->number + " porte encore (" + format_amount(holds) + ")");
  int last = 0;
  std::string last_date;
  if (!steps.last_issued(issue_year, last, last_date)) return failed;
  if (auto refusal = date_refusal(request.issue_date, last_date, true)) return refused(*refusal);
  JournalEntry entry = request;
  // Whatever the request said, days are set only when the note takes all that is held: of 100000,
  // a note of -100000 copies the invoice's days, while -40000 leaves them empty and the days stay
  // the invoice's.
  entry.first_day.clear();
  entry.last_day.clear();
  if (-request.with_tax_cents == holds)
    if (const auto days = entry_days(*invoice)) {
      entry.first_day = days->first.iso();
      entry.last_day = days->last.iso();
    }
  entry.year = issue_year;
  entry.sequence = last + 1;
  entry.number = invoice_number(issue_year, entry.sequence);
  if (!steps.insert(entry)) return failed;
  issued = std::move(entry);
  Numbering numbering;
  numbering.added = true;
  return numbering;
}
