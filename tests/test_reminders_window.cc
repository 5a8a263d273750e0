// "Relances" as the landlord meets it: which invoices it lists and with
// which step, across the ways an invoice is paid or not yet due; the
// letters read back from their PDF and their sending noted; another
// desk's reminder shown as it comes; each failure told with its reason.
#include "payments/reminder_letter.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "windows/reminders_window.h"
#include "invoices/month_invoices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace {

// The clock of these tests. It falls after the January due date and before the July one, so a
// single date gives both a late invoice and one not yet due. Moving it changes the 165 days and
// the letter date expected below.
const CalendarDate kToday{2027, 6, 15};

// The payments as the register would give them; everything else is the
// file's.
class BookRegister : public SqliteRegister {
 public:
  using SqliteRegister::SqliteRegister;
  // Amounts are in cents. SetUp fills this, and read_payments hands it over whole on each call.
  std::vector<Payment> payments;
  // While this holds a value, record_reminders returns it and writes nothing. Resetting it lets
  // the real register work again, as if a lock had been released.
  std::optional<RegisterResult> reminder_failure;
  // Overwrites both outputs, so nothing the caller had in them survives, and the empty reversals
  // mean that no payment is taken back.
  RegisterResult read_payments(std::vector<Payment>& read, std::vector<PaymentReversal>& reversals) override {
    read = payments;
    reversals.clear();
    return RegisterResult{};
  }
  RegisterResult record_reminders(const std::vector<SentReminder>& reminders) override {
    if (reminder_failure) return *reminder_failure;
    return SqliteRegister::record_reminders(reminders);
  }
};

class Probe : public RemindersWindow {
 public:
  using CustomerCustomer::store_failure_dialog;
};

std::string normalised(std::string text) {
  // Amounts may carry a no-break space (U+00A0) or a narrow one (U+202F), while the expected
  // strings use the plain space. Each is several bytes in UTF-8, so its whole length is replaced
  // by one byte. The search ends because a plain space never matches again.
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

// Puts each label on its own line, so that a phrase searched for cannot be found by accident
// across the end of one label and the start of the next.
std::string said(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

class RemindersWindowTest : public testing::Test {
 protected:
  // The company and the tenants must be in the register before the invoices are issued, and the
  // invoices before the reminders, which are recorded by invoice number. The ASSERT checks stop at
  // the first failed step, so later ones do not run on a half-filled register.
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
    for (const auto& [name, code] : std::vector<std::pair<const char*, const char*>>{
             {"Alpha", "ALPHA"}, {"Bêta", "BETA"}, {"Gamma", "GAMMA"}, {"Delta", "DELTA"}, {"Epsilon", "EPSI"}}) {
      CustomerDataCustomer tenant = sample_tenant(name);
      tenant.AccountingCoding = code;
      ASSERT_TRUE(shared.add_tenant(tenant).done());
    }
    // Each owes 4 860,00 € from 01/01/2027, and the next quarter from
    // 01/07/2027, not yet due on 15/06/2027.
    ASSERT_TRUE(issue_month_invoices(shared, 1, 2027, CalendarDate{2026, 12, 20}).done());
    ASSERT_TRUE(issue_month_invoices(shared, 7, 2027, CalendarDate{2027, 6, 10}).done());
    std::vector<JournalEntry> journal;
    ASSERT_TRUE(shared.read_whole_journal(journal).done());
    // Invoice numbers are read back from the journal instead of being assumed. The filter on the
    // month leaves out the July invoices, which would otherwise replace the January number of the
    // same account.
    for (const JournalEntry& entry : journal)
      if (entry.period_month == 1) january[entry.accounting_code] = entry.number;
    ASSERT_EQ(january.size(), 5u);
    // Alpha's 486 000 cents settle the January invoice, so it must drop out of the list. Beta's
    // 200 000 leave 486 000 − 200 000 = 286 000 open.
    shared.payments = {payment("ALPHA", "1", 486000), payment("BETA", "2", 200000)};
    // Gamma starts with one reminder and Delta with two, so that the three steps all appear: none
    // sent gives "1re relance", one gives "2e relance", two give "Mise en demeure".
    for (const auto& [code, dates] : std::map<std::string, std::vector<CalendarDate>>{
             {"GAMMA", {{2027, 2, 1}}}, {"DELTA", {{2027, 2, 1}, {2027, 3, 1}}}})
      for (const CalendarDate& date : dates) ASSERT_TRUE(shared.record_reminder({january[code], date}).done());
    window.set_register(shared);
    // Replaces the real date, so that the days late and the date on the letters are the same
    // whenever the tests run.
    window.today = [] { return kToday; };
  }

  static Payment payment(const std::string& code, const std::string& id, Cents amount) {
    Payment p;
    p.id = id;
    p.tenant_code = code;
    p.date = CalendarDate{2027, 1, 5};
    p.amount = amount;
    return p;
  }

  // How many reminders the register holds for the invoice of January of `code`.
  int noted(const std::string& code) {
    // Counts from the register and not from the window, so a test can tell what was really stored
    // from what is merely shown. Only the January invoice counts: a reminder for another invoice
    // of the same tenant is left out.
    std::vector<SentReminder> sent;
    EXPECT_TRUE(shared.read_reminders(sent).done());
    int count = 0;
    for (const SentReminder& r : sent) count += r.invoice_number == january[code];
    return count;
  }

  // The pointers lead into the window's own lines, so take a new map after anything that may
  // refresh the list. The key is the account: with two invoices for one tenant only the last line
  // would remain, which is why the DELTA test below reads lines_shown() directly.
  std::map<std::string, const ReminderLine*> listed() {
    std::map<std::string, const ReminderLine*> by_code;
    for (const ReminderLine& line : window.lines_shown()) by_code[line.code] = &line;
    return by_code;
  }

  // The declaration order matters: the register's file is in this folder, and the window uses the
  // register. Members are destroyed in reverse, so the window goes before the register and the
  // register before the folder.
  TempDir dir;
  BookRegister shared{dir.file("registre.db")};
  std::map<std::string, std::string> january;  // each tenant's invoice of January
  Probe window;
  GlibCapture capture;
};

}  // namespace

