/*
 * Builds the list of one month's invoices from the tenants, the company record and the journal,
 * and has the register number them. make_month_invoices does the matching without touching the
 * register: journal entries are kept as issued, and other tenants get a draft, a reason for being
 * left out, or a mere count. read_month_invoices gathers its input, and the issuing functions turn
 * its list into journal requests, send them in one issue_invoices call and read the answered
 * entries back as pages. The cell functions run the same matching for a single tenant, so that a
 * preview follows the rules of the month's list.
 */
#include "invoices/month_invoices.h"

#include "billing/billable_months.h"
#include "billing/billing_type.h"
#include "invoices/company_checks.h"
#include "invoices/invoice_text.h"
#include "register/day_ledger.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace {

std::string quoted(const std::string& text) { return "« " + text + " »"; }

// A name made of blanks, non-breaking ones included, counts as missing and gets the placeholder.
// Any other name is returned as displayable gives it, without trimming.
std::string tenant_name_of(const CustomerDataCustomer& tenant) {
  const std::string name = displayable(tenant.CompanyName);
  return name.find_first_not_of(" \t\u00a0") == std::string::npos ? "(locataire sans nom)" : name;
}

// The period a cell's month starts, told even when it has no invoice.
std::string period_starting(const CustomerDataCustomer& tenant, const MonthInvoices& list) {
  // An absent or unknown periodicity leaves `months` at 0, and the text falls back to the month's
  // title, as it does for a month outside 1 to 12. A quarterly tenant in April 2027 gives
  // 01/04/2027, then 01/07/2027 less one day: "du 01/04/2027 au 30/06/2027".
  BillableMonths rules;
  const BillingTypePeriodicity periodicity =
      tenant.RentPeriodicity ? rules.get_periodicity(tenant.RentPeriodicity->c_str())
                             : BILLING_TYPE_PERIODICITY_BAD;
  const int months = periodicity == BILLING_TYPE_PERIODICITY_MONTHLY     ? 1
                     : periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ? 3
                     : periodicity == BILLING_TYPE_PERIODICITY_BIANNUAL  ? 6
                                                                         : 0;
  if (months == 0 || list.month < 1 || list.month > 12) return list.title();
  const CalendarDate first{list.year, list.month, 1};
  return "du " + first.french() + " au " + first.first_of_month_plus(months).plus_days(-1).french();
}

// French keeps the singular for 0 as for 1, hence the test on n > 1: "0 émise", "1 émise", "2
// émises".
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n > 1 ? many : one);
}

}  // namespace

std::string MonthInvoice::number_text() const { return issued ? issued->number : "à émettre"; }

std::string MonthInvoice::listed_number() const {
  return collection_asked ? number_text() + " (prélèvement demandé)" : number_text();
}

// A draft is copied and cannot fail. An issued invoice is rebuilt from its journal entry, which
// can fail; `error` then tells why.
bool MonthInvoice::page(Invoice& invoice, std::string& error) const {
  if (!issued) {
    invoice = draft;
    return true;
  }
  return invoice_from_journal(*issued, invoice, error);
}

// With nothing left to issue, the month is a plain reprint, so the company's refusal is not
// raised.
std::optional<std::string> MonthInvoices::issue_refusal() const {
  if (to_issue() == 0) return std::nullopt;
  return company_refusal;
}

// A tenant can have several invoices in the list, the issued ones and then a draft for the days
// left. The first one listed is returned, so an issued invoice comes before the draft.
int MonthInvoices::index_of(const std::string& tenant_key) const {
  for (std::size_t i = 0; i < invoices.size(); ++i)
    if (invoices[i].tenant_key == tenant_key) return static_cast<int>(i);
  return -1;
}

// The table of names starts at 0 while months start at 1. A month out of range shows "?" rather
// than reading outside the table.
std::string MonthInvoices::title() const {
  const char* name = month >= 1 && month <= 12 ? billing_labels::months_fr[month - 1] : "?";
  return std::string(name) + " " + std::to_string(year);
}

std::string MonthInvoices::totals_text() const {
  if (invoices.empty()) return "Aucune facture pour " + title();
  std::string text = count_of(static_cast<int>(invoices.size()), "facture", "factures") + " : " +
                     format_amount(pre_tax) + " HT, " + format_amount(vat) + " de TVA, " +
                     format_amount(with_tax) + " TTC (";
  text += count_of(issued, "émise", "émises") + ", " + std::to_string(to_issue()) + " à émettre)";
  return text;
}

