// The schema's version of a register file: a file of the previous release
// migrated with its copy kept, version 0 left as it is, a version this
// program does not know only read, a failed migration leaving the file as
// it was.
#include "invoices/invoice_pdf.h"
#include "invoices/month_invoices.h"
#include "payments/account_records.h"
#include "payments/credit_note_issue.h"
#include "register/file_schema.h"
#include "register/schema_steps.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;


namespace {

// The program's version, and the one after it that it does not know.
const std::string kNow = std::to_string(schema_steps::kVersion);
const std::string kNext = std::to_string(schema_steps::kVersion + 1);

const std::string kFixtures = std::string(PROJECT_SOURCE_DIR) + "/tests/fixtures/";

CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

std::string version_of(const std::string& path) { return query(path, "PRAGMA user_version")[0][0]; }

// The files of `dir` whose names start with `prefix`.
std::vector<std::string> files_named(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A register as the previous release left it: the company and the journal,
// no version recorded.
std::string previous_release(const TempDir& dir, const std::string& name = "registre.db") {
  const std::string path = dir.file(name);
  fs::copy_file(kFixtures + "registre-avant.db", path);
  chmod(path.c_str(), 0644);
  return path;
}

// Every table's rows, typed, with the schema and the version: what a copy
// must give back, whatever pages SQLite wrote it in.
Rows contents(const std::string& path) {
  Rows all = query(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  all.push_back({version_of(path)});
  for (const auto& table : query(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    std::string columns;
    for (const auto& column : query(path, "SELECT name FROM pragma_table_info('" + table[0] + "')"))
      columns += std::string(columns.empty() ? "" : " || ',' || ") + "quote(" + column[0] + ")";
    for (auto& row : query(path, "SELECT " + columns + " FROM " + table[0] + " ORDER BY rowid"))
      all.push_back(row);
  }
  return all;
}

std::string normalised(std::string text) {
  // The amounts' no-break spaces, as pdftotext gives them.
  for (const char* space : {"\u202f", "\u00a0"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;)
      text.replace(at, std::string(space).size(), " ");
  return text;
}

}  // namespace

TEST(FileSchema, ARegisterOfThePreviousReleaseIsMigratedWithItsCopyKeptAndReprintsIdentically) {
  TempDir dir;
  const std::string path = previous_release(dir);
  ASSERT_EQ(version_of(path), "0");
  {
    SqliteRegister file{Text(path)};
    GlibCapture capture;
    std::vector<TenantRow> rows;
    ASSERT_TRUE(file.read_tenants(rows).done());
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(file.migration_copy(), path + ".avant-v1");
    EXPECT_FALSE(file.read_only_reason());

    // April 2027 again: the two invoices come back numbered as they were,
    // and print as the previous release printed them.
    const MonthIssue again = issue_month_invoices(file, 4, 2027, CalendarDate{2027, 4, 20});
    ASSERT_TRUE(again.done()) << again.result.reason << again.refusal.value_or("");
    EXPECT_TRUE(again.numbered.empty());
    std::string error;
    ASSERT_TRUE(write_invoices_pdf(dir.file("again.pdf"), again.invoices, error)) << error;
  }
  EXPECT_EQ(normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + dir.file("again.pdf") + "' -")),
            normalised(read_file(kFixtures + "registre-avant-factures.txt")));
  EXPECT_EQ(version_of(path), kNow);
  EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  // The copy is the file as it was, for its owner alone.
  EXPECT_EQ(contents(path + ".avant-v1"), contents(kFixtures + "registre-avant.db"));
  struct stat info {};
  ASSERT_EQ(stat((path + ".avant-v1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Opened again: nothing more to migrate, no other copy.
  SqliteRegister file{Text(path)};
  std::vector<TenantRow> rows;
  ASSERT_TRUE(file.read_tenants(rows).done());
  EXPECT_EQ(files_named(dir.path(), "registre.db.avant"), (std::vector<std::string>{"registre.db.avant-v1"}));

  // Its invoices take credit notes, which give back the days their pages
  // printed, and a period cancelled in full is invoiced again.
  const CalendarDate later{2027, 4, 21};
  const CreditNoteIssue note = issue_credit_note_on(file, "2027-0001", true, "", "Loyer erroné", later);
  ASSERT_TRUE(note.done()) << note.result.reason << (note.refusal ? note.refusal->message : "");
  EXPECT_EQ(note.issued.number, "2027-0003");
  EXPECT_EQ(note.issued.first_day + " " + note.issued.last_day, "2027-04-01 2027-04-30");
  CompanyFields company;
  bool exists = false;
  ASSERT_TRUE(file.read_company(company, exists).done());
  CompanyFields completed = company;
  completed["share_capital"] = "1000";
  completed["rcs_city"] = "Lyon";
  ASSERT_TRUE(file.write_company(company, completed).done());
  const MonthIssue after = issue_month_invoices(file, 4, 2027, later);
  ASSERT_TRUE(after.done()) << after.result.reason << after.refusal.value_or("");
  EXPECT_EQ(after.numbered, (std::vector<std::string>{"2027-0004"}));
}

// The accounts of a register written before its entries kept their rent,
// provisions and due date beside their content read as they did; entries
// written now keep them, and read the same from them as from their content.
TEST(FileSchema, ARegisterOfThePreviousReleaseReadsTheSameSituationAndNewEntriesKeepTheirAmounts) {
  TempDir dir;
  const std::string path = previous_release(dir);
  SqliteRegister file{Text(path)};
  GlibCapture capture;
  const auto situation_at = [&](const CalendarDate& day) {
    std::optional<AccountBook> book;
    const RegisterResult read = read_account_book(file, book);
    EXPECT_TRUE(read.done()) << read.reason;
    std::vector<std::string> rows;
    if (!book) return rows;
    for (const SituationRow& r : book->situation({}, day, false).rows)
      rows.push_back(r.code + " " + r.company + " " + std::to_string(r.invoiced) + " " +
                     std::to_string(r.credited) + " " + std::to_string(r.balance) + " " +
                     (r.oldest_unpaid_due ? r.oldest_unpaid_due->iso() : "-") + " " + std::to_string(r.days_late));
    return rows;
  };
  // Both invoices fall due on 01/04/2027: 29 days late on 30/04.
  const CalendarDate day{2027, 4, 30};
  EXPECT_EQ(situation_at(day), (std::vector<std::string>{
                                   "411B Boulangerie Épi d'Or 156000 0 156000 2027-04-01 29",
                                   "411C Cabinet Lefèvre & Associés 936000 0 936000 2027-04-01 29"}));
  EXPECT_EQ(query(path, "SELECT Number, RentCents, ProvisionsCents, DueDate FROM Invoice ORDER BY Number"),
            (Rows{{"2027-0001", "0", "0", ""}, {"2027-0002", "0", "0", ""}}));

  // 100 € off 7 800 € + 1 560 € of VAT: 8 333 before tax (100 × 7 800 / 9 360,
  // rounded), of which 8 013 rent (8 333 × 7 500 / 7 800) and 320 provisions.
  const CreditNoteIssue note = issue_credit_note_on(file, "2027-0002", false, "100", "Remise", CalendarDate{2027, 4, 21});
  ASSERT_TRUE(note.done()) << note.result.reason << (note.refusal ? note.refusal->message : "");
  EXPECT_EQ(query(path, "SELECT RentCents, ProvisionsCents, VatCents, DueDate FROM Invoice WHERE Number='2027-0003'"),
            (Rows{{"-8013", "-320", "-1667", "2027-04-21"}}));
  EXPECT_EQ(situation_at(day), (std::vector<std::string>{
                                   "411B Boulangerie Épi d'Or 156000 0 156000 2027-04-01 29",
                                   "411C Cabinet Lefèvre & Associés 936000 10000 926000 2027-04-01 29"}));

  // A full credit note and the period invoiced again: every entry written
  // now reads from its columns what its content says.
  ASSERT_TRUE(issue_credit_note_on(file, "2027-0001", true, "", "Loyer erroné", CalendarDate{2027, 4, 21}).done());
  CompanyFields company;
  bool exists = false;
  ASSERT_TRUE(file.read_company(company, exists).done());
  CompanyFields completed = company;
  completed["share_capital"] = "1000";
  completed["rcs_city"] = "Lyon";
  ASSERT_TRUE(file.write_company(company, completed).done());
  ASSERT_TRUE(issue_month_invoices(file, 4, 2027, CalendarDate{2027, 4, 21}).done());
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(file.read_whole_journal(journal).done());
  ASSERT_EQ(journal.size(), 5u);
  const auto told = [](const AccountDocument& d) {
    return d.number + " " + d.issue_date.iso() + " " + d.due_date.iso() + " " + d.tenant_code + " " +
           std::to_string(d.rent) + " " + std::to_string(d.provisions) + " " + std::to_string(d.vat) + " " +
           std::to_string(d.is_credit_note()) + " " + d.credited_number + " " + d.reason;
  };
  for (std::size_t i = 2; i < journal.size(); ++i) {
    SCOPED_TRACE(journal[i].number);
    EXPECT_FALSE(journal[i].due_date.empty());
    JournalEntry from_content = journal[i];
    from_content.due_date.clear();
    AccountDocument columns, content;
    std::string error;
    ASSERT_TRUE(account_document_from_journal(journal[i], columns, error)) << error;
    ASSERT_TRUE(account_document_from_journal(from_content, content, error)) << error;
    EXPECT_EQ(told(columns), told(content));
  }
}

TEST(FileSchema, ACopyAlreadyThereIsNeverOverwritten) {
  TempDir dir;
  const std::string path = previous_release(dir);
  write_file(path + ".avant-v1", "copie de l'utilisateur");
  write_file(path + ".avant-v1-2", "autre copie");
  SqliteRegister file{Text(path)};
  std::vector<TenantRow> rows;
  ASSERT_TRUE(file.read_tenants(rows).done());
  EXPECT_EQ(file.migration_copy(), path + ".avant-v1-3");
  EXPECT_EQ(read_file(path + ".avant-v1"), "copie de l'utilisateur");
  EXPECT_EQ(read_file(path + ".avant-v1-2"), "autre copie");
  EXPECT_EQ(contents(path + ".avant-v1-3"), contents(kFixtures + "registre-avant.db"));
}

TEST(FileSchema, ARegisterOfOnlyTheCustomerTableIsLeftAsItIsUntilTheCompanyOrTheJournalIsWritten) {
  TempDir dir;
  const std::string path = dir.file("registre.db");
  {
    SqliteRegister file{Text(path)};
    GlibCapture quiet;
    ASSERT_EQ(file.create(), 0);
    ASSERT_TRUE(file.add_tenant(tenant("Alpha")).done());
  }
  const std::string before = read_file(path);
  SqliteRegister file{Text(path)};
  GlibCapture quiet;
  std::vector<TenantRow> rows;
  CompanyFields company;
  bool exists = true;
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(file.read_overview(rows).done());
  ASSERT_TRUE(file.read_tenants(rows).done());
  ASSERT_TRUE(file.read_company(company, exists).done());
  ASSERT_TRUE(file.read_journal(2027, journal).done());
  ASSERT_TRUE(file.read_journal_period(2027, 4, journal).done());
  // A tenant's edit needs no table of ours either.
  RowIdentity identity = rows.at(0).identity;
  CustomerDataCustomer edited = rows.at(0).record;
  edited.PhoneNumber = "01 02 03 04 05";
  ASSERT_TRUE(file.update_tenant(identity, rows.at(0).record, edited).done());
  EXPECT_EQ(version_of(path), "0");
  EXPECT_EQ(query(path, "SELECT name FROM sqlite_master WHERE type='table'"), (Rows{{"Customer"}}));
  EXPECT_NE(read_file(path), before);  // the edit, and only it

  ASSERT_TRUE(file.write_company({}, {{"Nom", "SCI Velmora"}}).done());
  EXPECT_EQ(version_of(path), kNow);
  EXPECT_EQ(query(path, "SELECT count(*) FROM sqlite_master WHERE name IN ('Company', 'Invoice')"),
            (Rows{{"2"}}));
  // Nothing that was there is changed: no copy is needed.
  EXPECT_TRUE(files_named(dir.path(), "registre.db.avant").empty());
}

TEST(FileSchema, AVersionThisProgramDoesNotKnowIsReadAndNeverWritten) {
  struct Case {
    int version;
    std::string said;
  };
  for (const Case& one : {Case{schema_steps::kVersion + 1,
                               "le registre est en version " + kNext + ", plus récente que celle que ce "
                                  "programme connaît (version " + kNow + ") : il est ouvert en lecture seule ; "
                                  "mettez Velmora à jour pour le modifier"},
                          Case{-7, "le registre porte un numéro de version qui n'est pas celui de "
                                   "Velmora (la version " + kNow + " est la sienne) : il est ouvert en lecture "
                                   "seule"}}) {
    SCOPED_TRACE(one.version);
    TempDir dir;
    const std::string path = previous_release(dir);
    ASSERT_TRUE(exec_sql(path, "PRAGMA user_version = " + std::to_string(one.version)));
    const std::string before = read_file(path);
    SqliteRegister file{Text(path)};
    GlibCapture quiet;
    std::vector<TenantRow> rows;
    ASSERT_TRUE(file.read_tenants(rows).done());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(file.read_only_reason(), std::string(one.said));
    RowIdentity identity = rows[0].identity;
    CustomerDataCustomer edited = rows[0].record;
    edited.PhoneNumber = "01 02 03 04 05";
    std::vector<JournalEntry> issued;
    JournalRequest request;
    request.issue_date = "2027-05-02";
    request.tenant_key = "x";
    const std::vector<std::pair<const char*, std::function<RegisterResult()>>> writes = {
        {"add", [&] { return file.add_tenant(tenant("Beta")); }},
        {"edit", [&] { return file.update_tenant(identity, rows[0].record, edited); }},
        {"delete", [&] { return file.delete_tenant(rows[0].identity, rows[0].record.CompanyName); }},
        {"company", [&] { return file.write_company({}, {{"Nom", "Autre"}}); }},
        {"issue", [&] { return file.issue_invoices(2027, {request}, issued); }},
    };
    for (const auto& [what, write] : writes) {
      SCOPED_TRACE(what);
      const RegisterResult result = write();
      EXPECT_EQ(result.outcome, RegisterOutcome::refused);
      EXPECT_EQ(result.reason, one.said);
    }
    EXPECT_TRUE(read_file(path) == before) << "the register was changed";
    EXPECT_TRUE(files_named(dir.path(), "registre.db.avant").empty());
  }
}

// Locked by another program, on read-only media, on a full disk: the file
// stays byte for byte as it was, no copy is left, and it is still read.
TEST(FileSchema, AFailedMigrationLeavesTheFileAsItWasAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& path)> prepare;
    // Runs the opening; true when it went as expected.
    std::function<bool(const std::function<bool()>&)> run;
    const char* said;
    std::function<void(const std::string& path)> undo = [](const std::string&) {};
  };
  auto opened_and_read = [](const std::string& path, const char* said) {
    SqliteRegister file{Text(path)};
    GlibCapture capture;
    std::vector<TenantRow> rows;
    const bool read = file.read_tenants(rows).done() && rows.size() == 3;
    return read && capture.out.find("le registre n'a pas pu être mis en version " + kNow + " et reste tel "
                                    "qu'il était") != std::string::npos &&
           capture.out.find(said) != std::string::npos;
  };
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> holder(nullptr, sqlite3_close);
  const std::vector<Case> cases = {
      {"locked",
       [&](const std::string&, const std::string& path) {
         sqlite3* raw = nullptr;
         sqlite3_open(path.c_str(), &raw);
         holder.reset(raw);
         sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
       },
       [](const std::function<bool()>& body) { return body(); }, "verrouillé"},
      {"read-only",
       [](const std::string& dir, const std::string& path) {
         chmod(path.c_str(), 0444);
         chmod(dir.c_str(), 0755);
       },
       [](const std::function<bool()>& body) { return run_unprivileged(body); }, "lecture seule"},
      {"full",
       [](const std::string&, const std::string&) {},
       [](const std::function<bool()>& body) {
         return run_in_child([&] {
           // No file may grow past its first kilobyte: the copy and the
           // journal of the migration both would.
           signal(SIGXFSZ, SIG_IGN);
           rlimit limit{1024, 1024};
           setrlimit(RLIMIT_FSIZE, &limit);
           return body();
         });
       },
       "disque"},
      // The first steps done, the last one fails: none of them is kept.
      {"a step failing halfway",
       [](const std::string&, const std::string& path) {
         exec_sql(path, "DROP TABLE Invoice; CREATE TABLE InvoicePeriod (x)");
       },
       [](const std::function<bool()>& body) { return body(); }, "InvoicePeriod",
       [](const std::string& path) { exec_sql(path, "DROP TABLE InvoicePeriod"); }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    TempDir dir;
    const std::string path = previous_release(dir);
    one.prepare(dir.path(), path);
    const std::string before = read_file(path);
    EXPECT_TRUE(one.run([&] { return opened_and_read(path, one.said); }));
    holder.reset();
    EXPECT_TRUE(read_file(path) == before) << "the register was changed";
    EXPECT_EQ(files_named(dir.path(), "registre.db"), (std::vector<std::string>{"registre.db"}));
    // The cause gone, the next opening migrates it.
    chmod(dir.path().c_str(), 0700);
    chmod(path.c_str(), 0600);
    one.undo(path);
    SqliteRegister file{Text(path)};
    std::vector<TenantRow> rows;
    ASSERT_TRUE(file.read_tenants(rows).done());
    EXPECT_EQ(version_of(path), kNow);
  }
}

// Killed at any moment of its migration, the file is found as it was or
// fully migrated, never in between.
TEST(FileSchema, AMigrationKilledAtAnyMomentLeavesTheFileAsItWasOrWhole) {
  TempDir dir;
  const std::string sound = previous_release(dir, "sain.db");
  // Long enough to copy and migrate that a kill falls inside; without the
  // index, as a release that never issued left it, so that a step adds it.
  ASSERT_TRUE(exec_sql(sound, "DROP INDEX InvoicePeriod; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 20000) INSERT INTO Customer (CompanyName, TenantAddress) "
                              "SELECT printf('T%05d', i), hex(randomblob(300)) FROM n;"));
  const Rows as_it_was = contents(sound);
  // A child that opens a copy of it, killed after `delay` microseconds or
  // left to finish when negative.
  auto migrate = [&](const std::string& path, gint64 delay) {
    fs::copy_file(sound, path);
    const pid_t child = fork();
    if (child == 0) {
      SqliteRegister file{Text(path)};
      std::vector<TenantRow> rows;
      file.read_overview(rows);
      _exit(0);
    }
    if (delay >= 0) {
      g_usleep(static_cast<gulong>(delay));
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
  };
  const gint64 start = g_get_monotonic_time();
  migrate(dir.file("mesure.db"), -1);
  const gint64 length = g_get_monotonic_time() - start;
  ASSERT_EQ(version_of(dir.file("mesure.db")), kNow);
  int before = 0, whole = 0;
  for (int step = 0; step <= 24; ++step) {
    const gint64 delay = length * step / 20;
    SCOPED_TRACE(delay);
    const std::string path = dir.file("registre-" + std::to_string(step) + ".db");
    migrate(path, delay);
    // The next program to open it finds it consistent.
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    if (version_of(path) == "0") {
      EXPECT_EQ(contents(path), as_it_was);
      ++before;
    } else {
      EXPECT_EQ(version_of(path), kNow);
      EXPECT_EQ(query(path, "SELECT count(*) FROM Customer"), (Rows{{"20003"}}));
      EXPECT_EQ(query(path, "SELECT count(*) FROM sqlite_master WHERE name='InvoicePeriod'"), (Rows{{"1"}}));
      ++whole;
    }
  }
  // Both ends were reached: the kills fell before and after the commit.
  EXPECT_GT(before, 0);
  EXPECT_GT(whole, 0);
}