TEST_F(RemindersWindowTest, OnlyWhatIsPastDueAndOwedIsListedWithItsNextStep) {
  window.show_reminders();
  EXPECT_EQ(window.get_title(), "Relances");
  struct Row {
    const char* code;
    Cents open;
    int sent;
    const char* step;
  };
  // 15/06/2027 less 01/01/2027 is 165 days. Alpha paid in full; July is
  // not due yet.
  const std::vector<Row> expected = {
      {"BETA", 286000, 0, "1re relance"},       // paid in part
      {"DELTA", 486000, 2, "Mise en demeure"},  // two reminders sent
      {"EPSI", 486000, 0, "1re relance"},
      {"GAMMA", 486000, 1, "2e relance"},
  };
  // An ASSERT and not an EXPECT, since the loop below indexes both lists by the same position. The
  // rows are in order of account code.
  ASSERT_EQ(window.lines_shown().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ReminderLine& line = window.lines_shown()[i];
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(line.code, expected[i].code);
    EXPECT_EQ(line.invoice_number, january[expected[i].code]);
    EXPECT_EQ(line.due_date, (CalendarDate{2027, 1, 1}));
    EXPECT_EQ(line.amount, 486000);
    EXPECT_EQ(line.open, expected[i].open);
    EXPECT_EQ(line.days_late, 165);
    EXPECT_EQ(line.reminders_sent, expected[i].sent);
    EXPECT_EQ(line.next_step, expected[i].step);
  }
  // Reads column 10 of the visible list, so the step is checked as displayed and not only in the
  // line's data.
  EXPECT_EQ(list_texts(window.view_reminders, 10),
            (std::vector<std::string>{"1re relance", "Mise en demeure", "1re relance", "2e relance"}));
  // 286 000 + 3 × 486 000 = 1 744 000 cents, hence 17 440,00 €. The sum takes what is still open,
  // not the invoiced amounts, which would give 19 440,00 €.
  EXPECT_EQ(window.label_state.get_text(), "4 factures échues impayées, 17 440,00 € restant dus.");

  // On one tenant, as "Situation des locataires" opens it.
  window.show_for_tenant("GAMMA");
  ASSERT_EQ(window.lines_shown().size(), 1u);
  EXPECT_EQ(window.lines_shown()[0].code, "GAMMA");
  EXPECT_EQ(window.label_tenant.get_text(), "Locataire : Gamma, Code Comptable GAMMA");
}

