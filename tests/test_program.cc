#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/startup_lines.h"
#include "support/temp_dir.h"
#include "support/x_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts velmora in `directory`, waits for its window, closes it.
struct VelmoraRun {
  int status;
  std::string out, err;
  std::string window_class;
};

VelmoraRun start_and_close(const std::string& directory, const std::vector<std::string>& args = {},
                           const std::string& program = VELMORA_PATH) {
  XSession x;
  EXPECT_TRUE(x.connected()) << "no display: run under xvfb-run";
  Process velmora(program, args, directory);
  EXPECT_TRUE(velmora.wait_for_output("Initialisation des donnees : 0\n", 20)) << velmora.out;
  const unsigned long window = x.connected() ? x.wait_for_window("Velmora", velmora.id(), 20) : 0;
  EXPECT_NE(window, 0u);
  const std::string window_class = window ? x.window_class(window) : "";
  if (window) x.request_close(window);
  const int status = velmora.wait(20);
  return {status, velmora.out, velmora.err, window_class};
}

// velmora's arguments behind env, for a user whose home is `home` and who
// has no user-dirs.dirs unless the test writes one.
std::vector<std::string> in_home(const std::string& home, std::vector<std::string> args,
                                 bool display = true) {
  std::vector<std::string> env{"-u", "XDG_CONFIG_HOME", "HOME=" + home, "LC_ALL=C.UTF-8"};
  if (!display) env.insert(env.begin(), {"-u", "DISPLAY"});
  env.push_back(VELMORA_PATH);
  env.insert(env.end(), args.begin(), args.end());
  return env;
}

// Every file and folder under `dir`, one a line.
std::string tree(const std::string& dir) {
  return command_output("cd '" + dir + "' && find . -mindepth 1 | sort");
}

}  // namespace