CompanyRecord company_for_invoices(const CompanyFields& company, bool company_exists) {
  return company_exists ? CompanyRecord::from_fields(company) : CompanyRecord::new_record();
}

// Works in passes whose order matters: index the journal, give each tenant its issued invoices or
// a draft, add the issued invoices no tenant took, then look for days nobody bills. `matched`
// links the second and third passes. The indexes hold pointers into the caller's vectors, which
// must stay unchanged during the call.
MonthInvoices make_month_invoices(const std::vector<TenantRow>& tenants,
                                  const CompanyFields& company, bool company_exists,
                                  const std::vector<JournalEntry>& issued, int month, int year,
                                  const CalendarDate& issue_date,
                                  const std::vector<TenantDetails>& details,
                                  const std::vector<RevisionEntry>& revisions,
                                  const std::vector<JournalEntry>* account_journal) {
  const RevisionHistory history(revisions);
  std::unordered_map<std::string, const TenantDetails*> details_by_code;
  // emplace keeps the first details found for a code; a later duplicate is ignored.
  for (const TenantDetails& one : details) details_by_code.emplace(one.accounting_code, &one);
  MonthInvoices list;
  list.month = month;
  list.year = year;
  list.issue_date = issue_date;
  const CompanyRecord record = company_for_invoices(company, company_exists);
  // The refusal is recorded and the work goes on, so that drafts can be previewed. issue_refusal
  // later blocks the month if it holds any draft.
  if (!company_exists)
    list.company_refusal =
        "Aucune facture ne peut être émise : la société n'est pas renseignée. Saisissez-la dans "
        "Société > Modification donnée.";
  else
    list.company_refusal = invoicing_refusal(record);

  // Credit notes are no invoice of the month, and an invoice that a full
  // one cancels leaves its period to be invoiced again.
  std::set<std::string> cancelled;
  // This needs its own pass: a credit note may stand after the invoice it cancels, and the next
  // loop must already know every cancelled number. A credit note for which entry_days gives
  // nothing cancels no invoice.
  for (const JournalEntry& entry : issued)
    if (entry.is_credit_note() && entry_days(entry)) cancelled.insert(entry.credited_number);
  std::vector<const JournalEntry*> of_period;
  for (const JournalEntry& entry : issued) {
    if (entry.period_year != year || entry.period_month != month) continue;
    if (entry.is_credit_note()) list.credit_notes.push_back(entry);
    else if (!cancelled.count(entry.number)) of_period.push_back(&entry);
  }
  // Each account's entries, whatever their period, for the days they cover.
  std::map<std::string, std::vector<const JournalEntry*>> by_account;
  // Without the whole journal the map stays empty and every ledger covers no day, so drafts are
  // not cut down.
  if (account_journal)
    for (const JournalEntry& entry : *account_journal) {
      // An entry is filed under its key and under its code when the two differ, so that it is
      // found from either. The inequality test keeps it from being filed twice in one list.
      by_account[entry.tenant_key].push_back(&entry);
      if (!entry.accounting_code.empty() && entry.accounting_code != entry.tenant_key)
        by_account[entry.accounting_code].push_back(&entry);
    }
  // Worked once per account: an entry written before the journal kept its
  // days is read from its page.
  std::map<std::string, DayLedger> ledgers;
  // Built on first demand and kept. The reference returned stays valid while other accounts are
  // added, since inserting in a std::map does not move its elements.
  const auto ledger_of = [&](const std::string& code) -> const DayLedger& {
    auto known = ledgers.find(code);
    if (known != ledgers.end()) return known->second;
    const auto entries = by_account.find(code);
    return ledgers
        .emplace(code, entries == by_account.end() ? DayLedger() : DayLedger(entries->second))
        .first->second;
  };
  // This order settles which invoice a tenant takes first, and the order in which those without a
  // tenant are listed at the end.
  std::sort(of_period.begin(), of_period.end(), [](const JournalEntry* a, const JournalEntry* b) {
    return a->year != b->year ? a->year < b->year : a->sequence < b->sequence;
  });
  std::set<std::string> matched;  // numbers
  // The period's invoices by account, by code and, for those without a
  // code, by key, each list in the order above: a tenant's look is a few
  // entries, not the whole month.
  using Entries = std::unordered_map<std::string, std::vector<const JournalEntry*>>;
  Entries by_key, by_code, uncoded_by_key;
  for (const JournalEntry* entry : of_period) {
    by_key[entry->tenant_key].push_back(entry);
    by_code[entry->accounting_code].push_back(entry);
    if (entry->accounting_code.empty()) uncoded_by_key[entry->tenant_key].push_back(entry);
  }
  // Gives the earliest entry of that key not yet in `matched`. Repeated calls move on only because
  // the caller adds each number it takes.
  const auto first_in = [&](const Entries& entries, const std::string& key) -> const JournalEntry* {
    const auto found = entries.find(key);
    if (found == entries.end()) return nullptr;
    for (const JournalEntry* entry : found->second)
      if (!matched.count(entry->number)) return entry;
    return nullptr;
  };
  // The invoice issued for the tenant's account, or, in a journal written
  // before accounts were the key, for its code, or for its name and address
  // while it had no code.
  const auto issued_for = [&](const CustomerDataCustomer& tenant) -> const JournalEntry* {
    // The three ways are tried from the surest to the loosest, and the code is looked up only when
    // it is not empty. The last way reads entries without a code only, so that it cannot take an
    // invoice that bears another account's code. When several keys match, the lowest year and
    // sequence wins: (2026, 12) goes before (2027, 3).
    const std::string code = account_key(tenant);
    const JournalEntry* found = nullptr;
    if (!code.empty()) found = first_in(by_key, code);
    if (!found && !code.empty()) found = first_in(by_code, code);
    if (!found)
      for (const std::string& key : keys_without_code(tenant))
        if (const JournalEntry* entry = first_in(uncoded_by_key, key);
            entry && (!found || std::make_pair(entry->year, entry->sequence) <
                                    std::make_pair(found->year, found->sequence)))
          found = entry;
    return found;
  };

  // Every invoice enters the list through here, which keeps the totals and the count of issued
  // ones in step with it; to_issue relies on that count. An issued invoice takes its amounts from
  // the journal, so a later change of the tenant's record does not alter them.
  const auto add = [&list](MonthInvoice invoice) {
    if (invoice.issued) {
      invoice.period_text = invoice.issued->period_text;
      invoice.pre_tax = invoice.issued->pre_tax_cents;
      invoice.vat = invoice.issued->vat_cents;
      invoice.with_tax = invoice.issued->with_tax_cents;
      ++list.issued;
    } else {
      invoice.period_text = invoice.draft.period_text;
      invoice.pre_tax = invoice.draft.pre_tax;
      invoice.vat = invoice.draft.vat;
      invoice.with_tax = invoice.draft.with_tax;
    }
    list.pre_tax += invoice.pre_tax;
    list.vat += invoice.vat;
    list.with_tax += invoice.with_tax;
    list.invoices.push_back(std::move(invoice));
  };

  // One name is pushed for each row, even when two names are equal, so the size of a list is the
  // number of tenants on that code.
  std::map<std::string, std::vector<std::string>> names_of_code;
  for (const TenantRow& row : tenants)
    if (const std::string code = account_key(row.record); !code.empty())
      names_of_code[code].push_back(tenant_name_of(row.record));
  const std::string where_to_fill =
      "Locataires > Modification Locataire, page « Informations Locataires »";

  for (const TenantRow& row : tenants) {
    const CustomerDataCustomer& tenant = row.record;
    MonthInvoice invoice;
    invoice.tenant_key = tenant_key(tenant);
    invoice.tenant_name = tenant_name_of(tenant);
    invoice.row_key = row.identity.key;
    const std::string code = account_key(tenant);
    // Two tenants on one account would share its invoices: neither is
    // billed until each has its own.
    const bool shared = !code.empty() && names_of_code[code].size() > 1;
    bool issued_here = false;
    // Takes all the issued invoices of the tenant, since a period may have been billed in several
    // parts. The number must enter `matched` before the next turn, or issued_for would return the
    // same entry without end.
    while (const JournalEntry* found = shared ? nullptr : issued_for(tenant)) {
      matched.insert(found->number);
      // A copy, because `invoice` serves again for the next entry found and for a draft.
      MonthInvoice kept = invoice;
      kept.issued = *found;
      add(std::move(kept));
      issued_here = true;
    }
    const TenantDetails* billing = nullptr;
    if (tenant.AccountingCoding)
      if (auto found = details_by_code.find(*tenant.AccountingCoding); found != details_by_code.end())
        billing = found->second;
    const std::vector<RentChange> rent_changes =
        revisions.empty() ? std::vector<RentChange>{} : history.rent_changes(account_key(tenant));
    // Computed even when an invoice was issued above: that one may cover only part of the period,
    // and the rest still needs a draft.
    InvoiceOutcome outcome = make_invoice(tenant, record, month, year, issue_date, billing, rent_changes);
    // The days already covered by the account's invoices are never billed
    // again: the draft keeps only the first run of days left, pro rata,
    // and says so.
    if (outcome.kind == InvoiceOutcomeKind::invoiced && !code.empty() && !shared) {
      const DayLedger& ledger = ledger_of(code);
      const Invoice& draft = *outcome.invoice;
      const DayRange days{draft.covered_first, draft.covered_last};
      const std::vector<DayRange> left = ledger.uncovered(days);
      // A single run equal to `days` means that nothing is covered and the draft stands whole. For
      // a draft from 01/04 to 30/06 with 01/04 to 30/04 already invoiced, `left` holds 01/05 to
      // 30/06 and the draft is made again for those days.
      if (left.empty() || !(left.front() == days)) {
        const auto covered = ledger.covering(days).value_or(DayLedger::Covered{days, "?"});
        const std::string already = "jours " + covered.days.french() + " déjà facturés (facture n° " +
                                    covered.number + "), pas facturés à nouveau";
        // All the days are covered. The tenant is told as left out only when none of its invoices
        // is listed for this month, as when an invoice of another period covers them.
        if (left.empty()) {
          if (!issued_here)
            list.left_out.push_back({invoice.tenant_name, InvoiceOutcomeKind::outside_lease,
                                     quoted(invoice.tenant_name) + " : " + already});
          continue;
        }
        // The lease is narrowed on a copy, so the register's record keeps its own dates. `draft`
        // refers into `outcome`, which is replaced just below: whatever is needed from it, here
        // `days` and `already`, has to be taken before.
        CustomerDataCustomer clamped = tenant;
        clamped.RentBeginning = left.front().first.french();
        clamped.RentEnding = left.front().last.french();
        outcome = make_invoice(clamped, record, month, year, issue_date, billing, rent_changes);
        invoice.note = already + " ; jours non facturés " + left.front().french() + " facturés ici au prorata";
        // Later runs are named in the note but not billed by this draft, which covers one unbroken
        // run. With 10 to 15 and 20 to 30 left, it bills 10 to 15 and mentions 20 to 30.
        for (std::size_t i = 1; i < left.size(); ++i) invoice.note += " ; jours non facturés " + left[i].french();
      } else if (issued_here) {
        // The ledger covers none of these days although an invoice is listed, which is the case
        // when no whole journal was given. A draft here would bill the period a second time.
        continue;
      }
    } else if (issued_here) {
      // The issued invoice already stands for the tenant, so a refusal to draft from today's
      // record is not reported beside it.
      continue;
    }
    // The period is checked before the account code, so that a tenant with nothing to bill this
    // month is just counted, without a complaint about its code.
    if (outcome.kind == InvoiceOutcomeKind::not_billed) {
      ++list.not_billed;
      continue;
    }
    if (outcome.kind != InvoiceOutcomeKind::invoiced) {
      list.left_out.push_back({invoice.tenant_name, outcome.kind, outcome.reason});
      continue;
    }
    if (shared) {
      std::string others;
      bool self_skipped = false;
      for (const std::string& name : names_of_code[code]) {
        // Skips the tenant's own name once only. When two tenants on the code are both named «
        // Alpha », the second « Alpha » is still shown as the other holder.
        if (name == invoice.tenant_name && !self_skipped) {
          self_skipped = true;
          continue;
        }
        others += (others.empty() ? "" : ", ") + quoted(name);
      }
      list.left_out.push_back(
          {invoice.tenant_name, InvoiceOutcomeKind::refused,
           quoted(invoice.tenant_name) + " : le « Code Comptable » " + quoted(code) +
               " est aussi celui de " + others +
               " ; chaque locataire doit avoir le sien. Corrigez-le dans " + where_to_fill});
      continue;
    }
    if (code.empty()) {
      list.left_out.push_back({invoice.tenant_name, InvoiceOutcomeKind::refused,
                               quoted(invoice.tenant_name) +
                                   " : « Code Comptable » non renseigné, sans lequel aucune "
                                   "facture n'est émise ; renseignez-le dans " + where_to_fill});
      continue;
    }
    // A tenant whose page would lack its bank details, or that owes
    // nothing, is left out with its reason; the others are issued. While
    // the company itself allows no invoice, the month is still previewed.
    const auto refusal = invoice_issue_refusal(*outcome.invoice);
    // When the company itself is refused, a draft with an amount is kept despite `refusal`: it can
    // be seen, and issue_refusal keeps it from being issued. A draft of 0 is left out in both
    // cases.
    if (refusal && (!list.company_refusal || outcome.invoice->with_tax == 0)) {
      list.left_out.push_back({invoice.tenant_name, InvoiceOutcomeKind::refused, *refusal});
      continue;
    }
    invoice.draft = std::move(*outcome.invoice);
    add(std::move(invoice));
  }

  // Invoices issued for an account that no tenant of the register holds
  // now (code changed, tenant deleted) stay the month's: they are
  // reprinted as they were, after the others.
  for (const JournalEntry* entry : of_period) {
    // What is still unmatched after all tenants had their turn. Such an invoice keeps `row_key` at
    // 0 and counts in the month's totals like the others.
    if (matched.count(entry->number)) continue;
    MonthInvoice invoice;
    invoice.tenant_key = entry->tenant_key;
    invoice.tenant_name = entry->company_name.empty() ? "(locataire sans nom)" : entry->company_name;
    invoice.issued = *entry;
    invoice.note = "émise pour un locataire que le registre n'a plus sous ce Code Comptable "
                   "(modifié ou supprimé depuis) : réimprimée telle quelle";
    add(std::move(invoice));
  }

  // Days of a lease that no invoice covers up to the end of the month
  // shown, nor this month's drafts: left unbilled by a change of the
  // schedule, they are said, never forgotten in silence.
  if (account_journal) {
    const CalendarDate month_end = CalendarDate{year, month, 1}.first_of_month_plus(1).plus_days(-1);
    std::map<std::int64_t, std::vector<DayRange>> drafted;  // by row
    // Only drafts are gathered here; the days of issued invoices come from the account's ledger.
    for (const MonthInvoice& invoice : list.invoices)
      if (!invoice.issued) drafted[invoice.row_key].push_back({invoice.draft.covered_first, invoice.draft.covered_last});
    for (const TenantRow& row : tenants) {
      const std::string code = account_key(row.record);
      // An account without a code or with several holders has no single lease to compare with, and
      // a lease without a readable beginning has no first day to count from.
      if (code.empty() || names_of_code[code].size() > 1 || !row.record.RentBeginning) continue;
      const LeaseDateResult begin = parse_lease_date(*row.record.RentBeginning);
      if (!begin.date) continue;
      CalendarDate last = month_end;
      if (row.record.RentEnding && !row.record.RentEnding->empty()) {
        const LeaseDateResult end = parse_lease_date(*row.record.RentEnding);
        if (!end.date) continue;
        // The search stops at the earlier of the lease's end and the month's end. For April 2027,
        // a lease ending 15/04 is checked up to 15/04, and one ending in June up to 30/04.
        if (*end.date < last) last = *end.date;
      }
      // From the first day its invoices cover: a register taken up years
      // into a lease does not owe its past.
      const DayLedger& issued_days = ledger_of(code);
      // An account whose invoices cover no day has no starting point, so nothing is reported for
      // it.
      if (issued_days.covered().empty()) continue;
      const CalendarDate first = std::max(*begin.date, issued_days.covered().front().days.first);
      if (last < first) continue;
      // The month's drafts count as covering their days, so days about to be billed are not
      // reported. A row without a draft gets an empty list from `drafted`.
      for (const DayRange& days : issued_days.with(drafted[row.identity.key]).uncovered({first, last})) {
        // Entered twice on purpose: issue_uncovered_days works from `uncovered`, while `left_out`
        // carries the sentence to show.
        list.uncovered.push_back({tenant_name_of(row.record), code, days});
        list.left_out.push_back({tenant_name_of(row.record), InvoiceOutcomeKind::refused,
                                 quoted(tenant_name_of(row.record)) + " : jours non facturés " + days.french()});
      }
    }
  }
  return list;
}

