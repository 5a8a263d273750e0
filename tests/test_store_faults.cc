// The store under what real desktops do to it: a process killed in the
// middle of a store, two programs storing into one file, a full disk.
#include "customer/tenant_store.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child: stores tenants `prefix`0, 1, ... and writes the name of each
// one on `report` once the store said it was done.
[[noreturn]] void store_stream(const std::string& path, const std::string& prefix, int count,
                               int report, std::size_t padding = 0) {
  g_set_print_handler([](const char*) {});
  TenantStore store;
  store.set_path_database_customer(path.c_str());
  int failures = 0;
  for (int i = 0; count < 0 || i < count; ++i) {
    store.data_customer.CompanyName = prefix + std::to_string(i);
    store.data_customer.TenantAddress = std::string(padding, 'a');
    std::string line = *store.data_customer.CompanyName + "\n";
    if (store.insert_table_customer() != 0) {
      ++failures;
      line = "failed " + *store.data_customer.CompanyName + ": " +
             store.error_message.value_or("") + "\n";
    }
    if (write(report, line.data(), line.size()) < 0) break;
  }
  _exit(failures);
}

struct Child {
  pid_t pid;
  int report;
};

Child spawn(const std::string& path, const std::string& prefix, int count,
            std::size_t padding = 0) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    store_stream(path, prefix, count, fds[1], padding);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

std::vector<std::string> read_reports(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  std::vector<std::string> lines;
  for (std::size_t from = 0, to; (to = text.find('\n', from)) != std::string::npos; from = to + 1)
    lines.push_back(text.substr(from, to - from));
  return lines;
}

std::set<std::string> stored_names(const std::string& path) {
  std::set<std::string> names;
  for (const auto& row : query(path, "SELECT CompanyName FROM Customer")) names.insert(row[0]);
  return names;
}

std::string create_register(const TempDir& dir) {
  const std::string path = dir.file("tenants.db");
  TenantStore store;
  store.set_path_database_customer(path.c_str());
  g_set_print_handler([](const char*) {});
  EXPECT_EQ(store.create_database(), 0);
  g_set_print_handler(nullptr);
  return path;
}

}  // namespace

TEST(StoreFaults, AKillDuringStoresLosesNothingThatWasReportedDone) {
  TempDir dir;
  const std::string path = create_register(dir);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay_us(500, 40000);
  std::size_t reported_total = 0;
  const int trials = 100;
  for (int trial = 0; trial < trials; ++trial) {
    Child child = spawn(path, "T" + std::to_string(trial) + "-", -1);
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    const std::vector<std::string> reported = read_reports(child.report);
    reported_total += reported.size();
    ASSERT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}})) << "trial " << trial;
    const std::set<std::string> names = stored_names(path);
    for (const std::string& name : reported)
      ASSERT_TRUE(names.count(name)) << name << " was reported stored, trial " << trial;
  }
  std::printf("%d kills survived, %zu stores reported done, all present\n", trials,
              reported_total);
  EXPECT_GT(reported_total, 0u);
}

TEST(StoreFaults, TwoProgramsStoringIntoOneFileLoseNothing) {
  TempDir dir;
  const std::string path = create_register(dir);
  Child first = spawn(path, "A", 300), second = spawn(path, "B", 300);
  const std::vector<std::string> a = read_reports(first.report), b = read_reports(second.report);
  int status_a = 0, status_b = 0;
  waitpid(first.pid, &status_a, 0);
  waitpid(second.pid, &status_b, 0);
  EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << "a store failed";
  EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << "a store failed";
  EXPECT_EQ(a.size(), 300u);
  EXPECT_EQ(b.size(), 300u);
  EXPECT_EQ(stored_names(path).size(), 600u);
  EXPECT_EQ(query(path, "SELECT count(*) FROM Customer"), (Rows{{"600"}}));
}

TEST(StoreFaults, AFullDiskIsReportedAndTheFileStaysSound) {
  TempDir dir;
  const std::string small = dir.file("small");
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  // A small tmpfs where the system allows it; otherwise a file size limit
  // in the storing process stands in for the full disk.
  const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=96k") == 0;
  const std::string path = small + "/tenants.db";
  {
    TenantStore store;
    store.set_path_database_customer(path.c_str());
    g_set_print_handler([](const char*) {});
    ASSERT_EQ(store.create_database(), 0);
    g_set_print_handler(nullptr);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!mounted) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{96 * 1024, 96 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    store_stream(path, "F", 400, fds[1], 2000);
  }
  close(fds[1]);
  const std::vector<std::string> reports = read_reports(fds[0]);
  waitpid(pid, nullptr, 0);

  std::size_t done = 0, failed = 0;
  for (const std::string& line : reports) {
    if (line.rfind("failed ", 0) != 0) {
      ++done;
      continue;
    }
    ++failed;
    EXPECT_TRUE(line.find("database or disk is full") != std::string::npos ||
                line.find("disk I/O error") != std::string::npos)
        << line;
  }
  std::printf("%s: %zu stores done, %zu refused\n",
              mounted ? "96 KiB tmpfs" : "96 KiB file size limit", done, failed);
  EXPECT_GT(done, 0u);
  EXPECT_GT(failed, 0u) << "the disk never filled";
  EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  EXPECT_EQ(query(path, "SELECT count(*) FROM Customer"), (Rows{{std::to_string(done)}}));
  if (mounted) umount2(small.c_str(), MNT_DETACH);
}
