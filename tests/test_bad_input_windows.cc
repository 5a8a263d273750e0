// The whole program started on files it cannot use, and fed texts that
// tend to break programs: a clear message, no crash, nothing lost.
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void make_register(const std::string& path, const std::string& rows_sql = "") {
  TenantStore store;
  store.set_path_database_customer(path.c_str());
  GlibCapture quiet;
  ASSERT_EQ(store.create_database(), 0);
  std::string error;
  ASSERT_TRUE(exec_sql(path, rows_sql, &error)) << error;
}

// Every file below the working directory and its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path().string());
  return files;
}

constexpr int kUnreadable = -1;

struct Case {
  const char* name;
  std::function<void()> prepare;
  std::vector<std::string> messages;  // each must appear in what was printed
  int tenants;                        // the status line's count, or kUnreadable
  std::vector<std::string> logs = {};  // the only warnings that may be logged
  bool changes_files = false;          // an empty register is made ready
};

const char* const kNoPath = "pathDB != NULL";  // the guard that refuses no path

}  // namespace

TEST(BadInputCatalogue, StartsOnEveryBrokenFileWithAClearMessage) {
  const Case cases[] = {
      {"tenant.conf is a directory", [] { fs::create_directory("tenant.conf"); },
       {"tenant.conf existe!\n", "Error : Is a directory\n",
        "Probleme creation de la base : 14 : aucun chemin"},
       kUnreadable, {kNoPath}},
      {"tenant.conf is a FIFO", [] { mkfifo("tenant.conf", 0600); },
       {"tenant.conf existe!\n", "Error : n'est pas un fichier ordinaire\n"}, kUnreadable,
       {kNoPath}},
      {"tenant.conf is /dev/zero", [] { fs::create_symlink("/dev/zero", "tenant.conf"); },
       {"Error : n'est pas un fichier ordinaire\n"}, kUnreadable, {kNoPath}},
      {"tenant.conf is larger than 64 KiB",
       [] { write_file("tenant.conf", "FILE_TENANT x.db\n" + std::string(64 * 1024, '#')); },
       {"Error : fichier trop volumineux (plus de 64 Kio)\n"}, kUnreadable, {kNoPath}},
      {"tenant.conf is empty", [] { write_file("tenant.conf", ""); },
       {"Probleme dans la creation de la base de donnee\n"}, kUnreadable, {kNoPath}},
      {"tenant.conf is binary",
       [] { write_file("tenant.conf", std::string("\0\xff\xfe FILE_TENANT\n\x01", 17)); },
       {"Probleme dans la creation de la base de donnee\n"}, kUnreadable, {kNoPath}},
      {"tenant.conf has CRLF lines",
       [] { write_file("tenant.conf", "FILE_TENANT crlf.db\r\n"); },
       {"La base de donne a ete cree\n", "Contenu de pathDBCustomer : crlf.db\r\n"}, 0},
      {"tenant.conf has a 60 KiB name",
       [] { write_file("tenant.conf", "FILE_TENANT " + std::string(60 * 1024, 'x') + "\n"); },
       {"Probleme creation de la base : 14 : unable to open database file\n"}, kUnreadable},
      {"tenant.conf has no FILE_TENANT", [] { write_file("tenant.conf", "OTHER x.db\n"); },
       {"Tentative de creation de la base de donnee (null)\n"}, kUnreadable, {kNoPath}},
      {"FILE_TENANT is :memory:", [] { write_file("tenant.conf", "FILE_TENANT :memory:\n"); },
       {"Probleme creation de la base : 14 : ':memory:' ne designe aucun fichier sur le disque\n",
        "Probleme dans la creation de la base de donnee\n"},
       kUnreadable},
      {"FILE_TENANT is a URI",
       [] { write_file("tenant.conf", "FILE_TENANT file:x.db?mode=memory\n"); },
       {"Probleme dans la creation de la base de donnee\n"}, kUnreadable},
      {"FILE_TENANT names a directory",
       [] {
         write_file("tenant.conf", "FILE_TENANT folder\n");
         fs::create_directory("folder");
       },
       {"La base de donnee : folder existe!\n", "Error : "}, kUnreadable},
      {"FILE_TENANT names a missing folder",
       [] { write_file("tenant.conf", "FILE_TENANT missing/x.db\n"); },
       {"Probleme creation de la base : 14 : unable to open database file\n"}, kUnreadable},
      {"the register is a FIFO", [] { mkfifo("default_customer.db", 0600); },
       {"Error : 14 : 'default_customer.db' n'est pas un fichier ordinaire\n"}, kUnreadable},
      {"the register is /dev/null",
       [] { fs::create_symlink("/dev/null", "default_customer.db"); },
       {"Error : 14 : 'default_customer.db' n'est pas un fichier ordinaire\n"}, kUnreadable},
      {"the register is an empty file", [] { write_file("default_customer.db", ""); },
       {"La base de donnee default_customer.db est vide : creation de la table Customer\n"}, 0,
       {}, true},
      {"the database is garbage",
       [] { write_file("default_customer.db", std::string(8192, '\x5a')); },
       {"Error : file is not a database\n"}, kUnreadable},
      {"the database is truncated",
       [] {
         make_register("default_customer.db",
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 400) INSERT INTO Customer (CompanyName, TenantAddress) "
                       "SELECT printf('T%04d', i), hex(randomblob(200)) FROM n;");
         fs::resize_file("default_customer.db", fs::file_size("default_customer.db") / 2);
       },
       {"Error : database disk image is malformed\n"}, kUnreadable},
      {"the database has no table Customer",
       [] { exec_sql("default_customer.db", "CREATE TABLE Other (x)"); },
       {"Error : no such table: Customer\n"}, kUnreadable},
      {"the database has a foreign schema",
       [] {
         exec_sql("default_customer.db", "CREATE TABLE Customer (id INTEGER, label TEXT);"
                                         "INSERT INTO Customer VALUES (1, 'a'), (2, 'b');");
       },
       {"Error : no such column: CompanyName\n"}, kUnreadable},
      {"the database has NULL in every column",
       [] { make_register("default_customer.db", "INSERT INTO Customer DEFAULT VALUES;"); },
       {"Nom (null)\nPas normal\n"}, 1, {"periodicity != NULL", "smonth != NULL"}},
      {"the database holds invalid UTF-8",
       [] {
         make_register("default_customer.db",
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                       "VALUES (CAST(X'4361C3FF28' AS TEXT), 'MONTHLY', CAST(X'FF' AS TEXT));");
       },
       {"Mensuelle\n"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    c.prepare();
    const auto before = snapshot(dir.path());
    GlibCapture capture;
    const gint64 start = g_get_monotonic_time();
    {
      BillingManagement window;
      BillingManagementProbe probe(window);
      window.show_all();
      drain_events();
      EXPECT_LT(g_get_monotonic_time() - start, 5'000'000) << "the window took too long";
      if (c.tenants == kUnreadable) {
        // Never shown as an empty register: the status and a dialog say why.
        EXPECT_EQ(probe.status().get_text().rfind("Le registre n'a pas pu être lu : ", 0), 0u);
        EXPECT_TRUE(probe.problem().get_visible());
        EXPECT_EQ(probe.grid().get_child_at(0, 3), nullptr);
      } else {
        EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire " + std::to_string(c.tenants));
        const int totals_row = c.tenants ? c.tenants + 2 : 3;
        EXPECT_NE(probe.grid().get_child_at(0, totals_row), nullptr);
        EXPECT_FALSE(probe.problem().get_visible());
      }
    }
    for (const std::string& message : c.messages)
      EXPECT_NE(capture.out.find(message), std::string::npos)
          << message << "\n" << capture.out.substr(0, 2000);
    EXPECT_NE(capture.out.find("Initialisation des donnees : 0\n"), std::string::npos);
    // No warning of the toolkit or of the program but those the case expects.
    for (const std::string& log : capture.logs) {
      bool expected = false;
      for (const std::string& allowed : c.logs) expected |= log.find(allowed) != std::string::npos;
      EXPECT_TRUE(expected) << "logged: " << log;
    }
    for (const std::string& allowed : c.logs) EXPECT_TRUE(capture.logged(allowed)) << allowed;
    const auto after = snapshot(dir.path());
    for (const auto& [path, bytes] : before) {
      auto kept = after.find(path);
      ASSERT_NE(kept, after.end()) << path << " vanished";
      EXPECT_TRUE(kept->second == bytes || c.changes_files) << path << " was changed";
    }
  }
}

TEST(BadInputCatalogue, TwoThousandTenants) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  make_register("default_customer.db",
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                "SELECT printf('T%04d', i), CASE i % 3 WHEN 0 THEN 'MONTHLY' WHEN 1 THEN "
                "'QUARTERLY' ELSE 'BIANNUAL' END, 'MAY' FROM n;");
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 2000");
  // The last row, as the screen shows it once scrolled to.
  window.show_all();
  drain_events();
  auto adjustment = probe.scrolled().get_vadjustment();
  adjustment->set_value(adjustment->get_upper());
  wait_for_frame(window);
  auto* last = dynamic_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2000));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(shown_text(*last), "T2000");
  auto* may = dynamic_cast<Gtk::Label*>(probe.grid().get_child_at(5, 2002));
  ASSERT_NE(may, nullptr);
  EXPECT_EQ(may->get_text(), "2000");  // every lease here is invoiced in May
}

