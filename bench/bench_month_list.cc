// "Factures du mois"'s list of 2,000 monthly tenants over a journal of a
// year (24,000 entries), with the days each account's invoices cover
// worked out, against the same list made without them.
#include "invoices/invoice_text.h"
#include "invoices/month_invoices.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kTenants = 2000;

CompanyFields company() {
  return {{"company_name", "SCI des Tilleuls"}, {"address", "3 rue des Lilas"},
          {"postal_code", "69003"},             {"city", "Lyon"},
          {"siret", "73282932000074"},          {"vat_number", "FR44732829320"},
          {"rent_vat_rate", "20"},              {"account1_holder", "SCI des Tilleuls"},
          {"account1_bank", "Banque Une"},      {"account1_iban", "FR7630006000011234567890189"},
          {"account1_bic", "BNPAFRPP"}};
}

std::vector<TenantRow> tenants() {
  std::vector<TenantRow> rows;
  for (int i = 0; i < kTenants; ++i) {
    TenantRow row;
    row.identity.key = i + 1;
    CustomerDataCustomer& t = row.record;
    for (const auto& column : CustomerDataCustomer::columns) t.*column.member = std::string();
    t.AccountingCoding = "411" + std::to_string(10000 + i);
    t.CompanyName = "Locataire n° " + std::to_string(i);
    t.TenantAddress = "1 rue de la République";
    t.TenantPostalCode = "69002";
    t.RentPeriodicity = "Mensuelle";
    t.RentReview = "Janvier";
    t.AnnualRentPreTax = std::to_string(6000 + i * 7);
    t.ProvisionsForExpenses = "1200";
    t.RentBeginning = "01/01/20";
    t.IbanCode = "Code IBAN 1";
    rows.push_back(row);
  }
  return rows;
}

// A year issued, month by month; `before` leaves out the days, as the
// journal held them before it kept them, so that each is read from its page.
struct Year {
  std::vector<TenantRow> rows = tenants();
  std::vector<JournalEntry> journal;
  std::vector<JournalEntry> december;
  explicit Year(bool before) {
    int sequence = 0;
    for (int month = 1; month <= 12; ++month) {
      const MonthInvoices list =
          make_month_invoices(rows, company(), true, {}, month, 2027, CalendarDate{2027, month, 1});
      for (const MonthInvoice& invoice : list.invoices) {
        Invoice numbered = invoice.draft;
        numbered.number = format_invoice_number(2027, ++sequence);
        JournalEntry entry = journal_request(numbered);
        if (before) entry.first_day = entry.last_day = std::string();
        journal.push_back(entry);
        if (month == 12) december.push_back(entry);
      }
    }
  }
};

const Year& year(bool before) {
  static const Year now(false), earlier(true);
  return before ? earlier : now;
}

// Arg: 0 the list alone (the floor), 1 with the days covered, 2 the same
// on a journal written before the days were kept.
void BM_MonthList(benchmark::State& state) {
  const Year& y = year(state.range(0) == 2);
  const bool days = state.range(0) != 0;
  std::size_t listed = 0;
  for (auto _ : state) {
    const MonthInvoices list = make_month_invoices(y.rows, company(), true, y.december, 12, 2027,
                                                   CalendarDate{2027, 12, 1}, {}, {},
                                                   days ? &y.journal : nullptr);
    listed = list.invoices.size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["invoices"] = static_cast<double>(listed);
}

}  // namespace

BENCHMARK(BM_MonthList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
