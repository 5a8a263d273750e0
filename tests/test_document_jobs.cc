// Every document a window writes off the main loop, on 2,000 tenants: let
// to finish, it is the document the window wrote before (read back), and
// what the register notes after it is noted; "Annuler" leaves no file and
// notes nothing; the window answers while the letters are drawn.
#include "accounting/accountant_export.h"
#include "indexation/lease_clause.h"
#include "indexation/revision_letter.h"
#include "invoices/journal_csv.h"
#include "invoices/month_invoices.h"
#include "payments/reminder_letter.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "windows/accountant_export_window.h"
#include "windows/month_invoices_window.h"
#include "windows/receipt_window.h"
#include "windows/reminders_window.h"
#include "windows/rent_revisions_window.h"

#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace {

const CalendarDate kToday{2027, 6, 15};
// The main loop's pauses are measured at 2,000 tenants. The saves' table
// checks what each save leaves, the same at any size: under the sanitizers,
// which make its 2,000-page documents take minutes, it runs at 200.
constexpr int kTenantsAtScale = 2000;
#ifdef VELMORA_SANITIZED
constexpr int kTableTenants = 200;
#else
constexpr int kTableTenants = kTenantsAtScale;
#endif

std::string normalised(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

std::string pdf_text(const std::string& path) {
  return normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class DocumentJobsTest : public testing::Test {
 protected:
  DocumentJobsTest() : cwd(dir.path()) {}
  virtual int tenants() const { return kTableTenants; }

  void SetUp() override {
    GlibCapture quiet;
    {
      SqliteRegister seed{std::string("default_customer.db")};
      ASSERT_EQ(seed.create(), 0);
      ASSERT_TRUE(seed.write_company({}, sample_company().to_fields()).done());
      CustomerDataCustomer tenant = sample_tenant();
      tenant.RentPeriodicity = "Mensuelle";
      ASSERT_TRUE(seed.add_tenant(tenant).done());
    }
    // Doubled eleven times, cut at 2,000: each invoiced every month at
    // 3 000,00 € of rent and 100,00 € of provisions, and revised in April
    // on the ILC.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 11; ++i) sql += "INSERT INTO Customer SELECT * FROM Customer;";
    sql += "DELETE FROM Customer WHERE rowid > " + std::to_string(tenants()) +
           ";UPDATE Customer SET CompanyName = 'Locataire ' || (10000 + rowid), AccountingCoding = '411' || "
           "(10000 + rowid), AnnualRentPreTax = '36000', IndexType = 'ILC', QuarterReview = '1er Trimestre', "
           "NewIndex = '136,72', RentReview = 'Avril';COMMIT;";
    ASSERT_TRUE(exec_sql("default_customer.db", sql));
    shared = std::make_unique<SqliteRegister>(std::string("default_customer.db"));
    std::vector<IndexValue> values;
    for (int year = 2025; year <= 2028; ++year)
      for (int quarter = 1; quarter <= 4; ++quarter)
        values.push_back(IndexValue{IndexSeries::ILC, IndexQuarter{year, quarter}, 13681, std::nullopt});
    ASSERT_TRUE(shared->add_index_values(values).done());
    // January issued on the 4th, due that day: every invoice past due.
    ASSERT_TRUE(issue_month_invoices(*shared, 1, 2027, CalendarDate{2027, 1, 4}).done());
    Payment paid;
    paid.tenant_code = "41110001";
    paid.date = {2027, 2, 1};
    paid.amount = 100000;
    ASSERT_TRUE(shared->record_payment(paid).done());

    ASSERT_EQ(g_mkdir(out.c_str(), 0700), 0);
    ASSERT_EQ(g_mkdir(before.c_str(), 0700), 0);
    reminders.today = [] { return kToday; };
    reminders.set_register(*shared);
    revisions.set_register(*shared);
    receipts.today = [] { return kToday; };
    receipts.set_register(*shared);
    accountant.today = [] { return CalendarDate{2028, 1, 10}; };
    accountant.set_register(*shared);
    invoices.set_register(*shared);
  }

  void TearDown() override {
    JobProgress::before_work = nullptr;
    for (Gtk::Window* w : std::initializer_list<Gtk::Window*>{&reminders, &revisions, &receipts, &accountant, &invoices})
      w->hide();
    drain_events();
  }

  int reminders_noted() {
    const Rows rows = query("default_customer.db", "SELECT count(*) FROM Reminder");
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
  }

  // Every invoice listed in "Relances", chosen.
  void choose_every_reminder() {
    reminders.show_reminders();
    std::vector<std::string> numbers;
    for (const ReminderLine& line : reminders.lines_shown()) numbers.push_back(line.invoice_number);
    for (const std::string& number : numbers) reminders.set_chosen(number, true);
  }

  TempDir dir;
  WorkingDirectory cwd;
  const std::string out = dir.file("sorties");
  const std::string before = dir.file("avant");
  std::unique_ptr<SqliteRegister> shared;  // outlives the windows that hold it
  RemindersWindow reminders;
  RentRevisionsWindow revisions;
  ReceiptWindow receipts;
  AccountantExportWindow accountant;
  MonthInvoicesWindow invoices;
};

class DocumentJobsAtScaleTest : public DocumentJobsTest {
 protected:
  int tenants() const override { return kTenantsAtScale; }
};

}  // namespace

// Each save let to finish, or cancelled as soon as it started, by
// "Annuler", by closing its window or by the program ending: the same
// document as written on the main loop, or no file at all and nothing
// noted.
TEST_F(DocumentJobsTest, EachDocumentFinishedIsTheSameAndCancelledLeavesNothing) {
  const int n = tenants();
  // The last tenant's name and the last invoice's number.
  const std::string last_tenant = "Locataire " + std::to_string(10000 + n);
  const std::string last_invoice = "Facture 2027-" + std::string(n < 1000 ? "0" : "") + std::to_string(n);
  struct Save {
    const char* name;
    std::string file;  // in `out`
    std::function<void()> open;
    std::function<bool(const std::string&)> start;
    Gtk::Window& window;
    JobProgress& row;
    // The document as the window wrote it on the main loop, at `path`.
    std::function<void(const std::string& path)> written_before;
    bool pdf;  // else a text file
    std::vector<std::string> said;  // worked by hand
    int pages_or_lines;
    int noted;  // reminders in the register once written
  };
  const auto pages = [](const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\f')); };
  const auto lines = [](const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  std::vector<Save> saves = {
      {"lettres de relance", "Relances-2027-06-15.pdf", [&] { choose_every_reminder(); },
       [&](const std::string& path) { return reminders.write_letters(path); }, reminders, reminders.job_row,
       [&](const std::string& path) {
         std::vector<ReminderLetter> letters;
         ASSERT_TRUE(make_reminder_letters(*shared, reminders.lines_shown(), kToday, letters).done());
         std::string error;
         ASSERT_TRUE(write_reminder_letters_pdf(path, letters, error)) << error;
       },
       true, {"Locataire 10001", last_tenant, "Lyon, le 15/06/2027", "3 720,00 €"}, n, n},
      {"lettres de révision", "Lettres-revision-2027-04.pdf", [&] { revisions.show_month(4, 2027); },
       [&](const std::string& path) { return revisions.save_letters(path); }, revisions, revisions.job_row,
       [&](const std::string& path) {
         CompanyFields company;
         bool exists = false;
         ASSERT_TRUE(shared->read_company(company, exists).done());
         std::vector<RevisionLetter> letters;
         for (const MonthRevisionRow& row : revisions.shown().rows)
           if (const std::optional<Revision> revision = row.for_letter())
             letters.push_back(make_revision_letter(company_for_invoices(company, exists), row.tenant.record,
                                                    *read_lease_clause(row.tenant.record).clause, *revision,
                                                    local_today()));
         std::string error;
         ASSERT_TRUE(write_revision_letters_pdf(path, letters, error)) << error;
       },
       true, {"Locataire 10001", "36 000,00 € × 136,81 / 136,72 = 36 023,70 €"}, n, 0},
      {"reçu de paiement", "Reçu.pdf", [&] { receipts.show_for("41110001"); },
       [&](const std::string& path) { return receipts.save_pdf(path); }, receipts, receipts.job_row,
       [&](const std::string& path) {
         std::string error;
         ASSERT_TRUE(write_rent_receipt_pdf(path, *receipts.receipt(), error)) << error;
       },
       true, {"Reçu de paiement partiel", "Locataire 10001", "1 000,00 €", "2 720,00 €"}, 1, 0},
      {"fichier pour le comptable", "732829320FEC20271231.txt",
       [&] {
         accountant.show_export();
         accountant.entry_folder.set_text(out);
       },
       [&](const std::string&) { return accountant.export_now(); }, accountant, accountant.job_row,
       [&](const std::string& path) {
         const AccountantExport made =
             export_for_accountant(*shared, 2027, std::filesystem::path(path).parent_path());
         ASSERT_TRUE(made.written) << made.message;
       },
       // A header, then four lines an invoice (tenant, rent, provisions,
       // VAT) and two for the payment.
       false, {"Facture 2027-0001", last_invoice}, 1 + 4 * n + 2, 0},
      {"journal", "Journal-2027.csv", [&] { invoices.show_month(1, 2027); },
       [&](const std::string& path) { return invoices.export_journal(path); }, invoices, invoices.job_row,
       [&](const std::string& path) {
         std::vector<JournalEntry> entries;
         ASSERT_TRUE(shared->read_journal(2027, entries).done());
         std::string error;
         ASSERT_TRUE(write_journal_csv(path, entries, error)) << error;
       },
       false, {";du 01/01/2027 au 31/01/2027;3100,00;620,00;3720,00\r\n"}, 1 + n, 0},
  };
  // Each case on its own: one that stops does not stop the others.
  const auto run = [&](Save& save) {
    GlibCapture capture;
    const std::string path = out + "/" + save.file;
    const int noted = reminders_noted();
    // Cancelled at once, by "Annuler", by closing the window, or by the
    // program ending, whose main loop never turns again.
    for (const std::string how : {"Annuler", "fenêtre fermée", "programme quitté"}) {
      SCOPED_TRACE(how);
      // Each job held before its work until it is told to stop, however
      // quick it is (at most 2 s).
      JobProgress::before_work = [](const BackgroundJob::Control& control) {
        for (int i = 0; i < 200 && !control.cancelled(); ++i) g_usleep(10000);
      };
      save.open();
      ASSERT_TRUE(save.start(path)) << capture.out;
      EXPECT_TRUE(save.row.running());
      EXPECT_TRUE(save.row.get_visible());
      if (how == "programme quitté") {
        JobProgress::stop_all();
        EXPECT_FALSE(save.row.running());
      } else {
        if (how == "Annuler")
          save.row.button_cancel.clicked();
        else
          save.window.hide();
        ASSERT_TRUE(wait_until([&] { return !save.row.running(); }, 60000));
        EXPECT_FALSE(save.row.get_visible());
      }
      JobProgress::before_work = nullptr;
      EXPECT_EQ(files_in(out), std::set<std::string>{});
      EXPECT_EQ(reminders_noted(), noted);
    }
    save.open();

    // Let to finish, beside the same document written on the main loop
    // from the register as it stands before.
    const std::string earlier = before + "/" + save.file;
    save.written_before(earlier);
    ASSERT_TRUE(save.start(path)) << capture.out;
    EXPECT_TRUE(save.row.running());
    // Nothing noted while the file is not whole.
    EXPECT_EQ(reminders_noted(), noted);
    ASSERT_TRUE(wait_until([&] { return !save.row.running(); }, 120000));
    EXPECT_EQ(files_in(out), std::set<std::string>{save.file});
    EXPECT_EQ(reminders_noted(), noted + save.noted);
    const auto read = [&save](const std::string& file) { return save.pdf ? pdf_text(file) : file_bytes(file); };
    const std::string written = read(path);
    EXPECT_TRUE(written == read(earlier));
    EXPECT_EQ(save.pdf ? pages(written) : lines(written), save.pages_or_lines);
    for (const std::string& part : save.said) EXPECT_NE(written.find(part), std::string::npos) << part;
    std::filesystem::remove(path);
  };
  for (Save& save : saves) {
    SCOPED_TRACE(save.name);
    run(save);
  }
}

// 2,000 letters drawn and their sending noted: the window's main loop ran
// every 10 ms throughout, from the click to the notice.
TEST_F(DocumentJobsAtScaleTest, TheWindowAnswersWhileTwoThousandLettersAreWrittenAndNoted) {
  choose_every_reminder();
  drain_events();
  GlibCapture capture;
  MainLoopProbe answers;
  bool started = false;
  Glib::signal_idle().connect_once([&] { started = reminders.write_letters(out + "/Relances.pdf"); });
  ASSERT_TRUE(wait_until([&] { return started && !reminders.writing() && reminders_noted() == kTenantsAtScale; }, 120000));
  drain_events();
  const gint64 longest = answers.longest_ms();
  RecordProperty("longest_pause_ms", static_cast<int>(longest));
#ifndef VELMORA_SANITIZED
  EXPECT_LT(longest, 100);
#endif
  EXPECT_NE(reminders.label_notice.get_text().find("2000 lettres de relance enregistrées"), std::string::npos)
      << reminders.label_notice.get_text();
}
