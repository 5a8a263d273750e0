// The rules written once above the engines, each class of case run against
// every engine: every column of an edit, every conflict of the company,
// the journal's constraints, dates in order, changes told, the tenant's
// account as the journal's key.
#include "invoices/month_invoices.h"
#include "invoices/uncoded_invoices.h"
#include "register/register_tables.h"
#include "register/file_schema.h"
#include "payments/account_records.h"
#include "payments/credit_note_issue.h"
#include "register/postgres_register.h"
#include "support/glib_capture.h"
#include "support/invoice_samples.h"
#include "support/main_loop.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

#include <sigc++/connection.h>

#include <algorithm>
#include <functional>

namespace {

CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

JournalRequest request(const std::string& tenant_key, int month, const std::string& issue_date) {
  JournalRequest asked;
  asked.issue_date = issue_date;
  asked.tenant_key = tenant_key;
  asked.period_year = 2027;
  asked.period_month = month;
  asked.company_name = "Locataire " + tenant_key;
  asked.period_text = "période";
  asked.pre_tax_cents = 100000;
  asked.vat_cents = 20000;
  asked.with_tax_cents = 120000;
  asked.content = "Facture de " + tenant_key;
  return asked;
}

template <typename Engine>
class RegisterRules : public testing::Test {
 protected:
  void SetUp() override { desk = engine.open(); }

  TenantRow only_row() {
    std::vector<TenantRow> rows;
    EXPECT_TRUE(desk->read_tenants(rows).done());
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? TenantRow{} : rows[0];
  }

  // A company that allows invoices, and tenants billed each quarter from
  // April 2027.
  void add_billed(const std::vector<std::pair<std::string, std::string>>& name_and_code) {
    ASSERT_TRUE(desk->write_company({}, sample_company().to_fields()).done());
    for (const auto& [name, code] : name_and_code) {
      CustomerDataCustomer record = sample_tenant(name);
      record.AccountingCoding = code;
      ASSERT_TRUE(desk->add_tenant(record).done());
    }
  }

  MonthIssue issue_april() { return issue_month_invoices(*desk, 4, 2027, CalendarDate{2027, 4, 2}); }

  void edit(const std::string& name, const std::function<void(CustomerDataCustomer&)>& change) {
    std::vector<TenantRow> rows;
    ASSERT_TRUE(desk->read_tenants(rows).done());
    for (TenantRow& row : rows)
      if (row.record.CompanyName == name) {
        CustomerDataCustomer edited = row.record;
        change(edited);
        ASSERT_TRUE(desk->update_tenant(row.identity, row.record, edited).done());
        return;
      }
    FAIL() << name;
  }

  Engine engine;
  std::unique_ptr<TenantRegister> desk;
};

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(RegisterRules, Engines, EngineNames);

}  // namespace

TYPED_TEST(RegisterRules, AnEditOfAnyOneColumnWritesThatColumn) {
  ASSERT_TRUE(this->desk->add_tenant(tenant("Bati Ouest")).done());
  for (const auto& column : CustomerDataCustomer::columns) {
    SCOPED_TRACE(column.name);
    const std::string name = column.name;
    // A label column takes another label; its stored word is what is kept.
    std::string value = name + " neuf", stored = "'" + value + "'";
    if (name == "RentPeriodicity") value = "Trimestrielle", stored = "'QUARTERLY'";
    if (name == "RentReview") value = "Avril", stored = "'APRIL'";
    const TenantRow shown = this->only_row();
    CustomerDataCustomer edited = shown.record;
    edited.*column.member = value;
    RowIdentity identity = shown.identity;
    GlibCapture capture;
    ASSERT_TRUE(this->desk->update_tenant(identity, shown.record, edited).done()) << capture.out;
    EXPECT_EQ(this->engine.stored(shown.identity.key, name), stored);
  }
}

