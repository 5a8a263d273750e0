// Every lock another program can hold on the register, against every path
// that writes: a lock released within the wait is waited for and the write
// done; one held past it refuses the write, which can be tried again and
// then succeeds; a journal left by a program that died is rolled back and
// the write done. Nothing half-written in any case.
#include "customer/sqlite_handles.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/main_loop.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Another program: runs `hold` in a child, which says "held" on a pipe
// once its lock is taken, keeps it `seconds`, then lets go (or dies).
class OtherProgram {
 public:
  OtherProgram(const std::string& path, const std::string& sql, double seconds,
               bool dies = false) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      sqlite3* db = nullptr;
      if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(2);
      sqlite3_busy_timeout(db, 20000);
      // A small cache spills the change into the file before the commit,
      // so that a death leaves a journal that must be rolled back.
      sqlite3_exec(db, "PRAGMA cache_size=1", nullptr, nullptr, nullptr);
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
      if (write(ready[1], "held", 4) != 4) _exit(4);
      usleep(static_cast<useconds_t>(seconds * 1e6));
      if (dies) _exit(9);  // no commit, no rollback: as a power cut would leave it
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }
    close(ready[1]);
    char said[4];
    EXPECT_EQ(read(ready[0], said, sizeof said), 4) << "the other program never held its lock";
    close(ready[0]);
  }
  ~OtherProgram() { finish(); }
  // Lets go at once, as a program that is closed does.
  void stop() {
    if (pid > 0) kill(pid, SIGKILL);
    finish();
  }
  void finish() {
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  pid_t pid = -1;
};

struct Path {
  const char* name;
  std::function<RegisterResult(SqliteRegister&, int attempt)> write;
  const char* written;  // SQL whose answer changes once the write is done
};

JournalRequest invoice(int attempt) {
  JournalRequest request;
  request.issue_date = "2027-04-01";
  request.tenant_key = "locataire-" + std::to_string(attempt);
  request.period_year = 2027;
  request.period_month = 4;
  request.content = "facture";
  return request;
}

const std::vector<Path>& paths() {
  static const std::vector<Path> every = {
      {"add",
       [](SqliteRegister& shared, int attempt) {
         CustomerDataCustomer record;
         record.CompanyName = "Ajout " + std::to_string(attempt);
         return shared.add_tenant(record);
       },
       "SELECT count(*) FROM Customer WHERE CompanyName LIKE 'Ajout %'"},
      {"edit",
       [](SqliteRegister& shared, int attempt) {
         std::vector<TenantRow> rows;
         shared.read_tenants(rows);
         for (TenantRow& row : rows) {
           if (row.record.CompanyName != "Fixe") continue;
           CustomerDataCustomer edited = row.record;
           edited.PhoneNumber = "0" + std::to_string(attempt);
           return shared.update_tenant(row.identity, row.record, edited);
         }
         return RegisterResult::with(RegisterOutcome::failed, "no row");
       },
       "SELECT PhoneNumber FROM Customer WHERE CompanyName='Fixe'"},
      {"delete",
       [](SqliteRegister& shared, int) {
         std::vector<TenantRow> rows;
         shared.read_tenants(rows);
         for (TenantRow& row : rows)
           if (row.record.CompanyName == "Partant")
             return shared.delete_tenant(row.identity, row.record.CompanyName);
         return RegisterResult::with(RegisterOutcome::failed, "no row");
       },
       "SELECT count(*) FROM Customer WHERE CompanyName='Partant'"},
      {"company",
       [](SqliteRegister& shared, int attempt) {
         CompanyFields shown;
         bool exists = false;
         shared.read_company(shown, exists);
         CompanyFields edited = shown;
         edited["name"] = "SCI " + std::to_string(attempt);
         return shared.write_company(shown, edited);
       },
       "SELECT group_concat(Value) FROM Company"},
      {"invoices",
       [](SqliteRegister& shared, int attempt) {
         std::vector<JournalEntry> issued;
         return shared.issue_invoices(2027, {invoice(attempt)}, issued);
       },
       "SELECT count(*) FROM Invoice"},
  };
  return every;
}

class LockStatesTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    ASSERT_TRUE(exec_sql(path, "INSERT INTO Customer (CompanyName) VALUES ('Fixe'), ('Partant')"));
    // The company and journal tables exist, so that each lock is taken on
    // a register that has them.
    CompanyFields none;
    ASSERT_TRUE(shared.write_company(none, {{"city", "Dole"}}).done());
    std::vector<JournalEntry> issued;
    ASSERT_TRUE(shared.issue_invoices(2026, {invoice(-1)}, issued).done());
  }

  std::string answer(const char* sql) {
    const Rows rows = query(path, sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }

  // Runs `path` while another program holds `lock`: whether it waits and
  // succeeds, or is refused and succeeds when tried again after.
  void run(const Path& write, const std::string& lock, double seconds, bool refused,
           bool dies = false) {
    SCOPED_TRACE(write.name);
    const std::string before = answer(write.written);
    GlibCapture quiet;
    OtherProgram other(path, lock, seconds, dies);
    lock_wait::begin_action();
    const RegisterResult first = write.write(shared, 1);
    if (refused) {
      EXPECT_EQ(first.outcome, RegisterOutcome::unavailable) << first.reason;
      EXPECT_TRUE(first.can_retry());
      EXPECT_NE(first.reason.find("verrouillé"), std::string::npos) << first.reason;
      other.finish();
      EXPECT_EQ(answer(write.written), before) << "a refused write left something";
      lock_wait::begin_action();
      const RegisterResult again = write.write(shared, 2);
      EXPECT_TRUE(again.done()) << again.reason;
    } else {
      EXPECT_TRUE(first.done()) << first.reason;
      other.finish();
    }
    EXPECT_NE(answer(write.written), before) << "the write never landed";
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  }

  TempDir dir;
  std::string path = dir.file("registre.db");
  SqliteRegister shared{path};
};

}  // namespace

