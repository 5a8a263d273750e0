#include "customer/tenant_store.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void exec(const std::string& path, const std::string& sql) {
  std::string error;
  ASSERT_TRUE(exec_sql(path, sql, &error)) << error;
}

CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns)
    record.*column.member = std::string();
  record.CompanyName = name;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

class TenantStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    db_path = dir.file("tenants.db");
    store.set_path_database_customer(db_path.c_str());
  }

  int store_tenant(const CustomerDataCustomer& record) {
    CustomerDataCustomer::copy(record, store.data_customer);
    return store.insert_table_customer();
  }

  TempDir dir;
  std::string db_path;
  TenantStore store;
};

}  // namespace

TEST_F(TenantStoreTest, CreatesTheTableWithItsDeclaredTypes) {
  ASSERT_EQ(store.create_database(), 0);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"AccountingCoding", "TEXT"}, {"CompanyName", "TEXT"}, {"ResponsibleName", "TEXT"},
      {"TenantAddress", "TEXT"}, {"TenantAddressComplement", "TEXT"},
      {"TenantPostalCode", "TEXT"}, {"PhoneNumber", "TEXT"}, {"RentedPropertyAddress", "TEXT"},
      {"CadastralPlan", "TEXT"}, {"BuildingSurface", "REAL"}, {"FieldSurface", "REAL"},
      {"RentBeginning", "TEXT"}, {"RentEnding", "TEXT"}, {"RentReview", "TEXT"},
      {"RentPeriodicity", "TEXT"}, {"AnnualRentPreTax", "REAL"}, {"IndexType", "TEXT"},
      {"ReferenceQuarter", "TEXT"}, {"BaseIndex", "REAL"}, {"QuarterReview", "TEXT"},
      {"NewIndex", "REAL"}, {"LastIndex", "REAL"}, {"SecurityDepositPreTax", "REAL"},
      {"SecurityDepositIncludedTax", "REAL"}, {"ProvisionsForExpenses", "REAL"},
      {"ExpensesPaymentReceipt", "REAL"}, {"LastAnnualRentalPreTax", "REAL"},
      {"LastAnnualRentalPreTaxAndPreCharges", "REAL"},
      {"LastAnnualRentalWithTaxAndPreCharges", "REAL"},
      {"LastAnnualRentalPreTaxAndCharges", "REAL"},
      {"LastAnnualRentalWithTaxAndCharges", "REAL"}, {"IbanCode", "REAL"}};
  const auto info = query(db_path, "PRAGMA table_info(Customer)");
  ASSERT_EQ(info.size(), expected.size());
  for (std::size_t i = 0; i < info.size(); ++i) {
    EXPECT_EQ(info[i][1], expected[i].first);
    EXPECT_EQ(info[i][2], expected[i].second);
    EXPECT_EQ(info[i][3], "0");  // no constraint
  }

  GlibCapture capture;
  EXPECT_EQ(store.create_database(), -1);
  EXPECT_EQ(capture.out, "Erreur requete : table Customer already exists\n");
}

TEST_F(TenantStoreTest, StoresHostileTextAsDataAndReadsItBackIntact) {
  ASSERT_EQ(store.create_database(), 0);
  CustomerDataCustomer record = tenant("L'Atelier d'Ana");
  record.ResponsibleName = "'); DROP TABLE Customer; --";
  record.TenantAddress = "1 rue de l'Église; \"quoted\"";
  record.BuildingSurface = "12,5";
  record.AnnualRentPreTax = "12000";
  record.BaseIndex = "101.25";
  record.RentPeriodicity = "Trimestrielle";
  record.RentReview = "Avril";
  record.QuarterReview = "2eme Trimestre";
  record.IbanCode = "Code IBAN 2";
  GlibCapture capture;
  ASSERT_EQ(store_tenant(record), 0);
  EXPECT_EQ(capture.out, "");  // nothing on success

  const auto stored = query(
      db_path,
      "SELECT CompanyName, ResponsibleName, TenantAddress, BuildingSurface, "
      "typeof(BuildingSurface), AnnualRentPreTax, typeof(AnnualRentPreTax), RentPeriodicity, "
      "RentReview, IbanCode, typeof(IbanCode) FROM Customer");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (std::vector<std::string>{
                           "L'Atelier d'Ana", "'); DROP TABLE Customer; --",
                           "1 rue de l'Église; \"quoted\"", "12,5", "text", "12000.0", "real",
                           "QUARTERLY", "APRIL", "Code IBAN 2", "text"}));

  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 1);
  const CustomerDataCustomer back = store.get_data_customer(0);
  EXPECT_EQ(back.CompanyName, "L'Atelier d'Ana");
  EXPECT_EQ(back.ResponsibleName, "'); DROP TABLE Customer; --");
  EXPECT_EQ(back.AnnualRentPreTax, "12000");
  EXPECT_EQ(back.BaseIndex, "101.25");
  EXPECT_EQ(back.RentPeriodicity, "Trimestrielle");
  EXPECT_EQ(back.RentReview, "APRIL");  // the review month stays in its stored form
}