// Each class of a tenant's add, edit and delete, with what another program
// did meanwhile: the same outcome, reason, printed lines and stored row
// whichever the engine.
TYPED_TEST(RegisterRules, ATenantsAddEditAndDeleteEndAlikeOnEveryEngine) {
  const bool server = std::is_same_v<TypeParam, PostgresEngine>;
  enum class Op { add, edit, edit_nothing, remove };
  enum class Behind { nothing, changed, deleted, newer };
  const std::string conflict =
      "ce locataire a été modifié ou supprimé ailleurs depuis son affichage";
  const std::string newer = "le registre est en version 99, plus récente que celle que ce "
                            "programme connaît (version " + std::to_string(FileSchema::kVersion) +
                            ") : il est ouvert en lecture seule ; mettez Velmora à jour pour le "
                            "modifier";
  const std::string update = "@update";  // the edit's statement, once the key is known
  const std::string removal = "Requete DELETE FROM Customer WHERE CompanyName='L''Atelier';\n";
  struct Case {
    const char* what;
    Op op;
    Behind behind;
    RegisterOutcome outcome;
    std::string reason;
    std::string printed;
    const char* phone;  // the row's PhoneNumber after; for an add, the number of rows
  };
  const std::vector<Case> cases = {
      {"an add", Op::add, Behind::nothing, RegisterOutcome::done, "", "", "2"},
      {"an add to a newer register", Op::add, Behind::newer, RegisterOutcome::refused, newer, "", "1"},
      {"an edit", Op::edit, Behind::nothing, RegisterOutcome::done, "", update, "'02 99'"},
      {"an edit of a row changed elsewhere", Op::edit, Behind::changed, RegisterOutcome::conflict,
       conflict, update + "Erreur " + conflict + "\n", "'01'"},
      {"an edit of a row deleted elsewhere", Op::edit, Behind::deleted, RegisterOutcome::conflict,
       conflict, update + "Erreur " + conflict + "\n", "<no row>"},
      {"an edit of a newer register", Op::edit, Behind::newer, RegisterOutcome::refused, newer,
       "Erreur " + newer + "\n", "'01'"},
      {"a save without a change", Op::edit_nothing, Behind::nothing, RegisterOutcome::done, "", "",
       "'01'"},
      {"a save without a change of a row changed elsewhere", Op::edit_nothing, Behind::changed,
       RegisterOutcome::conflict, conflict, "Erreur " + conflict + "\n", "'01'"},
      {"a delete", Op::remove, Behind::nothing, RegisterOutcome::done, "", removal, "<no row>"},
      {"a delete of a row changed elsewhere", Op::remove, Behind::changed,
       RegisterOutcome::conflict, conflict, removal + "Erreur requete : " + conflict + "\n", "'01'"},
      {"a delete of a row deleted elsewhere", Op::remove, Behind::deleted,
       RegisterOutcome::conflict, conflict, removal + "Erreur requete : " + conflict + "\n",
       "<no row>"},
      {"a delete in a newer register", Op::remove, Behind::newer, RegisterOutcome::refused, newer,
       removal + "Erreur requete : " + newer + "\n", "'01'"},
  };
  const std::string version_now = server ? "UPDATE velmora_schema SET version="
                                         : "PRAGMA user_version = ";
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    ASSERT_TRUE(this->engine.exec_behind("DELETE FROM Customer"));
    CustomerDataCustomer record = tenant("L'Atelier");
    record.PhoneNumber = "01";
    ASSERT_TRUE(this->desk->add_tenant(record).done());
    const TenantRow shown = this->only_row();
    const std::int64_t key = shown.identity.key;
    switch (one.behind) {
      case Behind::nothing:
        break;
      case Behind::changed:
        this->engine.write_behind(key, "TenantAddress", std::string("ailleurs"));
        break;
      case Behind::deleted:
        ASSERT_TRUE(this->engine.exec_behind("DELETE FROM Customer"));
        break;
      case Behind::newer:
        ASSERT_TRUE(this->engine.exec_behind(version_now + "99"));
        this->desk.reset();
        this->desk = this->engine.open();
        break;
    }
    CustomerDataCustomer edited = shown.record;
    if (one.op == Op::edit) edited.PhoneNumber = "02 99";
    RowIdentity identity = shown.identity;
    GlibCapture capture;
    RegisterResult result;
    switch (one.op) {
      case Op::add:
        result = this->desk->add_tenant(tenant("Bravo"));
        break;
      case Op::edit:
      case Op::edit_nothing:
        result = this->desk->update_tenant(identity, shown.record, edited);
        break;
      case Op::remove:
        result = this->desk->delete_tenant(identity, shown.record.CompanyName);
        break;
    }
    std::string printed = one.printed;
    if (printed.rfind(update, 0) == 0)
      printed.replace(0, update.size(), "Requete UPDATE Customer SET PhoneNumber='02 99' WHERE " +
                                            this->engine.key_name() + "=" + std::to_string(key) +
                                            ";\n");
    EXPECT_EQ(result.outcome, one.outcome) << result.reason;
    EXPECT_EQ(result.reason, one.reason);
    EXPECT_EQ(capture.out, printed);
    // A write that did not go through leaves the identity as it was shown.
    EXPECT_EQ(identity != shown.identity, one.op == Op::edit && result.done());
    if (one.op == Op::add) {
      std::vector<TenantRow> rows;
      ASSERT_TRUE(this->desk->read_tenants(rows).done());
      EXPECT_EQ(std::to_string(rows.size()), one.phone);
    } else {
      EXPECT_EQ(this->engine.stored(key, "PhoneNumber"), one.phone);
    }
    if (one.behind == Behind::newer) {
      ASSERT_TRUE(this->engine.exec_behind(version_now + std::to_string(FileSchema::kVersion)));
      this->desk.reset();
      this->desk = this->engine.open();
    }
  }
}

