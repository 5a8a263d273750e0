// "Enregistrer en PDF…" at 2,000 tenants, the month already issued once:
// the longest main-loop pause while the month is issued again and its PDF
// written, against the same work done on the main loop (issued, listed
// again, drawn and written in one go, as the window did before), in the
// same run. A 10 ms timeout is the probe.
#include "bench_support.h"

#include "invoices/invoice_pdf.h"
#include "invoices/month_invoices.h"
#include "payments/reminder_letter.h"
#include "payments/reminder_list.h"
#include "register/sqlite_register.h"
#include "support/gui_helpers.h"
#include "support/month_invoices_probe.h"

#include <benchmark/benchmark.h>
#include <glibmm/main.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

const CalendarDate kToday{2027, 4, 2};

struct Quiet {
  Quiet() { g_set_print_handler([](const char*) {}); }
  ~Quiet() { g_set_print_handler(nullptr); }
};

// Every tenant invoiced in April, and a company.
void make_invoiceable() {
  sqlite3* db = nullptr;
  sqlite3_open("default_customer.db", &db);
  sqlite3_exec(db,
               "UPDATE Customer SET RentPeriodicity = 'MONTHLY', AccountingCoding = '411' || rowid, "
               "ProvisionsForExpenses = '1200', RentBeginning = '01/01/20', IbanCode = 'Code IBAN 1', "
               "ResponsibleName = 'M. Martin', TenantAddress = rowid || ' rue de la République', "
               "TenantPostalCode = '69002', RentedPropertyAddress = 'Local ' || rowid || ', 12 quai Saint-Antoine'",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  SqliteRegister shared{std::string("default_customer.db")};
  const CompanyFields company = {
      {"company_name", "SCI des Tilleuls"}, {"address", "3 rue des Lilas"},
      {"postal_code", "69003"},             {"city", "Lyon"},
      {"siret", "73282932000074"},          {"vat_number", "FR44732829320"},
      {"rent_vat_rate", "20"},              {"account1_holder", "SCI des Tilleuls"},
      {"account1_bank", "Banque Une"},      {"account1_iban", "FR7630006000011234567890189"},
      {"account1_bic", "BNPAFRPP"},         {"legal_form_and_capital", "Société civile immobilière"},
      {"share_capital", "1 000"},           {"rcs_city", "Lyon"}};
  shared.write_company({}, company);
}

class Probe {
 public:
  Probe() {
    last = g_get_monotonic_time();
    source = g_timeout_add(10, [](gpointer self) -> gboolean {
      auto* probe = static_cast<Probe*>(self);
      const gint64 now = g_get_monotonic_time();
      probe->longest = std::max(probe->longest, now - probe->last);
      probe->last = now;
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~Probe() { g_source_remove(source); }
  double longest_ms() const { return static_cast<double>(std::max(longest, g_get_monotonic_time() - last)) / 1000; }

 private:
  guint source = 0;
  gint64 last = 0, longest = 0;
};

// Arg 0: on the main loop, as before; 1: the window's save.
void BM_MonthPdfPause(benchmark::State& state) {
  const bool off_the_loop = state.range(0) != 0;
  BenchRegister reg(2000);
  Quiet quiet;
  make_invoiceable();
  BillingManagement window;
  BillingManagementProbe probe(window);
  MonthInvoicesWindow& w = probe.month_invoices();
  w.today = [] { return kToday; };
  w.show_month(4, 2027);
  draw_frame(w);
  const std::string path = reg.directory() + "/Factures-2027-04.pdf";
  // Issued once: each round issues the same month again and writes it.
  if (!w.save_pdf(path) || !wait_for_save(w) || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    state.SkipWithError("the month was not issued");
    return;
  }
  double worst = 0;
  for (auto _ : state) {
    Probe answers;
    bool started = false;
    const gint64 start = g_get_monotonic_time();
    Glib::signal_idle().connect_once([&] {
      started = true;
      if (off_the_loop) {
        w.save_pdf(path);
        return;
      }
      const MonthIssue issue = issue_month_invoices(probe.tenant_register(), 4, 2027, kToday);
      w.show_month(4, 2027);
      std::string error;
      write_invoices_pdf(path, issue.invoices, error);
    });
    wait_until([&] { return started && !w.saving(); }, 120000);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    worst = std::max(worst, answers.longest_ms());
  }
  state.counters["worst_pause_ms"] = worst;
  state.counters["invoices"] = static_cast<double>(w.month_shown().invoices.size());
}

// "Lettres de relance…" for 2,000 tenants, one invoice each past due, and
// their sending noted. Arg 0: letters made, written and noted on the main
// loop; 1: the window's save.
void BM_ReminderLettersPause(benchmark::State& state) {
  const bool off_the_loop = state.range(0) != 0;
  BenchRegister reg(2000);
  Quiet quiet;
  make_invoiceable();
  BillingManagement window;
  BillingManagementProbe probe(window);
  issue_month_invoices(probe.tenant_register(), 1, 2027, CalendarDate{2027, 1, 4});
  RemindersWindow& w = probe.reminders();
  w.today = [] { return CalendarDate{2027, 6, 15}; };
  const std::string path = reg.directory() + "/Relances.pdf";
  double worst = 0;
  std::size_t letters_made = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open("default_customer.db", &db);
    sqlite3_exec(db, "DELETE FROM Reminder", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    w.show_reminders();
    std::vector<std::string> numbers;
    for (const ReminderLine& line : w.lines_shown()) numbers.push_back(line.invoice_number);
    for (const std::string& number : numbers) w.set_chosen(number, true);
    draw_frame(w);
    // The list read again once the register tells of the deletion: before
    // the probe starts.
    run_main_loop_for(300);
    Probe answers;
    bool started = false, done = false;
    const gint64 start = g_get_monotonic_time();
    Glib::signal_idle().connect_once([&] {
      started = true;
      if (off_the_loop) {
        w.write_letters(path);
        return;
      }
      std::vector<ReminderLine> chosen;
      for (const ReminderLine& line : w.lines_shown())
        if (std::find(numbers.begin(), numbers.end(), line.invoice_number) != numbers.end()) chosen.push_back(line);
      std::vector<ReminderLetter> letters;
      std::string error;
      make_reminder_letters(probe.tenant_register(), chosen, w.today(), letters);
      write_reminder_letters_pdf(path, letters, error);
      record_reminders_sent(probe.tenant_register(), letters, w.today());
      w.reload();
      done = true;
    });
    wait_until([&] { return started && !w.writing() && (off_the_loop || done); }, 120000);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    worst = std::max(worst, answers.longest_ms());
    letters_made = numbers.size();
  }
  state.counters["worst_pause_ms"] = worst;
  state.counters["letters"] = static_cast<double>(letters_made);
}

}  // namespace

BENCHMARK(BM_ReminderLettersPause)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MonthPdfPause)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