// Stops at the first read that fails and returns its answer. `result` is assigned only once all
// the reads are done, so a failure leaves the caller's list as it was.
RegisterResult read_month_invoices(TenantRegister& shared, int month, int year,
                                   const CalendarDate& issue_date, MonthInvoices& result) {
  std::vector<TenantRow> tenants;
  RegisterResult read = shared.read_tenants(tenants);
  if (!read.done()) return read;
  CompanyFields company;
  bool exists = false;
  read = shared.read_company(company, exists);
  if (!read.done()) return read;
  std::vector<JournalEntry> issued;
  read = shared.read_journal_period(year, month, issued);
  if (!read.done()) return read;
  // The month's entries alone would not do: an invoice of another period can cover days that fall
  // in this one.
  std::vector<JournalEntry> whole;
  read = shared.read_whole_journal(whole);
  if (!read.done()) return read;
  std::vector<TenantDetails> details;
  read = shared.read_every_details(details);
  if (!read.done()) return read;
  std::vector<RevisionEntry> revisions;
  read = shared.read_revisions(revisions);
  if (!read.done()) return read;
  std::vector<DirectDebit> asked;
  read = shared.read_direct_debits(asked);
  if (!read.done()) return read;
  result = make_month_invoices(tenants, company, exists, issued, month, year, issue_date, details, revisions,
                               &whole);
  // Marked after the list is made, by invoice number. A debit already cleared does not count, and
  // a draft, which has no number, stays unmarked.
  std::set<std::string> pending;
  for (const DirectDebit& debit : asked)
    if (!debit.cleared) pending.insert(debit.invoice_number);
  for (MonthInvoice& invoice : result.invoices)
    invoice.collection_asked = invoice.issued && pending.count(invoice.issued->number) > 0;
  return RegisterResult{};
}

