// The whole program started on files it cannot use, and fed texts that
// tend to break programs: a clear message, no crash, nothing lost.
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

class BillingManagementProbe {
 public:
  explicit BillingManagementProbe(BillingManagement& window) : w(window) {}
  Gtk::Grid& grid() { return w.grid_main_view; }
  Gtk::Label& status() { return w.label_status; }
  CustomerAddCustomer& add() { return w.add_customer; }
  ProblemDialog& problem() { return w.problem_dialog; }

 private:
  BillingManagement& w;
};

namespace {

const char* const kSchema =
    "CREATE TABLE Customer (AccountingCoding TEXT, CompanyName TEXT, ResponsibleName TEXT, "
    "TenantAddress TEXT, TenantAddressComplement TEXT, TenantPostalCode TEXT, PhoneNumber TEXT, "
    "RentedPropertyAddress TEXT, CadastralPlan TEXT, BuildingSurface REAL, FieldSurface REAL, "
    "RentBeginning TEXT, RentEnding TEXT, RentReview TEXT, RentPeriodicity TEXT, "
    "AnnualRentPreTax REAL, IndexType TEXT, ReferenceQuarter TEXT, BaseIndex REAL, "
    "QuarterReview TEXT, NewIndex REAL, LastIndex REAL, SecurityDepositPreTax REAL, "
    "SecurityDepositIncludedTax REAL, ProvisionsForExpenses REAL, ExpensesPaymentReceipt REAL, "
    "LastAnnualRentalPreTax REAL, LastAnnualRentalPreTaxAndPreCharges REAL, "
    "LastAnnualRentalWithTaxAndPreCharges REAL, LastAnnualRentalPreTaxAndCharges REAL, "
    "LastAnnualRentalWithTaxAndCharges REAL, IbanCode REAL);";

void make_register(const std::string& path, const std::string& rows_sql = "") {
  std::string error;
  ASSERT_TRUE(exec_sql(path, std::string(kSchema) + rows_sql, &error)) << error;
}

// Every file below the working directory and its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path().string());
  return files;
}

struct Case {
  const char* name;
  std::function<void()> prepare;
  std::vector<std::string> messages;  // each must appear in what was printed
  int tenants;                        // the status line's count, -1 when unreadable
};

constexpr int kUnreadable = -1;

}  // namespace

TEST(BadInputCatalogue, StartsOnEveryBrokenFileWithAClearMessage) {
  const std::string mebibyte(1 << 20, 'x');
  const Case cases[] = {
      {"tenant.conf is a directory", [] { fs::create_directory("tenant.conf"); },
       {"tenant.conf existe!\n", "Error : Is a directory\n",
        "Probleme creation de la base : 14 : aucun chemin"},
       kUnreadable},
      {"tenant.conf is empty", [] { write_file("tenant.conf", ""); },
       {"Probleme dans la creation de la base de donnee\n"}, kUnreadable},
      {"tenant.conf is binary",
       [] { write_file("tenant.conf", std::string("\0\xff\xfe FILE_TENANT\n\x01", 17)); },
       {"Probleme dans la creation de la base de donnee\n"}, kUnreadable},
      {"tenant.conf has CRLF lines",
       [] { write_file("tenant.conf", "FILE_TENANT crlf.db\r\n"); },
       {"La base de donne a ete cree\n", "Contenu de pathDBCustomer : crlf.db\r\n"}, 0},
      {"tenant.conf has a 1 MiB line",
       [&] { write_file("tenant.conf", "FILE_TENANT " + mebibyte + "\n"); },
       {"Probleme creation de la base : 14 : unable to open database file\n"}, kUnreadable},
      {"tenant.conf has no FILE_TENANT", [] { write_file("tenant.conf", "OTHER x.db\n"); },
       {"Tentative de creation de la base de donnee (null)\n"}, kUnreadable},
      {"FILE_TENANT names a directory",
       [] {
         write_file("tenant.conf", "FILE_TENANT folder\n");
         fs::create_directory("folder");
       },
       {"La base de donnee : folder existe!\n", "Error : "}, kUnreadable},
      {"FILE_TENANT names a missing folder",
       [] { write_file("tenant.conf", "FILE_TENANT missing/x.db\n"); },
       {"Probleme creation de la base : 14 : unable to open database file\n"}, kUnreadable},
      {"the database is empty", [] { write_file("default_customer.db", ""); },
       {"Error : no such table: Customer\n"}, kUnreadable},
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
       {"Nom (null)\nPas normal\n"}, 1},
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
    {
      BillingManagement window;
      BillingManagementProbe probe(window);
      window.show_all();
      drain_events();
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
      EXPECT_NE(capture.out.find(message), std::string::npos) << message << "\n" << capture.out.substr(0, 2000);
    EXPECT_NE(capture.out.find("Initialisation des donnees : 0\n"), std::string::npos);
    const auto after = snapshot(dir.path());
    for (const auto& [path, bytes] : before) {
      auto kept = after.find(path);
      ASSERT_NE(kept, after.end()) << path << " vanished";
      EXPECT_TRUE(kept->second == bytes) << path << " was changed";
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
  auto* last = dynamic_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2000));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->get_label(), "T2000");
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