TYPED_TEST(RegisterRules, ACompanyFieldSavedElsewhereMeanwhileIsAConflictWhateverTheChange) {
  const CompanyFields first = {{"Nom", "SCI Velmora"}, {"Ville", "Nantes"}};
  struct Case {
    const char* what;
    const char* behind;  // what another program commits after the form was shown
    CompanyFields edited;
  };
  const std::vector<Case> cases = {
      {"a field changed", "UPDATE Company SET Value='Autre' WHERE Field='Nom'",
       {{"Nom", "SCI Neuve"}, {"Ville", "Nantes"}}},
      {"a field removed", "DELETE FROM Company WHERE Field='Nom'",
       {{"Nom", "SCI Neuve"}, {"Ville", "Nantes"}}},
      {"a field added", "INSERT INTO Company (Field, Value) VALUES ('Siret', '1')",
       {{"Nom", "SCI Velmora"}, {"Siret", "2"}, {"Ville", "Nantes"}}},
      {"a field removed here, changed there", "UPDATE Company SET Value='Rennes' WHERE Field='Ville'",
       {{"Nom", "SCI Velmora"}}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    this->engine.exec_behind("DELETE FROM Company");  // none yet before the first save
    CompanyFields now;
    bool exists = false;
    ASSERT_TRUE(this->desk->read_company(now, exists).done());
    ASSERT_TRUE(this->desk->write_company(now, first).done());
    std::string error;
    ASSERT_TRUE(this->engine.exec_behind(one.behind, &error)) << error;
    CompanyFields stored_before;
    ASSERT_TRUE(this->desk->read_company(stored_before, exists).done());
    const RegisterResult saved = this->desk->write_company(first, one.edited);
    EXPECT_EQ(saved.outcome, RegisterOutcome::conflict);
    EXPECT_EQ(saved.reason, "la société a été modifiée ailleurs depuis son affichage");
    CompanyFields after;
    ASSERT_TRUE(this->desk->read_company(after, exists).done());
    EXPECT_EQ(after, stored_before);
  }
  // A field nobody touched since is written.
  CompanyFields now;
  bool exists = false;
  ASSERT_TRUE(this->desk->read_company(now, exists).done());
  CompanyFields edited = now;
  edited["Telephone"] = "02 40 00 00 00";
  ASSERT_TRUE(this->desk->write_company(now, edited).done());
}

TYPED_TEST(RegisterRules, TheJournalKeepsItsNumbersAndACreditNoteBelowZero) {
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("a", 1, "2027-01-15")}, issued).done());
  // Another program inserting behind the register's back meets the schema.
  const std::string insert =
      "INSERT INTO Invoice (Number, Year, Sequence, IssueDate, TenantKey, PeriodYear, PeriodMonth, "
      "AccountingCode, CompanyName, PeriodText, PreTaxCents, VatCents, WithTaxCents, Content, "
      "CreditedNumber) VALUES ";
  struct Case {
    const char* what;
    const char* values;
  };
  const std::vector<Case> refused = {
      {"the same number", "('2027-0001', 2026, 9, '2027-01-15', 'b', 2027, 2, '', '', '', 0, 0, 0, '', '')"},
      {"the same year and sequence",
       "('2027-000001', 2027, 1, '2027-01-15', 'b', 2027, 2, '', '', '', 0, 0, 0, '', '')"},
      {"an invoice below zero",
       "('2027-0002', 2027, 2, '2027-01-15', 'a', 2027, 1, '', '', '', -100, 0, -100, '', '')"},
      {"a credit note above zero",
       "('2027-0002', 2027, 2, '2027-01-15', 'a', 2027, 1, '', '', '', 100, 0, 100, '', '2027-0001')"},
      {"a credit note on itself",
       "('2027-0002', 2027, 2, '2027-01-15', 'a', 2027, 1, '', '', '', -100, 0, -100, '', '2027-0002')"},
  };
  for (const Case& one : refused) {
    SCOPED_TRACE(one.what);
    EXPECT_FALSE(this->engine.exec_behind(insert + one.values));
  }
  // A credit note shares its invoice's tenant and period; a program that
  // knows nothing of credit notes still writes an invoice.
  EXPECT_TRUE(this->engine.exec_behind(
      insert + "('2027-0002', 2027, 2, '2027-01-15', 'a', 2027, 1, '', '', '', -100, 0, -100, '', '2027-0001')"));
  EXPECT_TRUE(this->engine.exec_behind(
      "INSERT INTO Invoice (Number, Year, Sequence, IssueDate, TenantKey, PeriodYear, PeriodMonth, "
      "AccountingCode, CompanyName, PeriodText, PreTaxCents, VatCents, WithTaxCents, Content) VALUES "
      "('2027-0003', 2027, 3, '2027-01-15', 'a', 2027, 2, '', '', '', 0, 0, 0, '')"));
}

