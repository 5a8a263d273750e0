// The month's invoices of 2,000 tenants issued and written as one PDF,
// against a floor that draws the same texts on the same kind of surface
// with cairo alone (its own text API: no layout, no wrapping, no shaping).
#include "invoices/invoice_page_model.h"
#include "invoices/invoice_pdf.h"
#include "invoices/invoice_rule.h"
#include "invoices/invoice_text.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTenants = 2000;
const CalendarDate kIssued{2027, 3, 25};

CompanyRecord company() {
  CompanyRecord c = CompanyRecord::new_record();
  c.company_name = "SCI des Tilleuls";
  c.legal_form_and_capital = "Société civile immobilière";
  c.share_capital = "1 000";
  c.rcs_city = "Lyon";
  c.address = "3 rue des Lilas";
  c.postal_code = "69003";
  c.city = "Lyon";
  c.siret = "73282932000074";
  c.vat_number = "FR44732829320";
  c.account1_holder = "SCI des Tilleuls";
  c.account1_bank = "Banque Une";
  c.account1_iban = "FR7630006000011234567890189";
  c.account1_bic = "BNPAFRPP";
  return c;
}

// Tenants all invoiced in April: monthly, quarterly from April or January,
// half-yearly from April or October.
std::vector<CustomerDataCustomer> tenants() {
  static const char* const periodicities[] = {"Mensuelle", "Trimestrielle", "Trimestrielle", "Semestrielle",
                                              "Semestrielle"};
  static const char* const reviews[] = {"JANUARY", "APRIL", "JANUARY", "APRIL", "OCTOBER"};
  std::vector<CustomerDataCustomer> list;
  for (int i = 0; i < kTenants; ++i) {
    CustomerDataCustomer t;
    t.AccountingCoding = "411" + std::to_string(10000 + i);
    t.CompanyName = "Locataire n° " + std::to_string(i) + " Épicerie fine";
    t.ResponsibleName = "M. Martin";
    t.TenantAddress = std::to_string(i % 300 + 1) + " rue de la République";
    t.TenantPostalCode = "69002";
    t.RentedPropertyAddress = "Local " + std::to_string(i) + ", 12 quai Saint-Antoine, Lyon";
    t.RentPeriodicity = std::string(periodicities[i % 5]);
    t.RentReview = std::string(reviews[i % 5]);
    t.AnnualRentPreTax = std::to_string(6000 + i * 7) + ",50";
    t.ProvisionsForExpenses = "1200.0";
    t.RentBeginning = "01/01/20";
    t.IbanCode = "Code IBAN 1";
    list.push_back(t);
  }
  return list;
}

struct Folder {
  Folder() {
    char* made = g_dir_make_tmp("velmora-bench-invoices-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

std::vector<Invoice> issue(const std::vector<CustomerDataCustomer>& list, const CompanyRecord& c,
                           std::vector<JournalEntry>* journal) {
  std::vector<Invoice> invoices;
  invoices.reserve(list.size());
  int sequence = 0;
  for (const CustomerDataCustomer& t : list) {
    InvoiceOutcome out = make_invoice(t, c, 4, 2027, kIssued);
    if (out.kind != InvoiceOutcomeKind::invoiced) continue;
    out.invoice->number = format_invoice_number(2027, ++sequence);
    if (journal) journal->push_back(journal_request(*out.invoice));
    invoices.push_back(std::move(*out.invoice));
  }
  return invoices;
}

void BM_InvoicesPdf(benchmark::State& state) {
  const auto list = tenants();
  const CompanyRecord c = company();
  Folder folder;
  std::size_t pages = 0;
  for (auto _ : state) {
    std::vector<JournalEntry> journal;
    const std::vector<Invoice> invoices = issue(list, c, &journal);
    std::string error;
    if (!write_invoices_pdf(folder.path + "/Factures-2027-04.pdf", invoices, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    pages = invoices.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

cairo_status_t to_file(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}

// The same texts, each on one line at its column and size, through cairo's
// toy text API onto the same PDF surface, renamed at the end as ours is.
void BM_CairoFloorPdf(benchmark::State& state) {
  const auto list = tenants();
  const CompanyRecord c = company();
  const std::vector<Invoice> invoices = issue(list, c, nullptr);
  Folder folder;
  for (auto _ : state) {
    const std::string temporary = folder.path + "/.floor.pdf.tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(to_file, file, invoice_page::kWidth, invoice_page::kHeight);
    cairo_t* cr = cairo_create(surface);
    for (const Invoice& invoice : invoices) {
      const invoice_page::Model model = invoice_page::page_model(invoice);
      double y = invoice_page::kMargin;
      for (const auto& block : model.blocks) {
        y += block.space_before;
        double tallest = 0;
        for (const auto& cell : block.cells) {
          double cy = 0;
          for (const auto& run : cell.runs) {
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                   run.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, run.size);
            cy += run.size * 1.2;
            cairo_move_to(cr, invoice_page::kMargin + cell.x, y + cy);
            cairo_show_text(cr, run.text.c_str());
          }
          tallest = std::max(tallest, cy);
        }
        y += tallest;
      }
      if (model.draft) {
        cairo_move_to(cr, 100, 600);
        cairo_show_text(cr, "PROJET");
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) state.SkipWithError("cairo");
    cairo_surface_destroy(surface);
    fsync(fileno(file));
    std::fclose(file);
    g_rename(temporary.c_str(), (folder.path + "/floor.pdf").c_str());
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(invoices.size()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CairoFloorPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InvoicesPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
      const auto rate = run.counters.find("pages_per_s");
      if (rate != run.counters.end()) rates[run.run_name.function_name] = rate->second.value;
    }
  }
  void print() const {
    const auto ours = times.find("BM_InvoicesPdf"), floor = times.find("BM_CairoFloorPdf");
    if (ours == times.end() || floor == times.end()) return;
    std::printf("\n2,000 invoices issued and written as PDF / cairo floor: %.2f  [<= 1.5]\n",
                ours->second / floor->second);
    std::printf("pages per second: %.0f (floor %.0f)\n", rates.at("BM_InvoicesPdf"), rates.at("BM_CairoFloorPdf"));
  }

 private:
  std::map<std::string, double> times, rates;
};

}  // namespace

int main(int argc, char** argv) {
  // The two are run in turns: on a shared machine a load that comes and
  // goes then weighs on both alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}