// The empty list is tested first, because issue_refusal has nothing to say when there is no draft.
std::optional<std::string> month_issue_refusal(const MonthInvoices& list) {
  if (list.invoices.empty()) return "Aucune facture pour " + list.title() + " : aucun locataire n'y est facturé.";
  return list.issue_refusal();
}

// Issued invoices are sent along with the drafts, in the list's order, so that the answer holds
// the whole month to print. month_issued counts on one entry for each request.
std::vector<JournalRequest> month_requests(const MonthInvoices& list) {
  std::vector<JournalRequest> requests;
  requests.reserve(list.invoices.size());
  for (const MonthInvoice& invoice : list.invoices)
    requests.push_back(invoice.issued ? *invoice.issued : journal_request(invoice.draft));
  return requests;
}

void month_issued(const MonthInvoices& list, std::size_t requested, const std::vector<JournalEntry>& entries,
                  MonthIssue& issue) {
  // With another count the answer cannot be taken for the whole month, so it is turned into a
  // failure before any page is made.
  if (entries.size() != requested) {
    issue.result = RegisterResult::with(RegisterOutcome::failed,
                                        "le registre n'a pas rendu une facture par demande");
    return;
  }
  // The answer mixes old and new invoices. A number that the list did not already hold as issued
  // is one given by this run.
  std::set<std::string> known;
  for (const MonthInvoice& invoice : list.invoices)
    if (invoice.issued) known.insert(invoice.issued->number);
  for (const JournalEntry& entry : entries) {
    Invoice invoice;
    std::string error;
    if (!invoice_from_journal(entry, invoice, error)) {
      // Issued, but its page cannot be made again: nothing is printed
      // rather than a month with a page missing.
      issue.refusal = "La facture " + entry.number + " de " + quoted(entry.company_name) +
                      " ne peut pas être réimprimée : " + error;
      issue.invoices.clear();
      return;
    }
    if (!known.count(entry.number)) issue.numbered.push_back(entry.number);
    issue.invoices.push_back(std::move(invoice));
  }
}