// Issuing itself, not only the month's list, finds an invoice of the
// tenant's code that a journal written before keyed by name and address.
TYPED_TEST(RegisterRules, AnInvoiceOfTheOldKeyIsFoundByItsCode) {
  JournalRequest old_key = request("8:411ALPHA|5:Alpha|4:Lyon", 4, "2027-04-02");
  old_key.accounting_code = "411ALPHA";
  JournalRequest by_code = old_key;
  by_code.tenant_key = "411ALPHA";
  JournalRequest other = by_code;
  other.tenant_key = other.accounting_code = "411BRAVO";
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, {old_key}, issued).done());
  ASSERT_TRUE(this->desk->issue_invoices(2027, {by_code, other}, issued).done());
  ASSERT_EQ(issued.size(), 2u);
  EXPECT_EQ(issued[0].number, "2027-0001");
  EXPECT_EQ(issued[0].tenant_key, "8:411ALPHA|5:Alpha|4:Lyon");
  EXPECT_EQ(issued[1].number, "2027-0002");
}

// Invoices issued while a tenant had no code were keyed by its name and
// address, the code absent ("-") or empty ("0:"): put under the code once
// typed, their content untouched, all of them or none.
TYPED_TEST(RegisterRules, InvoicesIssuedBeforeTheCodeAreAttachedToItAllOrNone) {
  const std::vector<JournalRequest> asked = {
      request("-|5:Alpha|4:Lyon", 1, "2027-01-02"),   // 2027-0001, Alpha's
      request("0:|5:Alpha|4:Lyon", 2, "2027-02-02"),  // 2027-0002, Alpha's
      request("0:|5:Alpha|5:Arles", 3, "2027-03-02"),  // another address
      request("0:|5:Bravo|4:Lyon", 3, "2027-03-02"),  // another name
  };
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, asked, issued).done());
  std::vector<JournalEntry> before;
  ASSERT_TRUE(this->desk->read_whole_journal(before).done());
  CustomerDataCustomer alpha = tenant("Alpha");
  alpha.RentedPropertyAddress = "Lyon";
  const std::vector<JournalEntry> found = uncoded_invoices(before, alpha);
  std::vector<std::string> numbers;
  for (const JournalEntry& entry : found) numbers.push_back(entry.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"2027-0001", "2027-0002"}));

  int told = 0;
  sigc::connection listening = this->desk->signal_changed.connect(
      [&](const RegisterChange& change) { told += change.journal ? 1 : 0; });
  const RegisterResult attached = this->desk->attach_invoices(found, "411ALPHA");
  ASSERT_TRUE(attached.done()) << attached.reason;
  EXPECT_EQ(told, 1);
  // One of them no longer as read: nothing is attached.
  JournalEntry stale = before[3];
  stale.tenant_key = "0:|5:Zulu|4:Lyon";
  const RegisterResult refused = this->desk->attach_invoices({before[2], stale}, "411BRAVO");
  EXPECT_EQ(refused.outcome, RegisterOutcome::conflict);
  EXPECT_EQ(told, 1);
  listening.disconnect();

  const std::vector<std::string> keys_after = {"411ALPHA", "411ALPHA", "0:|5:Alpha|5:Arles",
                                               "0:|5:Bravo|4:Lyon"};
  std::unique_ptr<TenantRegister> other = this->engine.open();
  for (TenantRegister* reader : {this->desk.get(), other.get()}) {
    std::vector<JournalEntry> after;
    ASSERT_TRUE(reader->read_whole_journal(after).done());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].number);
      EXPECT_EQ(after[i].tenant_key, keys_after[i]);
      JournalEntry unkeyed = after[i];
      unkeyed.tenant_key = before[i].tenant_key;
      EXPECT_EQ(register_tables::journal_values(unkeyed), register_tables::journal_values(before[i]));
    }
  }
  // The code's account now holds January: issuing it again numbers nothing.
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("411ALPHA", 1, "2027-04-02")}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2027-0001");
}

