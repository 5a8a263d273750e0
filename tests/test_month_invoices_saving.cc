// "Factures du mois" saving a month of 2,000 invoices: the pages are drawn
// off the main loop, which keeps answering; "Annuler" leaves no file and the
// invoices issued stay as they were; a save let to finish gives the PDF
// that drawing on the main loop gave.
#include "billing/billing_type.h"
#include "invoices/invoice_pdf.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/month_invoices_probe.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace {

const CalendarDate kToday{2027, 3, 25};
constexpr int kTenants = 2000;

std::string normalised(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

std::string pdf_text(const std::string& path) {
  return normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
}

// The page `page` of `pdf` as pixels.
std::string page_pixels(const std::string& pdf, int page) {
  return command_output(std::string(PDFTOPPM) + " -r 40 -gray -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " '" + pdf + "'");
}

class MonthInvoicesSavingTest : public testing::Test {
 protected:
  MonthInvoicesSavingTest() : cwd(dir.path()) {}

  void SetUp() override {
    GlibCapture quiet;
    SqliteRegister seed{std::string("default_customer.db")};
    ASSERT_EQ(seed.create(), 0);
    ASSERT_TRUE(seed.write_company({}, sample_company().to_fields()).done());
    CustomerDataCustomer tenant = sample_tenant();
    tenant.RentPeriodicity = "Mensuelle";
    tenant.RentReview = billing_labels::months_fr[3];
    ASSERT_TRUE(seed.add_tenant(tenant).done());
    // Doubled eleven times, cut at 2,000: every one invoiced each month.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 11; ++i) sql += "INSERT INTO Customer SELECT * FROM Customer;";
    sql += "DELETE FROM Customer WHERE rowid > " + std::to_string(kTenants) +
           ";UPDATE Customer SET CompanyName = 'Locataire ' || (10000 + rowid), AccountingCoding = '411' || "
           "(10000 + rowid);COMMIT;";
    ASSERT_TRUE(exec_sql("default_customer.db", sql));
    window = std::make_unique<BillingManagement>();
    window->show_all();
    probe = std::make_unique<BillingManagementProbe>(*window);
    invoices().today = [] { return kToday; };
    invoices().show_month(4, 2027);
    drain_events();
    ASSERT_EQ(invoices().month_shown().invoices.size(), static_cast<std::size_t>(kTenants));
  }

  MonthInvoicesWindow& invoices() { return probe->month_invoices(); }

  int journal_rows(const std::string& db = "default_customer.db") {
    const Rows rows = query(db, "SELECT count(*) FROM Invoice");
    return rows.empty() ? 0 : std::stoi(rows[0][0]);
  }

  // The month's PDF as the window wrote it before its pages were drawn off
  // the main loop: the invoices issued, then write_invoices_pdf.
  std::string drawn_in_one_go(const std::string& path) {
    GlibCapture quiet;
    SqliteRegister reader{std::string("default_customer.db")};
    const MonthIssue issue = issue_month_invoices(reader, 4, 2027, kToday);
    std::string error;
    EXPECT_TRUE(issue.numbered.empty());
    EXPECT_TRUE(write_invoices_pdf(path, issue.invoices, error)) << error;
    return path;
  }

  TempDir dir;
  WorkingDirectory cwd;
  std::unique_ptr<SqliteRegister> other;  // outlives the window that may hold it
  std::unique_ptr<BillingManagement> window;
  std::unique_ptr<BillingManagementProbe> probe;
};

}  // namespace

// Let to finish: the window answered every 10 ms throughout, issuing
// included, and the file is the one drawn on the main loop, text and pages.
TEST_F(MonthInvoicesSavingTest, TheMainLoopAnswersThroughoutAndThePdfIsTheSame) {
  MonthInvoicesWindow& w = invoices();
  const std::string path = dir.file("Factures-2027-04.pdf");
  MainLoopProbe answers;
  bool started = false;
  Glib::signal_idle().connect_once([&] { started = w.save_pdf(path); });
  GlibCapture capture;
  ASSERT_TRUE(wait_until([&] { return started && !w.saving(); }, 120000));
  const gint64 longest_ms = answers.longest_ms();
  // Under the sanitizers every allocation unwinds its whole stack: the
  // pauses measured there say nothing of the program's.
#ifndef VELMORA_SANITIZED
  EXPECT_LT(longest_ms, 100);
#endif
  RecordProperty("longest_pause_ms", static_cast<int>(longest_ms));
  EXPECT_EQ(capture.take_out(), "PDF enregistré : " + path + " (Avril 2027, 2000 factures, 2000 numérotées)\n");
  EXPECT_EQ(w.label_notice.get_text(), "2000 factures enregistrées dans « " + path +
                                           " » (2000 numérotées maintenant : 2027-0001 à 2027-2000).");

  const std::string before = drawn_in_one_go(dir.file("avant.pdf"));
  const std::string text = pdf_text(path);
  EXPECT_EQ(text, pdf_text(before));
  EXPECT_NE(text.find("Facture n° 2027-2000"), std::string::npos);
  for (int page : {1, kTenants}) {
    SCOPED_TRACE(page);
    const std::string pixels = page_pixels(path, page);
    EXPECT_GT(pixels.size(), 1000u);
    EXPECT_EQ(pixels, page_pixels(before, page));
  }
}

// "Annuler" while the pages are drawn, or the files written: nothing is
// left where the save was going, the invoices issued stay issued, and the
// next save reprints them under the same numbers.
TEST_F(MonthInvoicesSavingTest, AnnulerWhileDrawnLeavesNoFileAndTheInvoicesReprintIdentically) {
  MonthInvoicesWindow& w = invoices();
  w.buyer_of = [](const Invoice& invoice) {
    EInvoiceBuyer buyer = buyer_from_invoice(invoice);
    buyer.siren = "552100554";
    buyer.town = "Lyon";
    return buyer;
  };
  const std::string folder = dir.file("sorties");
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  const struct {
    const char* save;
    std::function<bool()> start;
    const char* told;
  } saves[] = {
      {"PDF", [&] { return w.save_pdf(folder + "/Factures-2027-04.pdf"); },
       "PDF annulé : " /* then the path */},
      {"électroniques", [&] { return w.save_einvoices(folder); }, "Factures électroniques annulées : "},
  };
  // At once, before the month is issued: nothing issued, nothing written.
  {
    GlibCapture capture;
    ASSERT_TRUE(w.save_pdf(folder + "/Factures-2027-04.pdf"));
    w.job_row.button_cancel.clicked();
    ASSERT_TRUE(wait_for_save(w));
    EXPECT_EQ(files_in(folder), std::set<std::string>{});
    EXPECT_EQ(journal_rows(), 0);
    EXPECT_EQ(w.label_notice.get_text(), "Enregistrement du PDF annulé : aucune facture émise, aucun fichier écrit.");
  }
  for (const auto& save : saves) {
    SCOPED_TRACE(save.save);
    GlibCapture capture;
    ASSERT_TRUE(save.start());
    EXPECT_TRUE(w.saving());
    EXPECT_TRUE(w.job_row.progress_bar.is_visible());
    EXPECT_FALSE(w.button_save_pdf.get_sensitive());
    // Some pages done, far from all.
    ASSERT_TRUE(wait_until([&] { return w.job_row.progress_bar.get_fraction() > 0; }, 60000));
    EXPECT_LT(w.job_row.progress_bar.get_fraction(), 0.5);
    w.job_row.button_cancel.clicked();
    ASSERT_TRUE(wait_for_save(w));
    EXPECT_EQ(files_in(folder), std::set<std::string>{});
    EXPECT_EQ(capture.take_out().rfind(save.told, 0), 0u);
    EXPECT_FALSE(w.job_row.progress_bar.is_visible());
    EXPECT_TRUE(w.button_save_pdf.get_sensitive());
    EXPECT_EQ(journal_rows(), kTenants);
  }

  // Saved again: no number given, the same pages as the issued invoices
  // give.
  const std::string path = folder + "/Factures-2027-04.pdf";
  ASSERT_TRUE(w.save_pdf(path));
  ASSERT_TRUE(wait_for_save(w, 120000));
  EXPECT_EQ(journal_rows(), kTenants);
  EXPECT_EQ(w.label_notice.get_text(), "2000 factures enregistrées dans « " + path +
                                           " » (aucune nouvelle, toutes réimprimées à l'identique).");
  EXPECT_EQ(pdf_text(path), pdf_text(drawn_in_one_go(dir.file("avant.pdf"))));
}

// The window closed by the program while a save runs: the save stops and
// leaves nothing.
TEST_F(MonthInvoicesSavingTest, AWindowDestroyedWhileSavingLeavesNoFile) {
  const std::string path = dir.file("Factures-2027-04.pdf");
  ASSERT_TRUE(invoices().save_pdf(path));
  ASSERT_TRUE(wait_until([&] { return invoices().job_row.progress_bar.get_fraction() > 0; }, 60000));
  probe.reset();
  window.reset();
  drain_events();
  std::set<std::string> left = files_in(dir.path());
  EXPECT_EQ(left.count("Factures-2027-04.pdf"), 0u);
  for (const std::string& name : left) EXPECT_NE(name.rfind(".Factures", 0), 0u) << name;
}

// Another register handed to the window before the month read is issued:
// neither register is issued, nothing is written.
TEST_F(MonthInvoicesSavingTest, AnotherRegisterOpenedBeforeTheIssueIssuesNothing) {
  {
    GlibCapture quiet;
    other = std::make_unique<SqliteRegister>(std::string("autre.db"));
    ASSERT_EQ(other->create(), 0);
  }
  const std::string path = dir.file("Factures-2027-04.pdf");
  ASSERT_TRUE(invoices().save_pdf(path));
  invoices().set_register(*other);
  ASSERT_TRUE(wait_for_save(invoices()));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(journal_rows(), 0);
  EXPECT_EQ(journal_rows("autre.db"), 0);
}