TEST_F(RemindersWindowTest, TheLettersReadBackAndTheirSendingIsNoted) {
  window.show_reminders();
  window.set_chosen(january["DELTA"], true);
  window.set_chosen(january["GAMMA"], true);
  window.set_chosen(january["ALPHA"], true);  // paid: never offered
  EXPECT_EQ(window.chosen(), (std::vector<std::string>{january["DELTA"], january["GAMMA"]}));
  // Given without an extension, while the result is read from the same path with ".pdf" added. The
  // DELTA test below passes a name that already ends in ".pdf" and finds it unchanged.
  const std::string path = dir.file("relances");
  ASSERT_TRUE(window.write_letters(path)) << capture.out;
  // write_letters returns before the work is over, so its true result only says that the writing
  // began. The file, the register and the list are checked once writing() is false and the pending
  // events have been handled.
  ASSERT_TRUE(wait_until([&] { return !window.writing(); }, 60000));
  drain_events();
  const std::string text =
      normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + ".pdf' -"));
  // pdftotext ends each page with a form feed, so cutting at these gives one string per page. With
  // two tenants chosen, two pages are expected, in the order of the list.
  std::vector<std::string> pages;
  for (std::size_t start = 0, end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
    pages.push_back(text.substr(start, end - start));
  ASSERT_EQ(pages.size(), 2u) << text;
  const std::map<std::string, std::string> subject = {{"DELTA", "Objet : mise en demeure de payer"},
                                                      {"GAMMA", "Objet : 2e relance, factures impayées"}};
  const std::vector<std::string> codes = {"DELTA", "GAMMA"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(codes[i]);
    const std::string& page = pages[i];
    for (const std::string& expected :
         {subject.at(codes[i]), std::string(codes[i] == "DELTA" ? "Delta" : "Gamma"), january[codes[i]],
          std::string("01/01/2027"), std::string("4 860,00 €"), std::string("165"),
          std::string("Total restant dû"), std::string("Pénalités de retard : trois fois le taux d'intérêt légal"),
          std::string("Indemnité forfaitaire pour frais de recouvrement : 40 €"),
          std::string("FR76 3000 6000 0112 3456 7890 189"), std::string("BNPAFRPP"),
          std::string("Lyon, le 15/06/2027"), std::string("SCI des Tilleuls")})
      EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  }
  // Sent today: noted, and not offered again today.
  std::vector<SentReminder> sent;
  // The reminders recorded in SetUp date from February and March, so counting those of kToday
  // isolates the two just sent.
  ASSERT_TRUE(shared.read_reminders(sent).done());
  int today = 0;
  for (const SentReminder& r : sent) today += r.date == kToday;
  EXPECT_EQ(today, 2);
  const auto now = listed();
  EXPECT_EQ(now.at("DELTA")->reminders_sent, 3);
  EXPECT_EQ(now.at("GAMMA")->reminders_sent, 2);
  // Sending empties the choice, and choosing the same invoice again that day has no effect. This
  // keeps a second run from sending and noting the same reminder twice.
  EXPECT_TRUE(window.chosen().empty());
  window.set_chosen(january["GAMMA"], true);
  EXPECT_TRUE(window.chosen().empty());
  EXPECT_EQ(list_texts(window.view_reminders, 10),
            (std::vector<std::string>{"1re relance", "relancée aujourd'hui", "1re relance", "relancée aujourd'hui"}));
}

TEST_F(RemindersWindowTest, AnotherDesksReminderIsShownAsItComes) {
  // Watching starts before the other connection writes, so that its change is seen without
  // show_reminders being called again.
  shared.watch();
  window.show_reminders();
  ASSERT_EQ(listed().at("EPSI")->next_step, "1re relance");
  {
    // A second connection to the same database file stands for the other desk. The block closes it
    // before the wait begins.
    SqliteRegister other{Text(dir.file("registre.db"))};
    // Dated before kToday on purpose: a reminder of the day itself would show "relancée
    // aujourd'hui" in place of the next step.
    ASSERT_TRUE(other.record_reminder({january["EPSI"], {2027, 6, 1}}).done());
  }
  // listed() is called anew at each try, because the refresh being waited for may replace the
  // lines that an earlier map points to.
  EXPECT_TRUE(wait_until([&] { return listed().at("EPSI")->next_step == "2e relance"; }, 5000));
  // And one noted from another window of this program.
  ASSERT_TRUE(shared.record_reminder({january["BETA"], {2027, 6, 2}}).done());
  EXPECT_TRUE(wait_until([&] { return listed().at("BETA")->next_step == "2e relance"; }, 5000));
}

