// Each way the register's file can fail a write, against each path that
// writes: the outcome and the reason the window will show, nothing made
// at the register's place, and the next write done once the file is back.
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Write = std::function<RegisterResult(SqliteRegister&)>;

struct WritePath {
  const char* name;
  Write write;
};

JournalRequest invoice(const std::string& tenant) {
  JournalRequest request;
  request.issue_date = "2027-04-01";
  request.tenant_key = tenant;
  request.period_year = 2027;
  request.period_month = 4;
  request.content = std::string(4000, 'f');
  return request;
}

// Each write path, given rows read while the register was sound.
std::vector<WritePath> write_paths(const std::vector<TenantRow>& rows) {
  return {
      {"add",
       [](SqliteRegister& shared) {
         CustomerDataCustomer record;
         record.CompanyName = "Nouveau";
         record.TenantAddress = std::string(20000, 'a');
         return shared.add_tenant(record);
       }},
      {"edit",
       [rows](SqliteRegister& shared) {
         RowIdentity row = rows.at(0).identity;
         CustomerDataCustomer edited = rows.at(0).record;
         edited.TenantAddress = std::string(20000, 'e');
         return shared.update_tenant(row, rows.at(0).record, edited);
       }},
      {"delete",
       [rows](SqliteRegister& shared) {
         return shared.delete_tenant(rows.at(1).identity, rows.at(1).record.CompanyName);
       }},
      {"company",
       [](SqliteRegister& shared) {
         return shared.write_company({{"city", "Dole"}}, {{"city", std::string(20000, 'c')}});
       }},
      {"invoices",
       [](SqliteRegister& shared) {
         std::vector<JournalEntry> issued;
         return shared.issue_invoices(2027, {invoice("locataire")}, issued);
       }},
  };
}

class RegisterFailuresTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    SqliteRegister maker(path);
    ASSERT_EQ(maker.create(), 0);
    ASSERT_TRUE(exec_sql(path, "INSERT INTO Customer (CompanyName) VALUES ('Alpha'), ('Beta')"));
    ASSERT_TRUE(maker.write_company({}, {{"city", "Dole"}}).done());
    std::vector<JournalEntry> issued;
    ASSERT_TRUE(maker.issue_invoices(2026, {invoice("avant")}, issued).done());
    ASSERT_TRUE(maker.read_tenants(rows).done());
    ASSERT_EQ(rows.size(), 2u);
  }

  // A copy of the register as it was, to put back after each case.
  std::string kept() {
    const std::string copy = dir.file("kept.db");
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  TempDir dir;
  std::string path = dir.file("registre.db");
  std::vector<TenantRow> rows;
};

}  // namespace

TEST_F(RegisterFailuresTest, AMovedOrReplacedRegisterRefusesEveryWriteAndIsNeverMadeAgain) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;
    RegisterOutcome outcome;
    const char* reason;
  } failures[] = {
      {"moved away", [](const std::string& at) { fs::rename(at, at + ".parti"); },
       RegisterOutcome::failed, "introuvable"},
      {"replaced by another file",
       [](const std::string& at) {
         fs::remove(at);
         write_file(at, std::string(8192, 'Z'));
       },
       RegisterOutcome::failed, "n'est pas une base de données"},
      {"replaced by a folder",
       [](const std::string& at) {
         fs::remove(at);
         fs::create_directory(at);
       },
       RegisterOutcome::failed, "ne peut pas être ouvert"},
  };
  const std::string sound = kept();
  for (const auto& failure : failures) {
    for (const WritePath& write : write_paths(rows)) {
      SCOPED_TRACE(std::string(failure.name) + ", " + write.name);
      fs::remove_all(path);
      fs::remove(path + ".parti");
      fs::copy_file(sound, path);
      SqliteRegister shared(path);
      failure.spoil(path);
      const auto before = fs::exists(path) && fs::is_regular_file(path) ? read_file(path) : "";
      GlibCapture capture;
      const RegisterResult result = write.write(shared);
      EXPECT_EQ(result.outcome, failure.outcome) << result.reason;
      EXPECT_FALSE(result.can_retry());
      EXPECT_NE(result.reason.find(failure.reason), std::string::npos) << result.reason;
      // Nothing made or changed where the register was.
      if (std::string(failure.name) == "moved away") {
        EXPECT_FALSE(fs::exists(path));
      } else if (fs::is_regular_file(path)) {
        EXPECT_TRUE(read_file(path) == before) << "the file in its place was changed";
      }
      // Back in its place: the same register writes again.
      fs::remove_all(path);
      fs::copy_file(sound, path);
      const RegisterResult again = write.write(shared);
      EXPECT_TRUE(again.done()) << again.reason;
    }
  }
}

// As an ordinary user, since root writes anywhere.
TEST_F(RegisterFailuresTest, AReadOnlyRegisterRefusesEveryWriteAndIsLeftAsItWas) {
  chmod(path.c_str(), 0444);
  chown(path.c_str(), 65534, 65534);
  chmod(dir.path().c_str(), 0755);
  const std::string before = read_file(path);
  const std::vector<WritePath> writes = write_paths(rows);
  for (const WritePath& write : writes) {
    SCOPED_TRACE(write.name);
    const std::string at = path;
    EXPECT_TRUE(run_unprivileged([&] {
      SqliteRegister shared(at);
      const RegisterResult result = write.write(shared);
      return result.outcome == RegisterOutcome::refused && !result.can_retry() &&
             result.reason.find("lecture seule") != std::string::npos;
    }));
    EXPECT_TRUE(read_file(path) == before) << "the register was changed";
  }
}

// The disk fills under a write: a child whose files may not grow past the
// register's size. Nothing is half-written; with room again, it is done.
TEST_F(RegisterFailuresTest, AFullDiskRefusesEveryWriteWithoutHalfOfIt) {
  const std::string sound = kept();
  for (const WritePath& write : write_paths(rows)) {
    SCOPED_TRACE(write.name);
    fs::remove(path);
    fs::copy_file(sound, path);
    const std::string at = path;
    EXPECT_TRUE(run_in_child([&] {
      // No file may grow past its first kilobyte: the journal of any write
      // already does.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{1024, 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      SqliteRegister shared(at);
      const RegisterResult result = write.write(shared);
      return result.outcome == RegisterOutcome::failed &&
             (result.reason.find("disque est plein") != std::string::npos ||
              result.reason.find("n'a pas pu être lu ou écrit") != std::string::npos);
    }));
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_TRUE(read_file(path) == read_file(sound)) << "the register was changed";
    SqliteRegister shared(path);
    GlibCapture quiet;
    EXPECT_TRUE(write.write(shared).done());
  }
}
