#include "invoices/month_invoices.h"

#include "billing/billable_months.h"
#include "billing/billing_type.h"
#include "invoices/company_checks.h"
#include "invoices/invoice_text.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace {

std::string quoted(const std::string& text) { return "« " + text + " »"; }

std::string tenant_name_of(const CustomerDataCustomer& tenant) {
  const std::string name = displayable(tenant.CompanyName);
  return name.find_first_not_of(" \t\u00a0") == std::string::npos ? "(locataire sans nom)" : name;
}

// The period a cell's month starts, told even when it has no invoice.
std::string period_starting(const CustomerDataCustomer& tenant, const MonthInvoices& list) {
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

std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n > 1 ? many : one);
}

}  // namespace

std::string MonthInvoice::number_text() const { return issued ? issued->number : "à émettre"; }

bool MonthInvoice::page(Invoice& invoice, std::string& error) const {
  if (!issued) {
    invoice = draft;
    return true;
  }
  return invoice_from_journal(*issued, invoice, error);
}

std::optional<std::string> MonthInvoices::issue_refusal() const {
  if (to_issue() == 0) return std::nullopt;
  return company_refusal;
}

int MonthInvoices::index_of(const std::string& tenant_key) const {
  for (std::size_t i = 0; i < invoices.size(); ++i)
    if (invoices[i].tenant_key == tenant_key) return static_cast<int>(i);
  return -1;
}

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

MonthInvoices make_month_invoices(const std::vector<TenantRow>& tenants,
                                  const CompanyFields& company, bool company_exists,
                                  const std::vector<JournalEntry>& issued, int month, int year,
                                  const CalendarDate& issue_date,
                                  const std::vector<TenantDetails>& details) {
  std::unordered_map<std::string, const TenantDetails*> details_by_code;
  for (const TenantDetails& one : details) details_by_code.emplace(one.accounting_code, &one);
  MonthInvoices list;
  list.month = month;
  list.year = year;
  list.issue_date = issue_date;
  const CompanyRecord record = company_for_invoices(company, company_exists);
  if (!company_exists)
    list.company_refusal =
        "Aucune facture ne peut être émise : la société n'est pas renseignée. Saisissez-la dans "
        "Société > Modification donnée.";
  else
    list.company_refusal = invoicing_refusal(record);

  std::vector<const JournalEntry*> of_period;
  for (const JournalEntry& entry : issued)
    if (entry.period_year == year && entry.period_month == month) of_period.push_back(&entry);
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
    if (const JournalEntry* found = shared ? nullptr : issued_for(tenant)) {
      matched.insert(found->number);
      invoice.issued = *found;
      add(std::move(invoice));
      continue;
    }
    const TenantDetails* billing = nullptr;
    if (tenant.AccountingCoding)
      if (auto found = details_by_code.find(*tenant.AccountingCoding); found != details_by_code.end())
        billing = found->second;
    InvoiceOutcome outcome = make_invoice(tenant, record, month, year, issue_date, billing);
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
    if (matched.count(entry->number)) continue;
    MonthInvoice invoice;
    invoice.tenant_key = entry->tenant_key;
    invoice.tenant_name = entry->company_name.empty() ? "(locataire sans nom)" : entry->company_name;
    invoice.issued = *entry;
    invoice.note = "émise pour un locataire que le registre n'a plus sous ce Code Comptable "
                   "(modifié ou supprimé depuis) : réimprimée telle quelle";
    add(std::move(invoice));
  }
  return list;
}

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
  std::vector<TenantDetails> details;
  read = shared.read_every_details(details);
  if (!read.done()) return read;
  result = make_month_invoices(tenants, company, exists, issued, month, year, issue_date, details);
  return RegisterResult{};
}

std::optional<std::string> month_issue_refusal(const MonthInvoices& list) {
  if (list.invoices.empty()) return "Aucune facture pour " + list.title() + " : aucun locataire n'y est facturé.";
  return list.issue_refusal();
}

std::vector<JournalRequest> month_requests(const MonthInvoices& list) {
  std::vector<JournalRequest> requests;
  requests.reserve(list.invoices.size());
  for (const MonthInvoice& invoice : list.invoices)
    requests.push_back(invoice.issued ? *invoice.issued : journal_request(invoice.draft));
  return requests;
}

void month_issued(const MonthInvoices& list, std::size_t requested, const std::vector<JournalEntry>& entries,
                  MonthIssue& issue) {
  if (entries.size() != requested) {
    issue.result = RegisterResult::with(RegisterOutcome::failed,
                                        "le registre n'a pas rendu une facture par demande");
    return;
  }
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

MonthIssue issue_month_invoices(TenantRegister& shared, int month, int year,
                                const CalendarDate& issue_date) {
  MonthIssue issue;
  MonthInvoices list;
  issue.result = read_month_invoices(shared, month, year, issue_date, list);
  if (!issue.result.done()) return issue;
  if ((issue.refusal = month_issue_refusal(list))) return issue;
  const std::vector<JournalRequest> requests = month_requests(list);
  std::vector<JournalEntry> entries;
  issue.result = shared.issue_invoices(issue_date.year, requests, entries);
  if (!issue.result.done()) return issue;
  month_issued(list, requests.size(), entries, issue);
  return issue;
}

CellInvoice cell_invoice(const CustomerDataCustomer& tenant, const CompanyFields& company,
                         bool company_exists, const std::vector<JournalEntry>& issued, int month,
                         int year, const CalendarDate& issue_date) {
  const MonthInvoices list =
      make_month_invoices({TenantRow{RowIdentity{}, tenant}}, company, company_exists, issued,
                          month, year, issue_date);
  CellInvoice cell;
  cell.tenant_key = tenant_key(tenant);
  const int at = list.index_of(cell.tenant_key);
  if (at < 0) {
    cell.period = "Période : " + period_starting(tenant, list);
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
  if (read.done() && row) read = shared.read_company(company, exists);
  if (read.done() && row) read = shared.read_journal_period(year, month, issued);
  if (!read.done()) {
    cell.amount = "Montant non calculé : le registre n'a pas pu être lu (" + read.reason + ")";
    return cell;
  }
  if (!row) {
    cell.amount = "Ce locataire n'est plus dans le registre";
    return cell;
  }
  return cell_invoice(row->record, company, exists, issued, month, year, issue_date);
}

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

CalendarDate local_today() {
  GDateTime* now = g_date_time_new_now_local();
  const CalendarDate today{g_date_time_get_year(now), g_date_time_get_month(now),
                           g_date_time_get_day_of_month(now)};
  g_date_time_unref(now);
  return today;
}