TEST_F(TenantStoreTest, AbsentAndUnknownLabelsAreStoredAsTheTextSays) {
  ASSERT_EQ(store.create_database(), 0);
  CustomerDataCustomer absent;  // every member absent
  absent.CompanyName = "A";
  CustomerDataCustomer english = tenant("B");
  english.RentReview = "APRIL";  // only French names translate
  english.RentPeriodicity = "Annuelle";
  ASSERT_EQ(store_tenant(absent), 0);
  ASSERT_EQ(store_tenant(english), 0);
  const auto rows = query(db_path,
                          "SELECT CompanyName, RentReview, RentPeriodicity, QuarterReview, "
                          "IbanCode, AnnualRentPreTax FROM Customer ORDER BY CompanyName");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"A", "NULL", "NULL", "", "", ""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"B", "NULL", "NULL", "", "", ""}));
}

TEST_F(TenantStoreTest, PeriodicityWordsTranslateBothWaysAndNothingStaleIsLeft) {
  ASSERT_EQ(store.create_database(), 0);
  const std::pair<const char*, const char*> words[] = {
      {"Mensuelle", "MONTHLY"}, {"Trimestrielle", "QUARTERLY"}, {"Semestrielle", "BIANNUAL"}};
  for (const auto& [label, word] : words) {
    CustomerDataCustomer record = tenant(std::string("T ") + word);
    record.RentPeriodicity = label;
    ASSERT_EQ(store_tenant(record), 0);
    EXPECT_EQ(query(db_path, std::string("SELECT RentPeriodicity FROM Customer WHERE "
                                         "CompanyName='T ") + word + "'")[0][0],
              word);
  }
  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 3);
  // Rows come back by name: BIANNUAL, MONTHLY, QUARTERLY.
  EXPECT_EQ(store.list_data_customer[0].RentPeriodicity, "Semestrielle");
  EXPECT_EQ(store.list_data_customer[1].RentPeriodicity, "Mensuelle");
  EXPECT_EQ(store.list_data_customer[2].RentPeriodicity, "Trimestrielle");

  // Slot 0 held a half-yearly tenant; a row whose word is unknown must not
  // inherit it.
  exec(db_path, "DELETE FROM Customer; INSERT INTO Customer (CompanyName, RentPeriodicity) "
                "VALUES ('Z', 'NULL'), ('Y', NULL)");
  ASSERT_EQ(store.select_table_customer(), 0);
  EXPECT_EQ(store.list_data_customer[0].RentPeriodicity, std::nullopt);  // Y: SQL NULL
  EXPECT_EQ(store.list_data_customer[1].RentPeriodicity, "NULL");
}

TEST_F(TenantStoreTest, SqlNullsReadBackAbsent) {
  ASSERT_EQ(store.create_database(), 0);
  exec(db_path, "INSERT INTO Customer (CompanyName) VALUES (NULL)");
  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 1);
  for (const auto& column : CustomerDataCustomer::columns)
    EXPECT_FALSE((store.list_data_customer[0].*column.member).has_value()) << column.name;
}

// As a French reader files names: case and accents aside, then the bytes.
TEST_F(TenantStoreTest, SortsCompanyNamesInFrenchOrder) {
  ASSERT_EQ(store.create_database(), 0);
  for (const char* name : {"bravo", "Écurie", "Zulu", "alpha", "Alpha"})
    ASSERT_EQ(store_tenant(tenant(name)), 0);
  ASSERT_EQ(store.select_table_customer(), 0);
  std::vector<std::string> order;
  for (int i = 0; i < store.get_number_customer(); ++i)
    order.push_back(*store.get_data_customer(i).CompanyName);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "bravo", "Écurie", "Zulu"}));
}

TEST_F(TenantStoreTest, ReadsEveryTenantPastFifty) {
  ASSERT_EQ(store.create_database(), 0);
  exec(db_path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO Customer (CompanyName) SELECT printf('T%05d', i) FROM n");
  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 10000);
  EXPECT_EQ(store.get_data_customer(59).CompanyName, "T00060");
  EXPECT_EQ(store.get_data_customer(9999).CompanyName, "T10000");

  exec(db_path, "DELETE FROM Customer WHERE CompanyName > 'T00060'");
  ASSERT_EQ(store.select_table_customer(), 0);
  EXPECT_EQ(store.get_number_customer(), 60);
}