TYPED_TEST(RegisterRules, AnInvoiceIsNeverDatedBeforeTheLastOfItsYear) {
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("a", 3, "2027-03-10")}, issued).done());
  // The clock put back: refused, both dates said, no number used.
  const RegisterResult behind =
      this->desk->issue_invoices(2027, {request("a", 3, "2027-03-01"), request("b", 3, "2027-03-01")}, issued);
  EXPECT_EQ(behind.outcome, RegisterOutcome::refused);
  EXPECT_EQ(behind.reason,
            "la facture ne peut pas être datée du 01/03/2027 : la dernière facture de 2027 est "
            "datée du 10/03/2027 ; vérifiez la date de l'ordinateur");
  EXPECT_TRUE(issued.empty());
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(this->desk->read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 1u);
  // An invoice issued before is handed back whatever the clock says.
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("a", 3, "2027-01-01")}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2027-0001");
  // The same day, a later day, and the next year's first invoice go through.
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("b", 3, "2027-03-10")}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2027-0002");
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("c", 3, "2027-03-11")}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2027-0003");
  // A clock put back past the new year would open the earlier year's
  // series after the later one's: refused as well.
  const RegisterResult earlier_year =
      this->desk->issue_invoices(2026, {request("d", 3, "2026-12-31")}, issued);
  EXPECT_EQ(earlier_year.reason,
            "la facture ne peut pas être datée du 31/12/2026 : la dernière facture de 2027 est "
            "datée du 11/03/2027 ; vérifiez la date de l'ordinateur");
  ASSERT_TRUE(this->desk->issue_invoices(2028, {request("d", 3, "2028-01-02")}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2028-0001");
}

TYPED_TEST(RegisterRules, AnotherProgramsCommitIsToldForTheCompanyTheJournalAndTheReminders) {
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->write_company({}, {{"Nom", "SCI Velmora"}}).done());
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("a", 1, "2027-01-15")}, issued).done());
  struct Case {
    const char* what;
    const char* behind;
    bool RegisterChange::*told;
  };
  const std::vector<Case> cases = {
      {"the company", "UPDATE Company SET Value='Autre' WHERE Field='Nom'", &RegisterChange::company},
      {"the journal", "UPDATE Invoice SET Content='autre' WHERE Number='2027-0001'",
       &RegisterChange::journal},
      {"the reminders", "INSERT INTO Reminder (InvoiceNumber, SentDate) VALUES ('2027-0001', '2027-02-20')",
       &RegisterChange::accounts},
  };
  this->desk->watch();
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    run_for(0.1);
    bool told = false;
    sigc::connection listening = this->desk->signal_changed.connect(
        [&](const RegisterChange& change) { told = told || change.*one.told; });
    std::string error;
    ASSERT_TRUE(this->engine.exec_behind(one.behind, &error)) << error;
    EXPECT_TRUE(run_until([&] { return told; }, 5.0));
    listening.disconnect();
  }
}

TYPED_TEST(RegisterRules, RemindersAreKeptOncePerInvoiceAndDayToldOnceAndReadByEveryDesk) {
  std::vector<SentReminder> sent;
  ASSERT_TRUE(this->desk->read_reminders(sent).done());
  EXPECT_TRUE(sent.empty());
  int told = 0;
  sigc::connection listening = this->desk->signal_changed.connect(
      [&](const RegisterChange& change) { told += change.accounts ? 1 : 0; });
  struct Case {
    SentReminder reminder;
    int told_after;  // a second of the same invoice and day is no news
  };
  const std::vector<Case> cases = {
      {{"2027-0002", {2027, 3, 10}}, 1},
      {{"2027-0001", {2027, 3, 10}}, 2},
      {{"2027-0001", {2027, 2, 10}}, 3},
      {{"2027-0001", {2027, 2, 10}}, 3},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.reminder.invoice_number + " " + one.reminder.date.iso());
    const RegisterResult recorded = this->desk->record_reminder(one.reminder);
    ASSERT_TRUE(recorded.done()) << recorded.reason;
    EXPECT_EQ(told, one.told_after);
  }
  listening.disconnect();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"2027-0001", "2027-02-10"}, {"2027-0001", "2027-03-10"}, {"2027-0002", "2027-03-10"}};
  std::unique_ptr<TenantRegister> other = this->engine.open();
  for (TenantRegister* reader : {this->desk.get(), other.get()}) {
    ASSERT_TRUE(reader->read_reminders(sent).done());
    std::vector<std::pair<std::string, std::string>> read;
    for (const SentReminder& r : sent) read.emplace_back(r.invoice_number, r.date.iso());
    EXPECT_EQ(read, expected);
  }
}