// Each step runs only if the one before succeeded. A refusal of the month returns before
// issue_invoices is called, so nothing is numbered then.
MonthIssue issue_month_invoices(TenantRegister& shared, int month, int year,
                                const CalendarDate& issue_date) {
  MonthIssue issue;
  MonthInvoices list;
  issue.result = read_month_invoices(shared, month, year, issue_date, list);
  if (!issue.result.done()) return issue;
  if ((issue.refusal = month_issue_refusal(list))) return issue;
  const std::vector<JournalRequest> requests = month_requests(list);
  std::vector<JournalEntry> entries;
  // The numbers belong to the year of the issue date, not of the month billed: January 2027
  // invoiced in December 2026 is numbered in 2026.
  issue.result = shared.issue_invoices(issue_date.year, requests, entries);
  if (!issue.result.done()) return issue;
  month_issued(list, requests.size(), entries, issue);
  return issue;
}

std::vector<Invoice> invoices_for_days(const CustomerDataCustomer& tenant, const CompanyRecord& company,
                                       const DayRange& days, const CalendarDate& issue_date,
                                       const TenantDetails* details) {
  // The lease narrowed to those days: each period of the schedule that
  // they fall in bills its share of them, pro rata, as a lease ending or
  // beginning inside it would.
  CustomerDataCustomer narrowed = tenant;
  narrowed.RentBeginning = days.first.french();
  narrowed.RentEnding = days.last.french();
  std::vector<Invoice> made;
  const CalendarDate last_month{days.last.year, days.last.month, 1};
  // Starts five months early because a six-month period that began then still includes the first
  // day. For 10 to 20 June 2027 the loop runs from January to June, and a half-year starting in
  // January bills its share. Months in which make_invoice bills nothing are passed over.
  for (CalendarDate start = CalendarDate{days.first.year, days.first.month, 1}.first_of_month_plus(-5);
       start <= last_month; start = start.first_of_month_plus(1)) {
    InvoiceOutcome outcome = make_invoice(narrowed, company, start.month, start.year, issue_date, details);
    if (outcome.kind == InvoiceOutcomeKind::invoiced) made.push_back(std::move(*outcome.invoice));
  }
  return made;
}