TEST_F(TenantStoreTest, ReadingWhereNoDatabaseIsFailsAndCreatesNothing) {
  GlibCapture capture;
  EXPECT_EQ(store.select_table_customer(), -1);
  EXPECT_EQ(capture.take_out(), "Error : 14 : unable to open database file\n");
  EXPECT_EQ(store.insert_table_customer(), -1);
  EXPECT_EQ(capture.take_out(), "Error : 14 : unable to open database file\n");
  // A register that went away is not replaced by an empty file.
  EXPECT_FALSE(std::filesystem::exists(db_path));
  EXPECT_EQ(store.failure_reason(),
            "le fichier du registre est introuvable : il a peut-être été déplacé ou supprimé");

  write_file(db_path, std::string(4096, 'g'));
  EXPECT_EQ(store.select_table_customer(), -1);
  EXPECT_EQ(capture.take_out(), "Error : file is not a database\n");
  EXPECT_EQ(store.failure_reason(),
            "le fichier n'est pas une base de données SQLite (file is not a database)");

  const std::string folder = dir.file("folder.db");
  std::filesystem::create_directory(folder);
  store.set_path_database_customer(folder.c_str());
  EXPECT_EQ(store.file_dbcustomer_exist(), 1);
  EXPECT_EQ(store.select_table_customer(), -1);
  EXPECT_EQ(capture.take_out().rfind("Error : ", 0), 0u);
  EXPECT_EQ(store.insert_table_customer(), -1);
  EXPECT_EQ(store.create_database(), -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(TenantStoreTest, ANewRegisterIsTheOwnersAloneAnExistingOneKeepsItsMode) {
  ASSERT_EQ(store.create_database(), 0);
  struct stat info {};
  ASSERT_EQ(stat(db_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string shared = dir.file("shared.db");
  write_file(shared, "");
  chmod(shared.c_str(), 0640);
  TenantStore other;
  other.set_path_database_customer(shared.c_str());
  ASSERT_EQ(other.create_database(), 0);
  ASSERT_EQ(stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(TenantStore, PathsThatNameNoFileAreRefused) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  for (const char* path : {":memory:", "file:register.db?mode=memory"}) {
    TenantStore store;
    store.set_path_database_customer(path);
    GlibCapture capture;
    EXPECT_EQ(store.create_database(), -1);
    EXPECT_EQ(capture.out, std::string("Probleme creation de la base : 14 : '") + path +
                               "' ne designe aucun fichier sur le disque\n");
    EXPECT_EQ(store.failure_reason(),
              std::string("« ") + path + " » ne désigne aucun fichier sur le disque");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(TenantStoreTest, MissingOrExtraColumns) {
  exec(db_path, "CREATE TABLE Customer (CompanyName TEXT, Extra TEXT)");
  exec(db_path, "INSERT INTO Customer VALUES ('Solo', 'ignored')");
  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 1);
  EXPECT_EQ(store.list_data_customer[0].CompanyName, "Solo");
  EXPECT_FALSE(store.list_data_customer[0].AccountingCoding.has_value());

  GlibCapture capture;
  EXPECT_EQ(store_tenant(tenant("New")), -1);
  EXPECT_EQ(capture.out, "Error : table Customer has no column named AccountingCoding\n");
  EXPECT_EQ(store.error_message, "table Customer has no column named AccountingCoding");
}

TEST_F(TenantStoreTest, AReadThatFailsHalfwayKeepsTheCount) {
  ASSERT_EQ(store.create_database(), 0);
  ASSERT_EQ(store_tenant(tenant("Only")), 0);
  ASSERT_EQ(store.select_table_customer(), 0);
  ASSERT_EQ(store.get_number_customer(), 1);

  // A view whose third row raises an error once the first two are out.
  exec(db_path,
       "DROP TABLE Customer; CREATE TABLE T (CompanyName TEXT PRIMARY KEY);"
       "INSERT INTO T VALUES ('A'), ('B'), ('C'), ('D');"
       "CREATE VIEW Customer AS SELECT CompanyName, CASE WHEN CompanyName = 'C' "
       "THEN abs(-9223372036854775807 - 1) ELSE 'x' END AS RentReview FROM T;");
  GlibCapture capture;
  EXPECT_EQ(store.select_table_customer(), -1);
  EXPECT_EQ(capture.out, "Error : integer overflow\n");
  // The order needs every row before it gives the first: none came.
  EXPECT_EQ(store.index_customer, 0);
  EXPECT_EQ(store.get_number_customer(), 1);
  EXPECT_EQ(store.list_data_customer[0].CompanyName, "Only");
}

TEST_F(TenantStoreTest, DeletesEveryRowOfTheNameAndPrintsTheQuotedStatement) {
  ASSERT_EQ(store.create_database(), 0);
  for (const char* name : {"O'Brien", "O'Brien", "Other"}) ASSERT_EQ(store_tenant(tenant(name)), 0);
  GlibCapture capture;
  EXPECT_EQ(store.delete_table_customer("O'Brien"), 0);
  EXPECT_EQ(capture.take_out(), "Requete DELETE FROM Customer WHERE CompanyName='O''Brien';\n");
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"),
            (Rows{{"Other"}}));

  EXPECT_EQ(store.delete_table_customer("x' OR '1'='1"), 0);
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "1");

  // The name matches as it is written: no case folding, no wildcard.
  for (const char* name : {"ACME", "Acme_1"}) ASSERT_EQ(store_tenant(tenant(name)), 0);
  for (const char* key : {"acme", "Acme%", "Acme_", "Ot_er", "%"}) {
    EXPECT_EQ(store.delete_table_customer(key), 0);
    CustomerDataCustomer renamed = tenant("Renamed");
    EXPECT_EQ(store.update_table_customer(renamed, key), 0) << key;
  }
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer ORDER BY rowid"),
            (Rows{{"Other"}, {"ACME"}, {"Acme_1"}}));
}

TEST(TenantStore, DeleteWithoutAConnectionRunsNothing) {
  TenantStore store;
  GlibCapture capture;
  EXPECT_EQ(store.delete_table_customer("A"), 0);
  EXPECT_TRUE(capture.logged("no connection"));
  EXPECT_EQ(store.delete_table_customer(nullptr), 0);
  EXPECT_TRUE(capture.logged("companyName != NULL"));
}

TEST(TenantStore, WithoutAPathNothingIsOpenedOrCreated) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    TenantStore store;
    GlibCapture capture;
    if (path) store.set_path_database_customer(path);
    EXPECT_EQ(store.file_dbcustomer_exist(), 0);
    EXPECT_EQ(store.create_database(), -1);
    EXPECT_EQ(store.select_table_customer(), -1);
    EXPECT_EQ(store.insert_table_customer(), -1);
    const std::string reason = "14 : aucun chemin de base de donnees n'est defini\n";
    EXPECT_EQ(capture.out, "Probleme creation de la base : " + reason + "Error : " + reason +
                               "Error : " + reason);
    EXPECT_FALSE(store.database);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(TenantStoreTest, WaitsForAnotherProgramsLock) {
  ASSERT_EQ(store.create_database(), 0);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr);
  });
  const int stored = store_tenant(tenant("Patient"));
  const int read = store.select_table_customer();
  release.join();
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(store.get_number_customer(), 1);
}