TYPED_TEST(RegisterRules, NeitherARenameNorAMoveAfterIssuingGivesASecondNumberForThePeriod) {
  this->add_billed({{"Alpha Café", "411ALPHA"}});
  const MonthIssue first = this->issue_april();
  ASSERT_TRUE(first.done()) << first.result.reason << first.refusal.value_or("");
  ASSERT_EQ(first.numbered, (std::vector<std::string>{"2027-0001"}));
  struct Case {
    const char* what;
    std::function<void(CustomerDataCustomer&)> change;
  };
  const std::vector<Case> cases = {
      {"renamed", [](CustomerDataCustomer& t) { t.CompanyName = "Alpha Café et Fils"; }},
      {"moved", [](CustomerDataCustomer& t) { t.RentedPropertyAddress = "8 rue Neuve, Lyon"; }},
      {"code spaced", [](CustomerDataCustomer& t) { t.AccountingCoding = " 411ALPHA "; }},
      {"renamed again", [](CustomerDataCustomer& t) { t.CompanyName = "Alpha"; }},
  };
  std::string name = "Alpha Café";
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    this->edit(name, one.change);
    std::vector<TenantRow> rows;
    ASSERT_TRUE(this->desk->read_tenants(rows).done());
    name = *rows.at(0).record.CompanyName;
    const MonthIssue again = this->issue_april();
    ASSERT_TRUE(again.done()) << again.result.reason << again.refusal.value_or("");
    EXPECT_TRUE(again.numbered.empty());
    ASSERT_EQ(again.invoices.size(), 1u);
    EXPECT_EQ(again.invoices[0], first.invoices[0]);  // reprinted as issued
    std::vector<JournalEntry> journal;
    ASSERT_TRUE(this->desk->read_journal(2027, journal).done());
    EXPECT_EQ(journal.size(), 1u);
  }
}

TYPED_TEST(RegisterRules, AnEmptyOrSharedCodeRefusesIssuingByNameAndTheOthersAreIssued) {
  this->add_billed({{"Alpha", "411ALPHA"}, {"Bravo", ""}, {"Charlie", "411C"}, {"Delta", " 411C"}});
  const MonthIssue issue = this->issue_april();
  ASSERT_TRUE(issue.done()) << issue.result.reason << issue.refusal.value_or("");
  EXPECT_EQ(issue.numbered, (std::vector<std::string>{"2027-0001"}));
  MonthInvoices list;
  ASSERT_TRUE(read_month_invoices(*this->desk, 4, 2027, CalendarDate{2027, 4, 2}, list).done());
  ASSERT_EQ(list.invoices.size(), 1u);
  EXPECT_EQ(list.invoices[0].tenant_name, "Alpha");
  std::vector<std::string> reasons;
  for (const LeftOutTenant& left : list.left_out) reasons.push_back(left.reason);
  const std::string where = "Locataires > Modification Locataire, page « Informations Locataires »";
  EXPECT_EQ(reasons,
            (std::vector<std::string>{
                "« Bravo » : « Code Comptable » non renseigné, sans lequel aucune facture n'est "
                "émise ; renseignez-le dans " + where,
                "« Charlie » : le « Code Comptable » « 411C » est aussi celui de « Delta » ; chaque "
                "locataire doit avoir le sien. Corrigez-le dans " + where,
                "« Delta » : le « Code Comptable » « 411C » est aussi celui de « Charlie » ; chaque "
                "locataire doit avoir le sien. Corrigez-le dans " + where}));
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(this->desk->read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].tenant_key, "411ALPHA");
}

// A journal written when a tenant was known by its code, name and address:
// migrated, its invoices stay theirs and reprint as they were.
TYPED_TEST(RegisterRules, AJournalKeyedTheOldWayIsMigratedAndReprintsItsInvoices) {
  this->add_billed({{"Alpha", "411ALPHA"}, {"Bravo", "411BRAVO"}});
  const MonthIssue first = this->issue_april();
  ASSERT_TRUE(first.done()) << first.result.reason << first.refusal.value_or("");
  ASSERT_EQ(first.numbered, (std::vector<std::string>{"2027-0001", "2027-0002"}));
  // Alpha's invoice under the old key; Bravo's issued before it had a code.
  const bool server = std::is_same_v<TypeParam, PostgresEngine>;
  for (const char* sql :
       {"UPDATE Invoice SET TenantKey='8:411ALPHA|5:Alpha|27:12 quai Saint-Antoine, Lyon' "
        "WHERE Number='2027-0001'",
        "UPDATE Invoice SET AccountingCode='', TenantKey='0:|5:Bravo|27:12 quai Saint-Antoine, "
        "Lyon' WHERE Number='2027-0002'",
        server ? "UPDATE velmora_schema SET version=3" : "PRAGMA user_version = 3"}) {
    std::string error;
    ASSERT_TRUE(this->engine.exec_behind(sql, &error)) << error;
  }
  this->desk.reset();
  this->desk = this->engine.open();
  if (auto* on_server = dynamic_cast<PostgresRegister*>(this->desk.get())) {
    ASSERT_TRUE(on_server->upgrade().done());
  }
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(this->desk->read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].tenant_key, "411ALPHA");
  EXPECT_EQ(journal[1].tenant_key, "0:|5:Bravo|27:12 quai Saint-Antoine, Lyon");

  this->edit("Alpha", [](CustomerDataCustomer& t) { t.CompanyName = "Alpha Renommée"; });
  const MonthIssue again = this->issue_april();
  ASSERT_TRUE(again.done()) << again.result.reason << again.refusal.value_or("");
  EXPECT_TRUE(again.numbered.empty());
  EXPECT_EQ(again.invoices, first.invoices);
}