TEST_F(RemindersWindowTest, EachFailureIsToldWithItsReason) {
  window.show_reminders();
  window.set_chosen(january["EPSI"], true);
  // A folder that is not there: no file, nothing noted.
  EXPECT_FALSE(window.write_letters(dir.file("nulle-part/relances.pdf")));
  ASSERT_TRUE(window.store_failure_dialog.get_visible());
  EXPECT_NE(said(window.store_failure_dialog).find("Les lettres de relance n'ont pas été enregistrées."),
            std::string::npos);
  EXPECT_NE(said(window.store_failure_dialog).find("introuvable"), std::string::npos)
      << said(window.store_failure_dialog);
  EXPECT_NE(said(window.store_failure_dialog).find("Aucune relance n'a été notée."), std::string::npos);
  window.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(noted("EPSI"), 0);

  // The register held by another program: the letters are there, their
  // sending is noted once it lets go.
  shared.reminder_failure = RegisterResult::with(
      RegisterOutcome::unavailable, "le registre est verrouillé par un autre programme");
  const std::string path = dir.file("relances.pdf");
  // True even though the noting is going to fail: the result covers the start of the writing, and
  // the failure of the register is told later by the dialog.
  EXPECT_TRUE(window.write_letters(path));
  ASSERT_TRUE(wait_until([&] { return !window.writing(); }, 60000));
  drain_events();
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_TRUE(window.store_failure_dialog.get_visible());
  const std::string told = said(window.store_failure_dialog);
  EXPECT_NE(told.find("mais leur envoi n'a pas été noté"), std::string::npos) << told;
  EXPECT_NE(told.find("le registre est verrouillé par un autre programme"), std::string::npos) << told;
  EXPECT_EQ(noted("EPSI"), 0);
  // The failure is lifted before "Réessayer" is clicked. The retry then has only the noting to
  // complete, and the count of exactly one below shows that the reminder is not stored twice.
  shared.reminder_failure.reset();
  ASSERT_TRUE(button_labelled(window.store_failure_dialog, "Réessayer"));
  button_labelled(window.store_failure_dialog, "Réessayer")->clicked();
  EXPECT_TRUE(wait_until([&] { return listed().at("EPSI")->reminders_sent == 1; }));
  EXPECT_EQ(noted("EPSI"), 1);

  // A folder the user may not write into: no file left, the reason told.
  const std::string folder = dir.file("lecture-seule");
  std::filesystem::create_directory(folder);
  // The other user must be able to pass through the temporary folder to reach the inner one.
  // Otherwise the refusal would come from the parent and not from the folder under test, whose
  // 0555 allows reading but not writing.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  std::vector<ReminderLetter> letters(1);
  letters[0].step = "1re relance";
  // Root is not stopped by permission bits, so the attempt has to run without its rights to be
  // refused. The error code given to is_empty is checked too, so that a folder which could not be
  // read does not pass for an empty one.
  EXPECT_TRUE(run_unprivileged([&] {
    std::string error;
    std::error_code failed;
    return !write_reminder_letters_pdf(folder + "/relances.pdf", letters, error) &&
           error.find("permission refusée") != std::string::npos && std::filesystem::is_empty(folder, failed) &&
           !failed;
  }));
  chmod(folder.c_str(), 0755);
}

TEST_F(RemindersWindowTest, OneLetterPerTenantAtTheFurthestStepOfItsInvoices) {
  // April's quarter too, issued late on 12/06/2027 and due that day, on
  // receipt: 3 days late, never reminded.
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2027, CalendarDate{2027, 6, 12}).done());
  window.show_for_tenant("DELTA");
  // The January invoice comes first and April's second. The checks below rely on this when they
  // take April's number from lines_shown()[1].
  ASSERT_EQ(window.lines_shown().size(), 2u);
  EXPECT_EQ(list_texts(window.view_reminders, 10), (std::vector<std::string>{"Mise en demeure", "1re relance"}));
  for (const ReminderLine& line : window.lines_shown()) window.set_chosen(line.invoice_number, true);
  const std::string path = dir.file("delta.pdf");
  ASSERT_TRUE(window.write_letters(path)) << capture.out;
  ASSERT_TRUE(wait_until([&] { return !window.writing(); }, 60000));
  drain_events();
  const std::string text = normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
  // One form feed means one page: both invoices are on a single letter, although their own steps
  // differ.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
  // The subject follows January's "Mise en demeure", not April's "1re relance", and the total adds
  // the two invoices: 2 × 4 860,00 € = 9 720,00 €.
  for (const std::string& expected : {std::string("Objet : mise en demeure de payer"), january["DELTA"],
                                      window.lines_shown()[1].invoice_number, std::string("12/06/2027"),
                                      std::string("9 720,00 €")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Two reminders from SetUp and the one just sent. April's is stored under its own invoice number
  // and is not counted here.
  EXPECT_EQ(noted("DELTA"), 3);
}
