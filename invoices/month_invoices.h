#pragma once

#include "invoices/invoice_rule.h"
#include "register/day_ledger.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>
#include <vector>

// One invoice of a month's list: the one issued for its tenant and period,
// as the journal keeps it, or else the draft that the tenant's record gives
// now. An issued invoice is never made again from the record.
struct MonthInvoice {
  std::string tenant_key;
  std::string tenant_name;
  std::int64_t row_key = 0;  // the tenant's row; 0 when no tenant has its key now
  std::optional<JournalEntry> issued;
  Invoice draft;  // when not issued
  // Said beside an issued invoice whose tenant the register no longer has.
  std::string note;
  // Issued, and its collection asked of the bank and not returned.
  bool collection_asked = false;

  std::string period_text;
  Cents pre_tax = 0;
  Cents vat = 0;
  Cents with_tax = 0;

  bool is_issued() const { return issued.has_value(); }
  // Its number, or "à émettre".
  std::string number_text() const;
  // The same, and "prélèvement demandé" when it is.
  std::string listed_number() const;
  // The page: the draft, or the issued invoice read back from the journal.
  bool page(Invoice& invoice, std::string& error) const;
};

// A tenant of the register with no invoice this month, and why.
struct LeftOutTenant {
  std::string tenant_name;
  InvoiceOutcomeKind kind = InvoiceOutcomeKind::refused;  // outside_lease or refused
  std::string reason;
};

// Days of an account's lease that no invoice covers.
struct UncoveredDays {
  std::string tenant_name;
  std::string code;
  DayRange days;
};

// The invoices of the periods that start in one month, with what the
// window lists, totals and leaves out.
struct MonthInvoices {
  int month = 0;
  int year = 0;
  CalendarDate issue_date;  // of the drafts
  std::vector<MonthInvoice> invoices;  // the register's order, then invoices of tenants gone
  std::vector<LeftOutTenant> left_out;
  // The credit notes on the month's invoices, by number.
  std::vector<JournalEntry> credit_notes;
  // Given the whole journal: the days of each lease, from the first one its
  // invoices cover to the end of the month, that neither an invoice nor
  // the month's drafts cover.
  std::vector<UncoveredDays> uncovered;
  int not_billed = 0;  // tenants whose periods do not start this month
  Cents pre_tax = 0;
  Cents vat = 0;
  Cents with_tax = 0;
  int issued = 0;
  // Why the company's record allows no invoice to be issued, or nothing.
  std::optional<std::string> company_refusal;

  int to_issue() const { return static_cast<int>(invoices.size()) - issued; }
  // Why the month cannot be issued as it stands, or nothing. Invoices
  // issued before are reprinted whatever the company record says now.
  std::optional<std::string> issue_refusal() const;
  // The place of the invoice of `tenant_key`, or -1.
  int index_of(const std::string& tenant_key) const;
  // "Avril 2027".
  std::string title() const;
  // "3 factures : 11 250,00 € HT, 2 250,00 € de TVA, 13 500,00 € TTC (1 émise, 2 à émettre)".
  std::string totals_text() const;
};

// The month's list from what the register holds: its tenants (whole
// records, in the register's order), its company record and the invoices
// already issued for the month's periods. Given the whole journal, a draft
// leaves out the days its account's invoices already cover.
MonthInvoices make_month_invoices(const std::vector<TenantRow>& tenants,
                                  const CompanyFields& company, bool company_exists,
                                  const std::vector<JournalEntry>& issued, int month, int year,
                                  const CalendarDate& issue_date,
                                  const std::vector<TenantDetails>& details = {},
                                  const std::vector<RevisionEntry>& revisions = {},
                                  const std::vector<JournalEntry>* account_journal = nullptr);

// The company as invoices use it: the record saved, or, when none was ever
// saved, an empty one at the default rate, so that drafts can be previewed.
CompanyRecord company_for_invoices(const CompanyFields& company, bool company_exists);

// The same, read from the register in three reads.
RegisterResult read_month_invoices(TenantRegister& shared, int month, int year,
                                   const CalendarDate& issue_date, MonthInvoices& result);

// The month issued: read afresh, refused as a whole when its company cannot
// be printed on an invoice (a tenant's own lack is left out), else issued in one
// transaction of the register, which gives the new invoices the next
// numbers of the issue date's year and hands the issued ones back as they
// were.
struct MonthIssue {
  RegisterResult result;               // the register's answer
  std::optional<std::string> refusal;  // nothing was issued, and why
  std::vector<Invoice> invoices;       // numbered, in the list's order
  std::vector<std::string> numbered;   // the numbers given now
  bool done() const { return result.done() && !refusal; }
};
MonthIssue issue_month_invoices(TenantRegister& shared, int month, int year,
                                const CalendarDate& issue_date);

// The invoices that bill exactly `days` of the tenant's lease, pro rata:
// one for each period of its schedule now that they fall in.
std::vector<Invoice> invoices_for_days(const CustomerDataCustomer& tenant, const CompanyRecord& company,
                                       const DayRange& days, const CalendarDate& issue_date,
                                       const TenantDetails* details = nullptr);
// The days the month's list finds no invoice covering, each invoiced
// exactly, in one transaction of the register; refused when there are none
// or the company allows no invoice.
MonthIssue issue_uncovered_days(TenantRegister& shared, int month, int year, const CalendarDate& issue_date);
// The same in its three steps, so that the first and the last, which need
// no register, can run off the main loop around the one transaction:
// - why the month read cannot be issued, or nothing;
std::optional<std::string> month_issue_refusal(const MonthInvoices& list);
// - what the register is asked to issue, one request per invoice listed;
std::vector<JournalRequest> month_requests(const MonthInvoices& list);
// - after `issue_invoices` answered `entries` to `requested` requests, the
//   invoices and the numbers given now, into `issue`.
void month_issued(const MonthInvoices& list, std::size_t requested, const std::vector<JournalEntry>& entries,
                  MonthIssue& issue);

// What a cell of the overview adds to its preview: the period, and the
// amount due with tax, or why there is no invoice.
struct CellInvoice {
  bool invoiced = false;
  std::string tenant_key;
  std::string period;  // "Période : du 01/04/2027 au 30/06/2027"
  std::string amount;  // "Montant dû TTC : 4 860,00 €", or the reason
};
CellInvoice cell_invoice(const CustomerDataCustomer& tenant, const CompanyFields& company,
                         bool company_exists, const std::vector<JournalEntry>& issued, int month,
                         int year, const CalendarDate& issue_date,
                         const std::vector<RevisionEntry>& revisions = {});
// The same for the tenant of row `key`, read afresh; a tenant gone or a
// register that cannot be read is said in `amount`.
CellInvoice read_cell_invoice(TenantRegister& shared, std::int64_t key, int month, int year,
                              const CalendarDate& issue_date);

// "Factures-2027-04.pdf".
std::string month_pdf_name(int month, int year);
// "Journal-2027.csv".
std::string journal_csv_name(int year);
// The local calendar day.
CalendarDate local_today();