TYPED_TEST(RegisterRules, ACreditNoteTakesTheNextNumberAndNeverMoreThanTheInvoiceHolds) {
  // Each quarter of 15 000 € of rent and 1 200 € of provisions a year:
  // 3 750 + 300 before tax, 810 of VAT at 20 %, 4 860 € with tax.
  this->add_billed({{"Alpha", "411ALPHA"}, {"Bravo", "411BRAVO"}});
  ASSERT_TRUE(this->issue_april().done());
  TenantRegister& shared = *this->desk;
  const CalendarDate tenth{2027, 4, 10};
  CreditNoteIssue part = issue_credit_note_on(shared, "2027-0001", false, "1000", "Remise accordée", tenth);
  ASSERT_TRUE(part.done()) << part.result.reason << (part.refusal ? part.refusal->message : "");
  EXPECT_EQ(part.issued.number, "2027-0003");
  // 1 000 € with tax at 20 %: 833,33 € before tax (rounded), 166,67 € of
  // VAT; the rent's share of it 833,33 × 3 750 / 4 050 = 771,60 €.
  EXPECT_EQ(part.issued.with_tax_cents, -100000);
  EXPECT_EQ(part.issued.pre_tax_cents, -83333);
  EXPECT_EQ(part.issued.vat_cents, -16667);
  EXPECT_EQ(part.issued.credited_number, "2027-0001");
  EXPECT_EQ(part.issued.reason, "Remise accordée");

  struct Case {
    const char* what;
    std::string invoice;
    bool full;
    const char* amount;
    const char* reason;
    CalendarDate date;
    const char* field;  // empty when the register refuses it
    std::string said;
  };
  const std::vector<Case> refused = {
      {"beyond what it holds", "2027-0001", false, "3860,01", "Erreur", tenth, "Montant", "dépasse"},
      {"nothing", "2027-0001", false, "0", "Erreur", tenth, "Montant", ""},
      {"no reason", "2027-0001", true, "", "  ", tenth, "Motif", ""},
      {"no such invoice", "2027-0099", true, "", "Erreur", tenth, "",
       "la facture n° 2027-0099 n'est pas dans le journal"},
      {"a credit note", "2027-0003", true, "", "Erreur", tenth, "",
       "la facture n° 2027-0003 n'est pas dans le journal"},
      {"the clock put back", "2027-0001", true, "", "Erreur", {2027, 4, 9}, "",
       "l'avoir ne peut pas être daté du 09/04/2027 : la dernière facture de 2027 est datée du "
       "10/04/2027 ; vérifiez la date de l'ordinateur"},
  };
  for (const Case& one : refused) {
    SCOPED_TRACE(one.what);
    const CreditNoteIssue made = issue_credit_note_on(shared, one.invoice, one.full, one.amount, one.reason, one.date);
    EXPECT_FALSE(made.done());
    if (*one.field) {
      ASSERT_TRUE(made.refusal);
      EXPECT_EQ(made.refusal->field, one.field);
      EXPECT_NE(made.refusal->message.find(one.said), std::string::npos) << made.refusal->message;
    } else {
      EXPECT_EQ(made.result.reason, one.said);
    }
  }
  // The register checks it again itself, whatever a window read before.
  JournalRequest beyond = part.issued;
  beyond.with_tax_cents = -386001;
  JournalEntry none;
  EXPECT_EQ(shared.issue_credit_note(2027, beyond, none).reason,
            "l'avoir de 3\u00a0860,01\u00a0€ dépasse ce que la facture n° 2027-0001 porte encore "
            "(3\u00a0860,00\u00a0€)");
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(shared.read_whole_journal(journal).done());
  EXPECT_EQ(journal.size(), 3u);  // no number used by a refusal

  // The rest in full: the period may then be invoiced again, under a new
  // number, and Bravo's invoice stays as it was.
  const CreditNoteIssue rest = issue_credit_note_on(shared, "2027-0001", true, "", "Bail résilié", tenth);
  ASSERT_TRUE(rest.done()) << rest.result.reason;
  EXPECT_EQ(rest.issued.number, "2027-0004");
  EXPECT_EQ(rest.issued.with_tax_cents, -386000);
  EXPECT_EQ(issue_credit_note_on(shared, "2027-0001", true, "", "Encore", tenth).refusal->field, "Avoir total");
  const MonthIssue again = issue_month_invoices(shared, 4, 2027, tenth);
  ASSERT_TRUE(again.done()) << again.result.reason << again.refusal.value_or("");
  EXPECT_EQ(again.numbered, (std::vector<std::string>{"2027-0005"}));
  ASSERT_EQ(again.invoices.size(), 2u);
  EXPECT_EQ(again.invoices[1].number, "2027-0002");

  // The accounts read the credit notes as such, amounts positive.
  AccountRecords records;
  ASSERT_TRUE(read_account_records(shared, records).done());
  std::vector<std::string> notes;
  for (const AccountDocument& d : records.documents)
    if (d.is_credit_note())
      notes.push_back(d.number + " " + d.credited_number + " " + std::to_string(d.with_tax()) + " " +
                      std::to_string(d.rent) + " " + std::to_string(d.provisions));
  EXPECT_EQ(notes, (std::vector<std::string>{"2027-0003 2027-0001 100000 77160 6173",
                                             "2027-0004 2027-0001 386000 297840 23827"}));
}