// A writer that commits within a second: the write waits for it.
TEST_F(LockStatesTest, AWriteLockReleasedWithinTheWaitIsWaitedFor) {
  for (const Path& write : paths())
    run(write, "BEGIN IMMEDIATE; UPDATE Customer SET TenantAddress='x' WHERE CompanyName='Fixe';",
        1.0, false);
}

// What the other program committed while a write waited for it is not
// announced as the write's rows alone.
TEST_F(LockStatesTest, AChangeCommittedWhileAWriteWaitedIsAnnouncedWithIt) {
  std::vector<RegisterChange> changes;
  shared.signal_changed.connect([&changes](const RegisterChange& change) { changes.push_back(change); });
  shared.watch();
  for (const Path& write : paths()) {
    SCOPED_TRACE(write.name);
    changes.clear();
    run(write, "BEGIN IMMEDIATE; INSERT INTO Customer (CompanyName) VALUES ('Zèbre');", 1.0,
        false);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back().everything);
  }
}

TEST_F(LockStatesTest, AnExclusiveLockReleasedWithinTheWaitIsWaitedFor) {
  for (const Path& write : paths()) run(write, "BEGIN EXCLUSIVE;", 1.0, false);
}

// A reader that stays, and a writer waiting behind it to commit (the
// pending lock, which keeps new readers out too).
TEST_F(LockStatesTest, APendingCommitWaitingForAReaderIsWaitedFor) {
  for (const Path& write : paths()) {
    SCOPED_TRACE(write.name);
    OtherProgram reader(path, "BEGIN; SELECT count(*) FROM Customer;", 1.0);
    // Its commit, right after it says "held", waits for the reader.
    run(write, "BEGIN IMMEDIATE; UPDATE Customer SET TenantAddress='y' WHERE CompanyName='Fixe';",
        0.0, false);
  }
}

TEST_F(LockStatesTest, ALockHeldPastTheWaitRefusesTheWriteUntilItIsGone) {
  for (const Path& write : paths()) run(write, "BEGIN IMMEDIATE;", 6.0, true);
  run(paths()[0], "BEGIN EXCLUSIVE;", 6.0, true);
}

// A program killed in the middle of a write leaves its journal behind: the
// next write rolls it back first, and its half of a change never shows.
TEST_F(LockStatesTest, AJournalLeftByADeadProgramIsRolledBackFirst) {
  for (const Path& write : paths()) {
    run(write,
        "BEGIN IMMEDIATE; UPDATE Customer SET TenantAddress=hex(randomblob(3000)) "
        "WHERE CompanyName='Fixe';",
        0.0, false, true);
    EXPECT_EQ(answer("SELECT quote(TenantAddress) FROM Customer WHERE CompanyName='Fixe'"),
              "NULL");
  }
}

// One action waits for another program's lock at most the limit in all,
// however many connections it opens and statements get through between
// its waits: every write here, each on a register of its own, in one
// action, against a lock held past the limit.
TEST_F(LockStatesTest, OneActionWaitsAtMostTheLimitInAllOverEveryConnectionItOpens) {
  GlibCapture quiet;
  OtherProgram other(path, "BEGIN IMMEDIATE;", 60.0);
  lock_wait::begin_action();
  gint64 start = 0, end = 0;
  // Run from the loop, as a click is.
  auto action = [&] {
    start = g_get_monotonic_time();
    int attempt = 10;
    for (const Path& write : paths()) {
      SCOPED_TRACE(write.name);
      SqliteRegister desk{path};
      std::vector<TenantRow> rows;
      EXPECT_TRUE(desk.read_tenants(rows).done());  // a reader gets through
      EXPECT_EQ(write.write(desk, ++attempt).outcome, RegisterOutcome::unavailable);
    }
    end = g_get_monotonic_time();
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        (*static_cast<decltype(action)*>(data))();
        return G_SOURCE_REMOVE;
      },
      &action);
  ASSERT_TRUE(run_until([&] { return end != 0; }, 60));
  const double waited = static_cast<double>(end - start) / 1e6;
  other.stop();
  // The limit is 5 s; one wait too many would be 10.
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 7.5);
}