TEST_F(TenantStoreTest, AReadOnlyFileRefusesTheStoreAndKeepsItsRows) {
  ASSERT_EQ(store.create_database(), 0);
  ASSERT_EQ(store_tenant(tenant("Kept")), 0);
  chmod(db_path.c_str(), 0444);  // readable by the other user, writable by nobody
  chmod(dir.path().c_str(), 0555);
  const bool refused = run_unprivileged([&] {
    TenantStore other;
    other.set_path_database_customer(db_path.c_str());
    CustomerDataCustomer::copy(tenant("Lost"), other.data_customer);
    return other.insert_table_customer() == -1 &&
           other.error_message == "attempt to write a readonly database";
  });
  chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(refused);
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"),
            (Rows{{"Kept"}}));
}

// Two leases of one company, a stranger, and values that a form cannot
// show faithfully. Each write names one row by its identity.
TEST(StringReplace, ReplacesEveryOccurrenceLiterally) {
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"l'eau", "'", "''", "l''eau"}, {"''", "'", "''", "''''"}, {"", "'", "''", ""},
      {"plain", "'", "''", "plain"},  {"aaa", "aa", "b", "ba"},  {"a.b.c", ".", "*", "a*b*c"},
      {"x\xff'y", "'", "''", "x\xff''y"}};
  for (const auto& [text, old, replacement, expected] : cases)
    EXPECT_EQ(string_replace(text, old, replacement), expected) << text;

  GlibCapture capture;
  EXPECT_EQ(string_replace(nullptr, "'", "''"), std::nullopt);
  EXPECT_TRUE(capture.logged("text != NULL"));
}