TYPED_TEST(RegisterRules, AnInvoiceNeverCoversADayThatAnotherOfItsAccountCovers) {
  JournalRequest april = request("a", 4, "2027-04-01");
  april.first_day = "2027-04-01";
  april.last_day = "2027-06-30";
  JournalRequest may = request("a", 5, "2027-05-01");
  may.first_day = "2027-05-01";
  may.last_day = "2027-07-31";
  JournalRequest other = may;
  other.tenant_key = "b";
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, {april}, issued).done());
  const RegisterResult twice = this->desk->issue_invoices(2027, {other, may}, issued);
  EXPECT_EQ(twice.reason,
            "la facture de Locataire a du 01/05/2027 au 31/07/2027 couvrirait des jours déjà facturés par "
            "la facture n° 2027-0001 (du 01/04/2027 au 30/06/2027)");
  // The days that follow, or another account's, are its own.
  JournalRequest july = may;
  july.period_month = 7;
  july.first_day = "2027-07-01";
  ASSERT_TRUE(this->desk->issue_invoices(2027, {other, july}, issued).done());
  EXPECT_EQ(issued.at(1).number, "2027-0003");
}

// The corrections that used to bill a day twice or forget one, each worked
// by hand: a quarter of this tenant is 3 750 € of rent and 300 € of
// provisions before tax, a month 1 250 € and 100 €.
TYPED_TEST(RegisterRules, ACorrectedScheduleBillsOnlyTheDaysLeftAndSaysTheOthers) {
  struct Case {
    const char* what;
    const char* periodicity;
    const char* review;
    const char* ending;
    int issued_month;
    std::function<void(CustomerDataCustomer&)> correction;
    int month;  // the list then looked at
    std::vector<std::string> drafts;      // first line of each draft
    std::vector<std::string> uncovered;   // as the list says them
  };
  const std::vector<Case> cases = {
      {"review month moved from January to February", "Trimestrielle", "Janvier", "", 1,
       [](CustomerDataCustomer& t) { t.RentReview = "Février"; }, 2,
       // 01/02–30/04 less January's quarter: April alone, 30 days of 89.
       {"Loyer du 01/04/2027 au 30/04/2027"}, {}},
      {"monthly made quarterly after January", "Mensuelle", "Janvier", "", 1,
       [](CustomerDataCustomer& t) { t.RentPeriodicity = "Trimestrielle"; }, 2, {},
       {"du 01/02/2027 au 28/02/2027"}},
      {"lease extended after a prorated month", "Mensuelle", "Janvier", "15/01/2027", 1,
       [](CustomerDataCustomer& t) { t.RentEnding = "31/03/2027"; }, 1,
       {"Loyer du 16/01/2027 au 31/01/2027"}, {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    TypeParam fresh;
    std::unique_ptr<TenantRegister> shared = fresh.open();
    ASSERT_TRUE(shared->write_company({}, sample_company().to_fields()).done());
    CustomerDataCustomer record = sample_tenant("Alpha");
    record.RentPeriodicity = one.periodicity;
    record.RentReview = one.review;
    record.RentBeginning = "01/01/2027";
    record.RentEnding = one.ending;
    ASSERT_TRUE(shared->add_tenant(record).done());
    const CalendarDate day{2027, 1, 1};
    ASSERT_TRUE(issue_month_invoices(*shared, one.issued_month, 2027, day).done());
    std::vector<TenantRow> rows;
    ASSERT_TRUE(shared->read_tenants(rows).done());
    CustomerDataCustomer edited = rows.at(0).record;
    one.correction(edited);
    ASSERT_TRUE(shared->update_tenant(rows.at(0).identity, rows.at(0).record, edited).done());
    MonthInvoices list;
    ASSERT_TRUE(read_month_invoices(*shared, one.month, 2027, day, list).done());
    std::vector<std::string> drafts, uncovered;
    for (const MonthInvoice& invoice : list.invoices)
      if (!invoice.is_issued()) drafts.push_back(invoice.draft.lines.at(0).label);
    for (const UncoveredDays& left : list.uncovered) uncovered.push_back(left.days.french());
    EXPECT_EQ(drafts, one.drafts);
    EXPECT_EQ(uncovered, one.uncovered);
  }
}
