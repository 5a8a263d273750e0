// Files the program meets that it cannot use: each gives a clear message
// and leaves what was there as it was.
#include "customer/tenant_store.h"
#include "shell/configuration_file.h"
#include "support/glib_capture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A register at `path` holding tenants of these names.
void make_register(const std::string& path, std::initializer_list<const char*> names) {
  TenantStore store;
  store.set_path_database_customer(path.c_str());
  GlibCapture quiet;
  ASSERT_EQ(store.create_database(), 0);
  for (const char* name : names) {
    store.data_customer.CompanyName = name;
    ASSERT_EQ(store.insert_table_customer(), 0);
  }
}

}  // namespace

TEST(BadInput, UnreadableConfigurationIsReported) {
  TempDir dir;
  write_file(dir.file("tenant.conf"), "FILE_TENANT secret.db\n");
  chmod(dir.file("tenant.conf").c_str(), 0000);
  const std::string path = dir.file("tenant.conf");
  EXPECT_TRUE(run_unprivileged([&] {
    std::string out;
    g_set_print_handler(nullptr);
    GlibCapture capture;
    const bool nothing = ConfigurationFile::return_value(path.c_str(), "FILE_TENANT") ==
                         std::nullopt;
    return nothing && capture.out == "Error : Permission denied\n";
  }));
  chmod(path.c_str(), 0600);
  EXPECT_EQ(read_file(path), "FILE_TENANT secret.db\n");
}

TEST(BadInput, AWorkingDirectoryThatCannotBeWritten) {
  TempDir dir;
  chmod(dir.path().c_str(), 0555);
  const std::string cwd = dir.path();
  EXPECT_TRUE(run_unprivileged([&] {
    g_set_print_handler(nullptr);
    WorkingDirectory in(cwd);
    GlibCapture capture;
    ConfigurationFile config;
    const bool exists = config.locate_config_file();
    const auto name = config.select_database_file_name(exists);
    TenantStore store;
    store.set_path_database_customer(name->c_str());
    const int created = store.create_database();
    return name == "default_customer.db" && created == -1 &&
           capture.out.find("Error : Permission denied\n") != std::string::npos &&
           capture.out.find("Probleme creation de la base : 14 : unable to open database file\n") !=
               std::string::npos;
  }));
  chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(BadInput, ADatabaseInAReadOnlyFolderIsReadButNotWritten) {
  TempDir dir;
  const std::string path = dir.file("tenants.db");
  ASSERT_NO_FATAL_FAILURE(make_register(path, {"Kept"}));
  chmod(path.c_str(), 0644);  // shared on purpose by its owner
  chmod(dir.path().c_str(), 0555);
  EXPECT_TRUE(run_unprivileged([&] {
    TenantStore store;
    store.set_path_database_customer(path.c_str());
    store.data_customer.CompanyName = "New";
    // The rollback journal cannot be made beside the file.
    return store.select_table_customer() == 0 && store.get_number_customer() == 1 &&
           store.insert_table_customer() == -1 && store.error_message.has_value();
  }));
  chmod(dir.path().c_str(), 0755);
}

TEST(BadInput, AJournalLeftByACrashedWriterOnAReadOnlyRegisterIsAFailureNotAnEmptyList) {
  TempDir dir;
  const std::string path = dir.file("tenants.db");
  ASSERT_NO_FATAL_FAILURE(make_register(path, {"A", "B", "C"}));
  // A writer killed in the middle of its transaction leaves its journal. A
  // change larger than its one-page cache spills into the file, which
  // first syncs the journal's header: only then is the journal hot for
  // anyone who can read it, and not merely unreadable to another user.
  const pid_t writer = fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA cache_size=1; BEGIN; UPDATE Customer SET CompanyName='x', "
                 "TenantAddress=hex(randomblob(3000));",
                 nullptr, nullptr, nullptr);
    raise(SIGKILL);
  }
  waitpid(writer, nullptr, 0);
  const std::string journal = read_file(path + "-journal");
  const std::string magic = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
  ASSERT_EQ(journal.substr(0, magic.size()), magic) << "the journal is not hot";
  chmod(path.c_str(), 0444);
  chmod(dir.path().c_str(), 0555);
  EXPECT_TRUE(run_unprivileged([&] {
    TenantStore store;
    store.set_path_database_customer(path.c_str());
    // Rolling the journal back needs to write: the read fails, with why.
    return store.select_table_customer() == -1 && store.get_number_customer() == 0 &&
           store.failure_reason().find("lecture seule") != std::string::npos;
  }));
  chmod(dir.path().c_str(), 0755);
}