TEST(VelmoraProgram, FirstAndSecondStartInAnEmptyDirectory) {
  TempDir dir;
  const VelmoraRun first = start_and_close(dir.path());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, first_start_lines(dir.path()));
  // What the desktop file's StartupWMClass names, so the launcher owns it.
  EXPECT_EQ(first.window_class, "fr.velmora.Velmora/fr.velmora.Velmora");
  EXPECT_EQ(read_file(dir.file("tenant.conf")), "FILE_TENANT default_customer.db\n");
  struct stat info {};
  ASSERT_EQ(stat(dir.file("tenant.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.file("default_customer.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // names, phones and rents: the owner's alone
  EXPECT_EQ(command_output("sqlite3 " + dir.file("default_customer.db") +
                           " 'SELECT count(*) FROM pragma_table_info(\"Customer\")'"),
            "32\n");

  const VelmoraRun second = start_and_close(dir.path());
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("\ntenant.conf existe!\n"
                            "La base de donnee : default_customer.db existe!\n"),
            std::string::npos);
  EXPECT_EQ(second.out.find("Tentative"), std::string::npos);
}

TEST(VelmoraProgram, HelpVersionAndARefusalNeedNoDisplayAndMakeNothing) {
  const std::string refused =
      "Utilisation : velmora [--documents] [OPTION DE GTK...]\n"
      "Pour en savoir plus : velmora --help\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* user_dirs;  // ~/.config/user-dirs.dirs, or none
    std::string expected;   // in the output; "~" is the home
    int status;
    std::string err;
  } cases[] = {
      {"help", {"--help"}, nullptr, "\n  ~/Documents/Velmora\n", 0, ""},
      {"short help", {"-h"}, nullptr, "\n  ~/Documents/Velmora\n", 0, ""},
      {"help, documents named by xdg-user-dirs", {"--documents", "--help"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n", "\n  ~/Mes documents/Velmora\n", 0, ""},
      {"version", {"--version", "--help"}, nullptr, "velmora 0.1.0\n", 0, ""},
      {"a typo", {"--document"}, nullptr, "", 2,
       "velmora : option inconnue « --document »\n" + refused},
      {"a typo with --documents", {"--documents", "--verison"}, nullptr, "", 2,
       "velmora : option inconnue « --verison »\n" + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home, folder;
    if (c.user_dirs) {
      ASSERT_EQ(mkdir(home.file(".config").c_str(), 0700), 0);
      write_file(home.file(".config/user-dirs.dirs"), c.user_dirs);
    }
    const std::string before = tree(home.path());
    Process velmora("/usr/bin/env", in_home(home.path(), c.args, false), folder.path());
    EXPECT_EQ(velmora.wait(20), c.status);
    std::string expected = c.expected;
    if (expected.find('~') != std::string::npos) expected.replace(expected.find('~'), 1, home.path());
    if (c.args[0] == "--version" || c.status != 0)
      EXPECT_EQ(velmora.out, expected);
    else
      EXPECT_NE(velmora.out.find(expected), std::string::npos) << velmora.out;
    EXPECT_EQ(velmora.err, c.err);
    EXPECT_EQ(tree(folder.path()), "");
    EXPECT_EQ(tree(home.path()), before);
  }
}

// As the desktop file starts it, from a folder that is not the register's.
TEST(VelmoraProgram, TheDocumentsStartWorksInAFolderOfItsOwn) {
  const struct {
    const char* name;
    const char* user_dirs;
    const char* folder;  // where the register is to land, under the home
  } cases[] = {
      {"no user-dirs.dirs: ~/Documents", nullptr, "Documents/Velmora"},
      {"the folder xdg-user-dirs names", "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n",
       "Mes documents/Velmora"},
      {"Velmora a link to a folder elsewhere", nullptr, "Ailleurs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home, start;
    if (c.user_dirs) {
      ASSERT_EQ(mkdir(home.file(".config").c_str(), 0700), 0);
      write_file(home.file(".config/user-dirs.dirs"), c.user_dirs);
    }
    const std::string folder = home.file(c.folder);
    if (std::string(c.folder) == "Ailleurs") {
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      ASSERT_EQ(mkdir(home.file("Documents").c_str(), 0755), 0);
      ASSERT_EQ(symlink(folder.c_str(), home.file("Documents/Velmora").c_str()), 0);
    }
    const VelmoraRun run =
        start_and_close(start.path(), in_home(home.path(), {"--documents"}), "/usr/bin/env");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, first_start_lines(folder));
    EXPECT_EQ(tree(folder), "./default_customer.db\n./tenant.conf\n");
    EXPECT_EQ(tree(start.path()), "");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, std::string(c.folder) == "Ailleurs" ? 0755u : 0700u);
  }
}

TEST(VelmoraProgram, TheDocumentsStartRefusesAFolderItCannotHave) {
  const struct {
    const char* name;
    const char* error;  // "~" is the home
  } cases[] = {
      {"Velmora is a file", "velmora : « ~/Documents/Velmora » existe et n'est pas un dossier.\n"},
      {"Documents is a file",
       "velmora : le dossier « ~/Documents/Velmora » n'a pas pu être créé : Not a directory.\n"},
      {"Velmora is a dangling link",
       "velmora : « ~/Documents/Velmora » existe et n'est pas un dossier.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home, start;
    const std::string name = c.name;
    if (name == "Documents is a file") {
      write_file(home.file("Documents"), "");
    } else {
      ASSERT_EQ(mkdir(home.file("Documents").c_str(), 0755), 0);
      if (name == "Velmora is a file")
        write_file(home.file("Documents/Velmora"), "");
      else
        ASSERT_EQ(symlink(home.file("nowhere").c_str(), home.file("Documents/Velmora").c_str()), 0);
    }
    const std::string before = tree(home.path());
    // No display: the refusal comes before the toolkit.
    Process velmora("/usr/bin/env", in_home(home.path(), {"--documents"}, false), start.path());
    EXPECT_EQ(velmora.wait(20), 1);
    std::string error = c.error;
    error.replace(error.find('~'), 1, home.path());
    EXPECT_EQ(velmora.err, error);
    EXPECT_EQ(velmora.out, "");
    EXPECT_EQ(tree(home.path()), before);
    EXPECT_EQ(tree(start.path()), "");
  }
}

// Files that once kept the window from ever appearing, or read without end.
TEST(VelmoraProgram, SpecialFilesInTheFolderAreRefusedAndTheWindowComes) {
  const struct {
    const char* name;
    const char* file;
    const char* message;  // on standard output or standard error
  } cases[] = {
      {"tenant.conf is a FIFO", "tenant.conf", "Error : n'est pas un fichier ordinaire\n"},
      {"tenant.conf is /dev/zero", "tenant.conf", "Error : n'est pas un fichier ordinaire\n"},
      {"tenant.css is a FIFO", "tenant.css",
       "BillingManagement:282: Erreur : tenant.css : n'est pas un fichier ordinaire\n"},
      {"tenant.css is /dev/zero", "tenant.css",
       "BillingManagement:282: Erreur : tenant.css : n'est pas un fichier ordinaire\n"},
  };
  XSession x;
  ASSERT_TRUE(x.connected()) << "no display: run under xvfb-run";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (std::string(c.file) == "tenant.css") {
      // One monthly tenant, so that cells ask for the style sheet.
      write_file(dir.file("tenant.conf"), "FILE_TENANT default_customer.db\n");
      ASSERT_TRUE(exec_sql(dir.file("default_customer.db"),
                           "CREATE TABLE Customer (CompanyName TEXT, RentPeriodicity TEXT, "
                           "RentReview TEXT); INSERT INTO Customer VALUES ('A', 'MONTHLY', 'MAY')"));
    }
    if (std::string(c.name).find("FIFO") != std::string::npos)
      ASSERT_EQ(mkfifo(dir.file(c.file).c_str(), 0600), 0);
    else
      ASSERT_EQ(symlink("/dev/zero", dir.file(c.file).c_str()), 0);
    Process velmora(VELMORA_PATH, {}, dir.path());
    // A file read to its end would never show one; a loaded machine under
    // the sanitizers takes seconds to show it.
    const unsigned long window = x.wait_for_window("Velmora", velmora.id(), 20);
    EXPECT_NE(window, 0u) << "no window within 20 s";
    // A tenant.conf that cannot be read is told in a message, answered
    // first: while it is up, the main window does not close.
    std::vector<unsigned long> messages;
    for (int wait = 0; window && wait < 100 && c.file == std::string("tenant.conf") &&
                       (messages = x.other_windows(velmora.id(), window)).empty();
         ++wait)
      usleep(50000);
    EXPECT_EQ(messages.size(), c.file == std::string("tenant.conf") ? 1u : 0u);
    for (unsigned long message : messages) x.request_close(message);
    if (window) x.request_close(window);
    EXPECT_EQ(velmora.wait(20), 0);
    EXPECT_NE((velmora.out + velmora.err).find(c.message), std::string::npos) << velmora.out;
  }
}

// Closing the window ends the process at once, however long the register:
// nothing that grows with it is released piece by piece, and the register
// is closed whole.
TEST(VelmoraProgram, ALongRegisterEndsAtOnceWhenTheWindowCloses) {
  TempDir dir;
  ASSERT_EQ(start_and_close(dir.path()).status, 0);
  write_file(dir.file("tenant.css"), "button { padding: 2px; }\n");
  ASSERT_TRUE(exec_sql(dir.file("default_customer.db"),
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "19999) INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                       "SELECT printf('T%05d', i), CASE i % 3 WHEN 0 THEN 'MONTHLY' WHEN 1 THEN "
                       "'QUARTERLY' ELSE 'BIANNUAL' END, 'MAY' FROM n;"));
  XSession x;
  ASSERT_TRUE(x.connected()) << "no display: run under xvfb-run";
  Process velmora(VELMORA_PATH, {}, dir.path());
  ASSERT_TRUE(velmora.wait_for_output("Initialisation des donnees : 0\n", 60)) << velmora.out;
  const unsigned long window = x.wait_for_window("Velmora", velmora.id(), 60);
  ASSERT_NE(window, 0u);
  const auto start = std::chrono::steady_clock::now();
  x.request_close(window);
  EXPECT_EQ(velmora.wait(60), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 2.0);  // widget by widget, it took minutes
  EXPECT_EQ(command_output("ls " + dir.path()), "default_customer.db\ntenant.conf\ntenant.css\n");
  EXPECT_EQ(command_output("sqlite3 " + dir.file("default_customer.db") +
                           " 'PRAGMA integrity_check; SELECT count(*) FROM Customer'"),
            "ok\n20000\n");
}

#ifndef VELMORA_SANITIZED
namespace {

// The definite losses of a valgrind report run with --fullpath-after=: a
// loss is the project's when any frame of the stack that allocated it is
// in the project's sources (an inlined make_managed in a toolkit header
// still has the project's caller below it), unless it passes through the
// toolkit's own known losses: the caches and connections that fontconfig,
// pango, D-Bus, the accessibility bridge and expat keep for the process.
std::size_t project_losses(const std::string& report) {
  std::size_t ours = 0, theirs = 0;
  const std::string marker = "definitely lost in loss record";
  for (std::size_t at = 0; (at = report.find(marker, at)) != std::string::npos; at += marker.size()) {
    const std::string record = report.substr(at, report.find("== \n", at) - at);
    bool known = false;
    for (const char* library : {"/libfontconfig.so", "/libpango-1.0.so", "/libpangoft2-1.0.so",
                                "/libdbus-1.so", "/libatk-bridge-2.0.so", "/libexpat.so"})
      known = known || record.find(library) != std::string::npos;
    if (!known && record.find(std::string("(") + PROJECT_SOURCE_DIR + "/") != std::string::npos) {
      ++ours;
      ADD_FAILURE() << record;
    } else {
      ++theirs;
    }
  }
  std::printf("definite losses: %zu in the project's code, %zu in the toolkit's\n", ours, theirs);
  return ours;
}

std::vector<std::string> valgrind_args(const std::string& log) {
  return {"--leak-check=full", "--show-leak-kinds=definite", "--num-callers=40",
          "--fullpath-after=", "--log-file=" + log};
}

}  // namespace

TEST(VelmoraProgram, ValgrindFindsNoDefiniteLeakInTheProjectsCode) {
  TempDir dir;
  XSession x;
  ASSERT_TRUE(x.connected()) << "no display: run under xvfb-run";
  const std::string log = dir.file("valgrind.log");
  std::vector<std::string> args = valgrind_args(log);
  args.push_back(VELMORA_PATH);
  Process valgrind("/usr/bin/valgrind", args, dir.path());
  ASSERT_TRUE(valgrind.wait_for_output("Initialisation des donnees : 0\n", 240)) << valgrind.out;
  const unsigned long window = x.wait_for_window("Velmora", valgrind.id(), 120);
  ASSERT_NE(window, 0u);
  x.request_close(window);
  EXPECT_EQ(valgrind.wait(240), 0);
  const std::string report = read_file(log);
  ASSERT_NE(report.find("LEAK SUMMARY"), std::string::npos) << report.substr(0, 2000);
  EXPECT_EQ(project_losses(report), 0u);
}

// The windows in use: a register of a few tenants, one added and the grid
// rebuilt, the edit window and the preview opened from it, Ctrl+Q.
TEST(VelmoraProgram, ValgrindFindsNoDefiniteLeakInAUseOfTheWindows) {
  TempDir dir;
  const std::string log = dir.file("valgrind.log");
  std::vector<std::string> args = valgrind_args(log);
  args.insert(args.end(), {GUI_TESTS_PATH,
                           "--gtest_filter=OverviewGridTest.AnAddChangesOnlyItsRowAndTheTotals:"
                           "MainWindowTest.NameButtonOpensTheEditFormAndCellsOpenThePreview:"
                           "MainWindowTest.CtrlQQuitsAndEscapeClosesThePreviewAndTheDeleteWindow"});
  Process valgrind("/usr/bin/valgrind", args, dir.path());
  EXPECT_EQ(valgrind.wait(500), 0) << valgrind.out.substr(0, 3000);
  EXPECT_NE(valgrind.out.find("[  PASSED  ] 3 tests."), std::string::npos) << valgrind.out;
  const std::string report = read_file(log);
  ASSERT_NE(report.find("LEAK SUMMARY"), std::string::npos) << report.substr(0, 2000);
  EXPECT_EQ(project_losses(report), 0u);
}
#endif
