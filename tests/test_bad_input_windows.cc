// The whole program started on files it cannot use, and fed texts that
// tend to break programs: a clear message, no crash, nothing lost.
#include "customer/tenant_store.h"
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
constexpr int kMissing = -2;  // tenant.conf names a register that is not there

struct Case {
  const char* name;
  std::function<void()> prepare;
  std::vector<std::string> messages;  // each must appear in what was printed
  int tenants;                        // the status line's count, kUnreadable or kMissing
  std::vector<std::string> logs = {};  // the only warnings that may be logged
  bool changes_files = false;          // an empty register is made ready
  std::string told = "";               // in the dialog shown, when there is one
  double seconds = 5;                  // the window comes within this
};

const char* const kNoPath = "pathDB != NULL";  // the guard that refuses no path

// The texts of every dialog on screen.
std::string dialog_texts(BillingManagementProbe& probe) {
  std::string texts;
  std::vector<Gtk::Window*> shown;
  if (probe.problem().get_visible()) shown.push_back(&probe.problem());
  if (probe.missing_register() && probe.missing_register()->get_visible())
    shown.push_back(probe.missing_register());
  for (Gtk::Window* window : shown)
    for (const std::string& text : label_texts(*window)) texts += text + "\n";
  return texts;
}

}  // namespace