TEST(BadInputCatalogue, TextsThatBreakProgramsAreStoredAsTyped) {
  const std::vector<std::string> texts = {
      "O'Neil & fils", "a; b; c;", "'); DROP TABLE Customer; --", "\" OR 1=1 --",
      "شركة العقارات", "e\xCC\x81\xCC\x81 combinant", "%s %n %d", std::string(60000, 'L')};
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  for (const std::string& text : texts) {
    probe.add().clear_entry();
    probe.add().entry_company_name.set_text(text);
    probe.add().entry_tenant_address.set_text(text);
    probe.add().button_save.clicked();
  }
  // An entry holds at most 65535 characters; the store takes more.
  const std::string long_text(100 * 1024, 'M');
  probe.add().data_customer.CompanyName = long_text;
  ASSERT_EQ(probe.add().insert_table_customer(), 0);

  const Rows stored =
      query("default_customer.db", "SELECT CompanyName, TenantAddress FROM Customer ORDER BY rowid");
  ASSERT_EQ(stored.size(), texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(stored[i][0] == texts[i]) << i;
    EXPECT_TRUE(stored[i][1] == texts[i]) << i;
  }
  EXPECT_EQ(stored.back()[0].size(), long_text.size());
  EXPECT_TRUE(stored.back()[0] == long_text);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire " + std::to_string(texts.size()));
}