// Goes through the month's list to find the gaps, then bills each one by its exact days. The
// month's own drafts are not issued here, and the days they cover are not among the gaps.
MonthIssue issue_uncovered_days(TenantRegister& shared, int month, int year, const CalendarDate& issue_date) {
  MonthIssue issue;
  MonthInvoices list;
  issue.result = read_month_invoices(shared, month, year, issue_date, list);
  if (!issue.result.done()) return issue;
  if (list.uncovered.empty()) {
    issue.refusal = "Aucun jour non facturé jusqu'à la fin de " + list.title() + ".";
    return issue;
  }
  // Reads the company's refusal directly: issue_refusal would give nothing when the list has no
  // draft, yet these days lead to new invoices too.
  if (list.company_refusal) {
    issue.refusal = *list.company_refusal;
    return issue;
  }
  std::vector<TenantRow> tenants;
  std::vector<TenantDetails> details;
  CompanyFields fields;
  bool exists = false;
  // The list keeps names, codes and days but not the records needed to bill, so these are read
  // again. The chain stops at the first failure, with that answer left in `issue.result`.
  if (!(issue.result = shared.read_tenants(tenants)).done() ||
      !(issue.result = shared.read_every_details(details)).done() ||
      !(issue.result = shared.read_company(fields, exists)).done())
    return issue;
  const CompanyRecord company = company_for_invoices(fields, exists);
  std::vector<JournalRequest> requests;
  for (const UncoveredDays& left : list.uncovered)
    for (const TenantRow& row : tenants) {
      // Finds the tenant again by its code. That is enough because gaps are recorded only for
      // codes that a single tenant holds.
      if (account_key(row.record) != left.code) continue;
      const TenantDetails* billing = nullptr;
      for (const TenantDetails& one : details)
        if (one.accounting_code == left.code) billing = &one;
      for (const Invoice& invoice : invoices_for_days(row.record, company, left.days, issue_date, billing))
        requests.push_back(journal_request(invoice));
    }
  std::vector<JournalEntry> entries;
  issue.result = shared.issue_invoices(issue_date.year, requests, entries);
  if (!issue.result.done()) return issue;
  for (const JournalEntry& entry : entries) {
    Invoice invoice;
    std::string error;
    if (!invoice_from_journal(entry, invoice, error)) continue;
    // Only fresh drafts were requested, so there is no need to sort new numbers from old ones as
    // month_issued does.
    issue.numbered.push_back(entry.number);
    issue.invoices.push_back(std::move(invoice));
  }
  return issue;
}