TEST(BadInputCatalogue, StartsOnEveryBrokenFileWithAClearMessage) {
  const std::string tenant_row = "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                                 "VALUES ('Alpha', 'MONTHLY', 'MAY');";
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
       [&] {
         write_file("tenant.conf", "FILE_TENANT default_customer.db\r\n");
         make_register("default_customer.db", tenant_row);
       },
       {"La base de donnee : default_customer.db existe!\n",
        "Contenu de pathDBCustomer : default_customer.db\n"},
       1},
      {"tenant.conf is a link to a real file",
       [&] {
         write_file("real.conf", "FILE_TENANT default_customer.db\n");
         fs::create_symlink("real.conf", "tenant.conf");
         make_register("default_customer.db", tenant_row);
       },
       {"tenant.conf existe!\n"}, 1},
      {"tenant.conf names a register with a space in its name",
       [&] {
         write_file("tenant.conf", "FILE_TENANT registre 2027.db\n");
         make_register("registre 2027.db", tenant_row);
       },
       {"Registre introuvable : registre\n"}, kMissing, {}, false,
       "tenant.conf nomme « registre 2027.db », mais le nom s'y arrête à la première espace"},
      {"tenant.conf names a register that is not there",
       [] { write_file("tenant.conf", "FILE_TENANT perdu.db\n"); },
       {"Registre introuvable : perdu.db\n"}, kMissing, {}, false,
       "le fichier « perdu.db » n'existe pas"},
      {"tenant.conf has a 60 KiB name",
       [] { write_file("tenant.conf", "FILE_TENANT " + std::string(60 * 1024, 'x') + "\n"); },
       {"Registre introuvable : xxxx"}, kMissing},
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
       {"Registre introuvable : missing/x.db\n"}, kMissing},
      {"the register is a dangling link, on a first start",
       [] { fs::create_symlink("/media/cle-absente/registre.db", "default_customer.db"); },
       {"Probleme creation de la base : 14 : unable to open database file\n"}, kUnreadable, {},
       false,
       "le registre est un lien vers « /media/cle-absente/registre.db » qui n'existe pas : le "
       "support est-il branché ?"},
      {"the register is a dangling link, named by tenant.conf",
       [] {
         write_file("tenant.conf", "FILE_TENANT lien.db\n");
         fs::create_symlink("/media/cle-absente/registre.db", "lien.db");
       },
       {"Registre introuvable : lien.db\n"}, kMissing, {}, false,
       "le registre est un lien vers « /media/cle-absente/registre.db » qui n'existe pas : le "
       "support est-il branché ?"},
      {"the register is a link to a real register",
       [&] {
         make_register("ailleurs.db", tenant_row);
         fs::create_symlink("ailleurs.db", "default_customer.db");
       },
       {"La base de donnee : default_customer.db existe!\n"}, 1},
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
      {"Customer has a column of its own named rowid",
       [] {
         make_register("default_customer.db",
                       "ALTER TABLE Customer ADD COLUMN rowid INTEGER;"
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, rowid) VALUES "
                       "('Alpha', 'MONTHLY', 'MAY', 2), ('Beta', 'MONTHLY', 'MAY', 1);");
       },
       {"Nom Alpha\n"}, 2},
      {"Customer shadows rowid, _rowid_ and oid",
       [] {
         make_register("default_customer.db",
                       "ALTER TABLE Customer ADD COLUMN rowid INTEGER;"
                       "ALTER TABLE Customer ADD COLUMN _rowid_ INTEGER;"
                       "ALTER TABLE Customer ADD COLUMN oid INTEGER;"
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
                       "('Alpha', 'MONTHLY', 'MAY');");
       },
       {"Nom Alpha\n"}, 1, {}, false, "a des colonnes nommées rowid, _rowid_ et oid"},
      {"Customer is a WITHOUT ROWID table",
       [] {
         exec_sql("default_customer.db",
                  "CREATE TABLE Customer (CompanyName TEXT PRIMARY KEY, RentPeriodicity TEXT, "
                  "RentReview TEXT) WITHOUT ROWID; INSERT INTO Customer VALUES ('Alpha', "
                  "'MONTHLY', 'MAY');");
       },
       {"Nom Alpha\n"}, 1, {}, false, "WITHOUT ROWID"},
      {"Customer is a view",
       [] {
         exec_sql("default_customer.db",
                  "CREATE TABLE T (CompanyName TEXT); INSERT INTO T VALUES ('Alpha');"
                  "CREATE VIEW Customer AS SELECT CompanyName FROM T;");
       },
       {"Nom Alpha\n"}, 1, {"periodicity != NULL", "smonth != NULL"}, false, "est une vue"},
      {"Customer is a view that computes forever",
       [] {
         exec_sql("default_customer.db",
                  "CREATE VIEW Customer AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                  "SELECT i + 1 FROM n) SELECT printf('T%d', i) AS CompanyName FROM n;");
       },
       {"Error : interrupted\n"}, kUnreadable, {}, false,
       "le registre n'a pas pu être lu à temps", 12},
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
      EXPECT_LT(g_get_monotonic_time() - start, c.seconds * 1e6) << "the window took too long";
      if (c.tenants == kUnreadable) {
        // Never shown as an empty register: the status and a dialog say why.
        EXPECT_EQ(probe.status().get_text().rfind("Le registre n'a pas pu ", 0), 0u)
            << probe.status().get_text();
        EXPECT_TRUE(probe.problem().get_visible());
        EXPECT_EQ(probe.grid().get_child_at(0, 3), nullptr);
      } else if (c.tenants == kMissing) {
        // Not made in its place: the window says what it looks for.
        EXPECT_EQ(probe.status().get_text().rfind("Registre introuvable : ", 0), 0u)
            << probe.status().get_text();
        ASSERT_NE(probe.missing_register(), nullptr);
        EXPECT_TRUE(probe.missing_register()->get_visible());
        std::vector<std::string> buttons;
        for (Gtk::Button* button : find_all<Gtk::Button>(*probe.missing_register()))
          if (button->get_visible()) buttons.push_back(button->get_label());
        EXPECT_EQ(buttons, (std::vector<std::string>{"_Choisir un registre…",
                                                     "C_réer un registre vide", "_Quitter"}));
        EXPECT_EQ(probe.grid().get_child_at(0, 3), nullptr);
      } else {
        EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire " + std::to_string(c.tenants));
        const int totals_row = c.tenants ? c.tenants + 2 : 3;
        EXPECT_NE(probe.grid().get_child_at(0, totals_row), nullptr);
        EXPECT_EQ(probe.problem().get_visible(), !c.told.empty());
      }
      if (!c.told.empty()) {
        EXPECT_NE(dialog_texts(probe).find(c.told), std::string::npos) << dialog_texts(probe);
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
    // Nothing lost, nothing changed, nothing made but what the case makes.
    const auto after = snapshot(dir.path());
    for (const auto& [path, bytes] : before) {
      auto kept = after.find(path);
      ASSERT_NE(kept, after.end()) << path << " vanished";
      EXPECT_TRUE(kept->second == bytes || c.changes_files) << path << " was changed";
    }
    for (const auto& [path, bytes] : after)
      EXPECT_TRUE(before.count(path) || path == dir.file("tenant.conf") ||
                  (c.tenants >= 0 && path == dir.file("default_customer.db")))
          << path << " was made";
    // A register the program made is its owner's only.
    const std::string made = dir.file("default_customer.db");
    if (!before.count(made) && after.count(made)) {
      EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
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
  CustomerDataCustomer record;
  record.CompanyName = long_text;
  ASSERT_TRUE(probe.tenant_register().add_tenant(record).done());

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