CellInvoice cell_invoice(const CustomerDataCustomer& tenant, const CompanyFields& company,
                         bool company_exists, const std::vector<JournalEntry>& issued, int month,
                         int year, const CalendarDate& issue_date,
                         const std::vector<RevisionEntry>& revisions) {
  // The list of a register with this one tenant. No whole journal is passed, so the draft shows
  // the period without taking off days that other invoices cover.
  const MonthInvoices list =
      make_month_invoices({TenantRow{RowIdentity{}, tenant}}, company, company_exists, issued,
                          month, year, issue_date, {}, revisions);
  CellInvoice cell;
  cell.tenant_key = tenant_key(tenant);
  // Looked up by key rather than taken as the first: `issued` may hold other tenants' invoices,
  // which are listed here as having no tenant.
  const int at = list.index_of(cell.tenant_key);
  if (at < 0) {
    cell.period = "Période : " + period_starting(tenant, list);
    // With a single tenant and no whole journal, the first reason can only be this tenant's. An
    // empty list means that no period of its schedule starts this month.
    if (!list.left_out.empty())
      cell.amount = list.left_out.front().reason;
    else
      cell.amount = "Pas de facture en " + list.title();
    return cell;
  }
  const MonthInvoice& invoice = list.invoices[at];
  cell.invoiced = true;
  cell.period = "Période : " + invoice.period_text;
  cell.amount = "Montant dû TTC : " + format_amount(invoice.with_tax);
  if (invoice.issued) cell.amount += " (facture n° " + invoice.issued->number + ")";
  return cell;
}

CellInvoice read_cell_invoice(TenantRegister& shared, std::int64_t key, int month, int year,
                              const CalendarDate& issue_date) {
  CellInvoice cell;
  std::optional<TenantRow> row;
  RegisterResult read = shared.read_tenant(key, row);
  CompanyFields company;
  bool exists = false;
  std::vector<JournalEntry> issued;
  // Each read is skipped once one has failed or the tenant is gone, so `read` still holds the
  // first failure when it is tested below.
  if (read.done() && row) read = shared.read_company(company, exists);
  if (read.done() && row) read = shared.read_journal_period(year, month, issued);
  std::vector<RevisionEntry> revisions;
  if (read.done() && row) read = shared.read_revisions(revisions);
  // Tested before the missing row: a failed read may also leave `row` empty, and would otherwise
  // be told as a deleted tenant.
  if (!read.done()) {
    cell.amount = "Montant non calculé : le registre n'a pas pu être lu (" + read.reason + ")";
    return cell;
  }
  if (!row) {
    cell.amount = "Ce locataire n'est plus dans le registre";
    return cell;
  }
  return cell_invoice(row->record, company, exists, issued, month, year, issue_date, revisions);
}

// The year comes first and the month is padded to two digits, so that files sorted by name follow
// the calendar.
std::string month_pdf_name(int month, int year) {
  char name[64];
  std::snprintf(name, sizeof name, "Factures-%04d-%02d.pdf", year, month);
  return name;
}

std::string journal_csv_name(int year) {
  char name[64];
  std::snprintf(name, sizeof name, "Journal-%04d.csv", year);
  return name;
}

// The clock is read once for the three fields, so that they cannot fall on both sides of midnight.
// The GDateTime belongs to the caller of g_date_time_new_now_local and is released after its
// fields are copied.
CalendarDate local_today() {
  GDateTime* now = g_date_time_new_now_local();
  const CalendarDate today{g_date_time_get_year(now), g_date_time_get_month(now),
                           g_date_time_get_day_of_month(now)};
  g_date_time_unref(now);
  return today;
}
