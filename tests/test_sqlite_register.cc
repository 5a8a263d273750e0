// What the SQLite register adds to the store: one announcement per change,
// changes made by other programs noticed, the company and the journal, and
// rows that no column of the table can make it mistake.
#include "customer/sqlite_handles.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/main_loop.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SqliteRegisterTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    shared.signal_changed.connect([this](const RegisterChange& change) { changes.push_back(change); });
  }

  void exec(const std::string& sql) {
    std::string error;
    ASSERT_TRUE(exec_sql(path, sql, &error)) << error << "\n" << sql;
  }

  TenantRow only_row() {
    std::vector<TenantRow> rows;
    EXPECT_TRUE(shared.read_tenants(rows).done());
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? TenantRow{} : rows[0];
  }

  TempDir dir;
  std::string path = dir.file("registre.db");
  SqliteRegister shared{path};
  std::vector<RegisterChange> changes;
};

JournalRequest request(const std::string& tenant, int year, int month) {
  JournalRequest wanted;
  wanted.issue_date = std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-01";
  wanted.tenant_key = tenant;
  wanted.period_year = year;
  wanted.period_month = month;
  wanted.accounting_code = "411" + tenant;
  wanted.company_name = tenant;
  wanted.period_text = "période";
  wanted.pre_tax_cents = 100000;
  wanted.vat_cents = 20000;
  wanted.with_tax_cents = 120000;
  wanted.content = "contenu de " + tenant;
  return wanted;
}

}  // namespace

TEST_F(SqliteRegisterTest, EachWriteIsAnnouncedOnceWithItsRow) {
  GlibCapture quiet;
  shared.watch();
  CustomerDataCustomer record;
  record.CompanyName = "Alpha";
  ASSERT_TRUE(shared.add_tenant(record).done());
  TenantRow row = only_row();
  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "01";
  ASSERT_TRUE(shared.update_tenant(row.identity, row.record, edited).done());
  ASSERT_TRUE(shared.delete_tenant(row.identity, row.record.CompanyName).done());
  ASSERT_EQ(changes.size(), 3u);
  for (const RegisterChange& change : changes) {
    EXPECT_FALSE(change.everything);
    EXPECT_EQ(change.keys, (std::vector<std::int64_t>{row.identity.key}));
  }
  // Its own commits are not seen again as another program's.
  EXPECT_FALSE(shared.look_for_changes());
  EXPECT_EQ(changes.size(), 3u);
}

// Another program's commit, not yet looked at, is taken in with our own
// write's: the announcement then does not name our row alone.
TEST_F(SqliteRegisterTest, ACommitElsewhereBeforeAWriteIsAnnouncedWithIt) {
  GlibCapture quiet;
  shared.watch();
  exec("INSERT INTO Customer (CompanyName) VALUES ('Ailleurs')");
  CustomerDataCustomer record;
  record.CompanyName = "Alpha";
  ASSERT_TRUE(shared.add_tenant(record).done());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].everything);
  EXPECT_FALSE(shared.look_for_changes());
  ASSERT_TRUE(shared.add_tenant(record).done());
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[1].everything);
}

TEST_F(SqliteRegisterTest, ChangesMadeElsewhereAreNoticedAtTheNextLook) {
  GlibCapture quiet;
  shared.watch();
  EXPECT_FALSE(shared.look_for_changes());
  exec("INSERT INTO Customer (CompanyName) VALUES ('Ailleurs')");
  EXPECT_TRUE(shared.look_for_changes());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].everything);
  EXPECT_FALSE(shared.look_for_changes());  // told once

  // Held elsewhere: the look never waits for the lock, and tells later.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE; UPDATE Customer SET PhoneNumber='9';", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  const gint64 start = g_get_monotonic_time();
  EXPECT_FALSE(shared.look_for_changes());
  EXPECT_LT(g_get_monotonic_time() - start, 100'000);
  ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(shared.look_for_changes());

  // Moved away, then another file put in its place.
  changes.clear();
  std::filesystem::rename(path, dir.file("parti.db"));
  EXPECT_TRUE(shared.look_for_changes());
  std::vector<TenantRow> rows;
  EXPECT_EQ(shared.read_tenants(rows).outcome, RegisterOutcome::failed);
  EXPECT_FALSE(std::filesystem::exists(path));  // never made again by a read
  std::filesystem::copy_file(dir.file("parti.db"), path);
  EXPECT_TRUE(shared.look_for_changes());
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_TRUE(shared.read_tenants(rows).done());
}

// Another program's commit is seen when the folder tells of it, long
// before the fall-back's look, whatever the journal, and after the file or
// its whole folder was replaced by another, or the link it is pointed
// at another file.
TEST(SqliteRegisterWatch, AnotherProgramsCommitIsSeenWithoutWaitingForTheTimer) {
  enum class Replaced { no, file_renamed_over, folder_swapped, link_pointed_elsewhere };
  const struct {
    const char* journal;
    Replaced replaced;
  } cases[] = {
      {"DELETE", Replaced::no},
      {"WAL", Replaced::no},
      {"DELETE", Replaced::file_renamed_over},
      {"DELETE", Replaced::folder_swapped},
      {"WAL", Replaced::folder_swapped},
      {"DELETE", Replaced::link_pointed_elsewhere},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(std::string(one.journal) + " " + std::to_string(static_cast<int>(one.replaced)));
    GlibCapture quiet;
    TempDir dir;
    const std::string office = dir.file("bureau"), path = office + "/registre.db";
    std::filesystem::create_directory(office);
    auto make = [&](const std::string& file) {
      SqliteRegister maker{file};
      ASSERT_EQ(maker.create(), 0);
      ASSERT_TRUE(exec_sql(file, std::string("PRAGMA journal_mode=") + one.journal));
    };
    const std::string elsewhere = dir.file("ailleurs");
    if (one.replaced == Replaced::link_pointed_elsewhere) {
      std::filesystem::create_directory(elsewhere);
      make(elsewhere + "/a.db");
      make(elsewhere + "/b.db");
      std::filesystem::create_symlink(elsewhere + "/a.db", path);
    } else {
      make(path);
    }
    SqliteRegister desk{path};
    int changes = 0;
    desk.signal_changed.connect([&](const RegisterChange& change) {
      EXPECT_TRUE(change.everything);
      ++changes;
    });
    desk.set_fallback_seconds(3600);
    desk.watch();
    run_for(0.05);
    auto seen_after = [&](const std::function<void()>& act) {
      const int before = changes;
      act();
      return run_until([&] { return changes > before; }, 10.0);
    };
    // The sqlite3 program, as another program writes.
    auto commit = [&] {
      gchar* argv[] = {const_cast<gchar*>("sqlite3"), const_cast<gchar*>(path.c_str()),
                       const_cast<gchar*>("INSERT INTO Customer (CompanyName) VALUES ('Ailleurs')"),
                       nullptr};
      gint status = -1;
      ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                               nullptr, nullptr, &status, nullptr));
      ASSERT_EQ(status, 0);
    };
    if (one.replaced == Replaced::file_renamed_over) {
      make(office + "/neuf.db");
      EXPECT_TRUE(seen_after([&] { std::filesystem::rename(office + "/neuf.db", path); }));
    } else if (one.replaced == Replaced::folder_swapped) {
      ASSERT_TRUE(exec_sql(path, "PRAGMA wal_checkpoint(TRUNCATE)"));
      std::filesystem::rename(office, dir.file("ancien"));
      std::filesystem::create_directory(office);
      std::filesystem::copy_file(dir.file("ancien/registre.db"), path);
      EXPECT_TRUE(desk.look_for_changes());  // as the timer would
    } else if (one.replaced == Replaced::link_pointed_elsewhere) {
      std::filesystem::create_symlink(elsewhere + "/b.db", office + "/lien");
      EXPECT_TRUE(seen_after([&] { std::filesystem::rename(office + "/lien", path); }));
    }
    EXPECT_TRUE(seen_after(commit));
    EXPECT_TRUE(seen_after(commit));
  }
}

// An import that kept a numbering column named rowid: writes still reach
// the row shown, and only it.
TEST_F(SqliteRegisterTest, AColumnNamedRowidDoesNotRedirectAWrite) {
  exec("ALTER TABLE Customer ADD COLUMN rowid INTEGER;"
       "INSERT INTO Customer (CompanyName, PhoneNumber, rowid) VALUES ('Alpha', '01', 2),"
       "('Beta', '02', 1);");
  GlibCapture capture;
  std::vector<TenantRow> rows;
  ASSERT_TRUE(shared.read_tenants(rows).done());
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].record.CompanyName, "Alpha");
  CustomerDataCustomer edited = rows[0].record;
  edited.PhoneNumber = "09";
  ASSERT_TRUE(shared.update_tenant(rows[0].identity, rows[0].record, edited).done());
  EXPECT_NE(capture.out.find("WHERE _rowid_="), std::string::npos) << capture.out;
  EXPECT_EQ(query(path, "SELECT CompanyName, PhoneNumber, rowid FROM Customer ORDER BY 1"),
            (Rows{{"Alpha", "09", "2"}, {"Beta", "02", "1"}}));
  ASSERT_TRUE(shared.delete_tenant(rows[0].identity, rows[0].record.CompanyName).done());
  EXPECT_EQ(query(path, "SELECT CompanyName FROM Customer"), (Rows{{"Beta"}}));
}

TEST_F(SqliteRegisterTest, ATableWhoseRowsCannotBeNamedIsReadOnly) {
  struct Case {
    const char* name;
    const char* schema;
    const char* reason;
  };
  const Case cases[] = {
      {"all three names taken",
       "ALTER TABLE Customer ADD COLUMN rowid INTEGER; ALTER TABLE Customer ADD COLUMN "
       "\"_ROWID_\" INTEGER; ALTER TABLE Customer ADD COLUMN Oid INTEGER;",
       "rowid, _rowid_ et oid"},
      {"without rowid",
       "DROP TABLE Customer; CREATE TABLE Customer (CompanyName TEXT PRIMARY KEY, PhoneNumber "
       "TEXT) without   rowid;",
       "WITHOUT ROWID"},
      {"a view",
       "ALTER TABLE Customer RENAME TO T; CREATE VIEW Customer AS SELECT * FROM T;",
       "est une vue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    {
      GlibCapture quiet;
      ASSERT_EQ(SqliteRegister(path).create(), 0);
    }
    exec(c.schema);
    exec(std::string(c.name) == std::string("a view")
             ? "INSERT INTO T (CompanyName, PhoneNumber) VALUES ('Alpha', '01')"
             : "INSERT INTO Customer (CompanyName, PhoneNumber) VALUES ('Alpha', '01')");
    SqliteRegister reader{path};
    GlibCapture capture;
    std::vector<TenantRow> rows;
    ASSERT_TRUE(reader.read_tenants(rows).done());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(reader.read_only_reason());
    EXPECT_NE(reader.read_only_reason()->find(c.reason), std::string::npos);
    CustomerDataCustomer edited = rows[0].record;
    edited.PhoneNumber = "09";
    const RegisterResult updated = reader.update_tenant(rows[0].identity, rows[0].record, edited);
    EXPECT_EQ(updated.outcome, RegisterOutcome::refused);
    EXPECT_NE(updated.reason.find(c.reason), std::string::npos) << updated.reason;
    EXPECT_EQ(reader.delete_tenant(rows[0].identity, rows[0].record.CompanyName).outcome,
              RegisterOutcome::refused);
    EXPECT_EQ(reader.add_tenant(edited).outcome, RegisterOutcome::refused);
    EXPECT_EQ(query(path, "SELECT CompanyName, PhoneNumber FROM Customer"),
              (Rows{{"Alpha", "01"}}));
  }
}

TEST_F(SqliteRegisterTest, TheCompanyLivesBesideTheTenantsAndTouchesNoneOfThem) {
  exec("INSERT INTO Customer (CompanyName, AnnualRentPreTax) VALUES ('Alpha', 1200.5)");
  const Rows tenants_before = query(path, "SELECT quote(CompanyName), quote(AnnualRentPreTax), "
                                          "typeof(AnnualRentPreTax) FROM Customer");
  const Rows schema_before = query(path, "SELECT sql FROM sqlite_master WHERE name='Customer'");
  CompanyFields fields;
  bool exists = true;
  ASSERT_TRUE(shared.read_company(fields, exists).done());
  EXPECT_FALSE(exists);
  EXPECT_TRUE(fields.empty());
  EXPECT_TRUE(query(path, "SELECT name FROM sqlite_master WHERE name='Company'").empty());

  const CompanyFields first = {{"name", "SCI Les Tilleuls"}, {"city", "Besançon"},
                               {"complement", ""}};
  ASSERT_TRUE(shared.write_company({}, first).done());
  ASSERT_TRUE(shared.read_company(fields, exists).done());
  EXPECT_TRUE(exists);
  EXPECT_EQ(fields, first);  // the empty field stays empty, not absent

  // Only the fields that changed are written; one removed goes away.
  CompanyFields second = first;
  second["city"] = "Dole";
  second.erase("complement");
  exec("UPDATE Company SET Value='écrit ailleurs' WHERE Field='name'");
  CompanyFields shown = first;
  shown["name"] = "écrit ailleurs";
  second["name"] = "écrit ailleurs";
  ASSERT_TRUE(shared.write_company(shown, second).done());
  ASSERT_TRUE(shared.read_company(fields, exists).done());
  EXPECT_EQ(fields, second);

  // A field changed elsewhere since it was shown: nothing is written.
  exec("UPDATE Company SET Value='Lons' WHERE Field='city'");
  CompanyFields third = second;
  third["city"] = "Pontarlier";
  third["phone"] = "03";
  const RegisterResult refused = shared.write_company(second, third);
  EXPECT_EQ(refused.outcome, RegisterOutcome::conflict);
  ASSERT_TRUE(shared.read_company(fields, exists).done());
  EXPECT_EQ(fields.at("city"), "Lons");
  EXPECT_EQ(fields.count("phone"), 0u);

  EXPECT_EQ(query(path, "SELECT quote(CompanyName), quote(AnnualRentPreTax), "
                        "typeof(AnnualRentPreTax) FROM Customer"),
            tenants_before);
  EXPECT_EQ(query(path, "SELECT sql FROM sqlite_master WHERE name='Customer'"), schema_before);
}

TEST_F(SqliteRegisterTest, InvoicesAreNumberedWithoutAGapAndNeverTwice) {
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(shared.issue_invoices(2027, {request("A", 2027, 4), request("B", 2027, 4)}, issued)
                  .done());
  ASSERT_EQ(issued.size(), 2u);
  EXPECT_EQ(issued[0].number, "2027-0001");
  EXPECT_EQ(issued[1].number, "2027-0002");

  // The same month again: handed back as issued, only the new one numbered.
  JournalRequest changed = request("A", 2027, 4);
  changed.content = "autre contenu";
  std::vector<JournalEntry> again;
  ASSERT_TRUE(shared.issue_invoices(2027, {changed, request("C", 2027, 4)}, again).done());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].number, "2027-0001");
  EXPECT_EQ(again[0].content, "contenu de A");
  EXPECT_EQ(again[1].number, "2027-0003");

  // The next month and the next year.
  ASSERT_TRUE(shared.issue_invoices(2027, {request("A", 2027, 5)}, again).done());
  EXPECT_EQ(again[0].number, "2027-0004");
  ASSERT_TRUE(shared.issue_invoices(2028, {request("A", 2028, 1)}, again).done());
  EXPECT_EQ(again[0].number, "2028-0001");

  // Locked by another program: refused, and no number is used up.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  lock_wait::begin_action();
  const RegisterResult locked = shared.issue_invoices(2028, {request("B", 2028, 1)}, again);
  EXPECT_EQ(locked.outcome, RegisterOutcome::unavailable);
  EXPECT_TRUE(locked.can_retry());
  ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  lock_wait::begin_action();
  ASSERT_TRUE(shared.issue_invoices(2028, {request("B", 2028, 1)}, again).done());
  EXPECT_EQ(again[0].number, "2028-0002");

  std::vector<JournalEntry> journal;
  ASSERT_TRUE(shared.read_journal(2027, journal).done());
  std::vector<std::string> numbers;
  for (const JournalEntry& entry : journal) numbers.push_back(entry.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"2027-0001", "2027-0002", "2027-0003", "2027-0004"}));
  EXPECT_EQ(journal[2].company_name, "C");
  EXPECT_EQ(journal[2].with_tax_cents, 120000);
}

TEST_F(SqliteRegisterTest, TwoProgramsIssuingAtOnceNeverShareANumber) {
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (int program = 0; program < 2; ++program) {
    const pid_t child = fork();
    if (child == 0) {
      g_set_print_handler([](const char*) {});
      SqliteRegister mine{path};
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        std::vector<JournalEntry> issued;
        lock_wait::begin_action();
        const std::string tenant = "P" + std::to_string(program) + "-" + std::to_string(i);
        if (!mine.issue_invoices(2027, {request(tenant, 2027, 3)}, issued).done()) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<JournalEntry> journal;
  ASSERT_TRUE(shared.read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 2u * kEach);
  std::set<std::string> tenants;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    EXPECT_EQ(journal[i].sequence, static_cast<int>(i) + 1);
    tenants.insert(journal[i].tenant_key);
  }
  EXPECT_EQ(tenants.size(), 2u * kEach);
}

// The grid and the tenant lists read only what they show, and no row's
// version: a form is opened from a fresh read of its row, whose version
// guards the save.
TEST_F(SqliteRegisterTest, TheOverviewReadsOnlyWhatItShows) {
  exec("INSERT INTO Customer (CompanyName, PhoneNumber, RentPeriodicity, RentReview, "
       "AnnualRentPreTax, IbanCode, RentedPropertyAddress, AccountingCoding) VALUES ('Alpha', "
       "'01', 'QUARTERLY', 'MAY', 1200, 'Code IBAN 2', 'Quai 2', '411A')");
  std::vector<TenantRow> whole, shown;
  ASSERT_TRUE(shared.read_tenants(whole).done());
  ASSERT_TRUE(shared.read_overview(shown).done());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].identity.key, whole[0].identity.key);
  const CustomerDataCustomer& record = shown[0].record;
  for (const auto& column : CustomerDataCustomer::columns) {
    const bool kept = std::string(column.name) == "CompanyName" ||
                      std::string(column.name) == "RentPeriodicity" ||
                      std::string(column.name) == "RentReview" ||
                      std::string(column.name) == "AnnualRentPreTax" ||
                      std::string(column.name) == "RentedPropertyAddress" ||
                      std::string(column.name) == "AccountingCoding";
    EXPECT_EQ((record.*column.member).has_value(), kept) << column.name;
    if (kept) {
      EXPECT_EQ(record.*column.member, whole[0].record.*column.member) << column.name;
    }
  }
}

// Rows written by another program, odd values included, and a name shared
// by two rows: an edit or a deletion reaches its own row only, and there
// only the fields changed; every other byte stays as it was.
TEST_F(SqliteRegisterTest, RowKeyedWritesTouchOnlyTheRowAndTheFieldsChosen) {
  exec("INSERT INTO Customer (CompanyName, TenantAddress, RentPeriodicity, RentReview, "
       "AnnualRentPreTax, PhoneNumber) VALUES "
       "('Bati Ouest', 'Boutique', 'MONTHLY', 'MAY', 1200, '01'),"
       "('Bati Ouest', 'Entrepot', 'QUARTERLY', 'JUNE', 800, '02'),"
       "('Bati Est', 'Atelier', 'BIANNUAL', 'JULY', 500, '03');"
       "INSERT INTO Customer (CompanyName, TenantAddress, RentPeriodicity, RentReview, "
       "AnnualRentPreTax, BaseIndex, CadastralPlan) VALUES "
       "(CAST(X'4261C3FF' AS TEXT), hex(zeroblob(51200)), 'WEEKLY', 'Avril', "
       "0.1 + 0.2, X'00FF', NULL);");
  std::vector<std::string> before;
  for (sqlite3_int64 rowid = 1; rowid <= 4; ++rowid) before.push_back(row_dump(path, rowid));
  auto row_of = [&](sqlite3_int64 rowid) {
    std::optional<TenantRow> row;
    EXPECT_TRUE(shared.read_tenant(rowid, row).done());
    EXPECT_TRUE(row) << "row " << rowid;
    return row.value_or(TenantRow{});
  };

  struct Write {
    const char* name;
    void (*change)(CustomerDataCustomer&);
    std::vector<std::string> columns;  // what must differ afterwards
    sqlite3_int64 rowid;
  };
  const Write writes[] = {
      {"the storeroom's rent, not the shop's",
       [](CustomerDataCustomer& r) { r.AnnualRentPreTax = "950"; }, {"950.0"}, 2},
      {"a phone on the row of odd values",
       [](CustomerDataCustomer& r) { r.PhoneNumber = "09 87"; }, {"'09 87'"}, 4},
      {"a new periodicity and month, in their stored words",
       [](CustomerDataCustomer& r) {
         r.RentPeriodicity = "Trimestrielle";
         r.RentReview = "Mars";
       },
       {"'QUARTERLY'", "'MARCH'"}, 3},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.name);
    const TenantRow shown = row_of(write.rowid);
    RowIdentity row = shown.identity;
    CustomerDataCustomer edited = shown.record;
    write.change(edited);
    GlibCapture capture;
    ASSERT_TRUE(shared.update_tenant(row, shown.record, edited).done()) << capture.out;
    EXPECT_EQ(capture.out.rfind("Requete UPDATE Customer SET ", 0), 0u) << capture.out;
    EXPECT_NE(capture.out.find(" WHERE rowid=" + std::to_string(write.rowid) + ";\n"),
              std::string::npos);
    EXPECT_NE(row.version, shown.identity.version);
    for (sqlite3_int64 rowid = 1; rowid <= 4; ++rowid) {
      const std::string now = row_dump(path, rowid);
      if (rowid != write.rowid) {
        EXPECT_EQ(now, before[rowid - 1]) << "row " << rowid;
        continue;
      }
      for (const std::string& value : write.columns)
        EXPECT_NE(now.find(value), std::string::npos) << now.substr(0, 200);
      before[rowid - 1] = now;
    }
    // What the odd row held stays as it was, byte for byte.
    EXPECT_EQ(query(path, "SELECT hex(CompanyName), length(TenantAddress), RentPeriodicity, "
                          "RentReview, AnnualRentPreTax = 0.1 + 0.2, hex(BaseIndex), "
                          "CadastralPlan IS NULL FROM Customer WHERE rowid=4"),
              (Rows{{"4261C3FF", "102400", "WEEKLY", "Avril", "1", "00FF", "1"}}));
  }

  // The shop's row is deleted, the storeroom's stays.
  const TenantRow shop = row_of(1);
  ASSERT_EQ(shop.record.TenantAddress, "Boutique");
  GlibCapture capture;
  EXPECT_TRUE(shared.delete_tenant(shop.identity, std::string("Bati Ouest")).done());
  EXPECT_EQ(capture.out, "Requete DELETE FROM Customer WHERE CompanyName='Bati Ouest';\n");
  EXPECT_EQ(row_dump(path, 1), "<no row>");
  for (sqlite3_int64 rowid = 2; rowid <= 4; ++rowid)
    EXPECT_EQ(row_dump(path, rowid), before[rowid - 1]) << "row " << rowid;
}

TEST_F(SqliteRegisterTest, ARenameOntoAnotherNameAndBackMovesNothingElse) {
  exec("INSERT INTO Customer (CompanyName, PhoneNumber) VALUES ('Bati Ouest', '01'), "
       "('Bati Est', '02')");
  std::optional<TenantRow> ouest;
  ASSERT_TRUE(shared.read_tenant(1, ouest).done());
  ASSERT_TRUE(ouest);
  CustomerDataCustomer shown = ouest->record;
  const std::string est = row_dump(path, 2);
  GlibCapture capture;
  for (const char* name : {"Bati Est", "Bati Ouest SA"}) {
    CustomerDataCustomer edited = shown;
    edited.CompanyName = name;
    ASSERT_TRUE(shared.update_tenant(ouest->identity, shown, edited).done());
    shown = edited;
  }
  EXPECT_EQ(query(path, "SELECT rowid, CompanyName, PhoneNumber FROM Customer ORDER BY rowid"),
            (Rows{{"1", "Bati Ouest SA", "01"}, {"2", "Bati Est", "02"}}));
  EXPECT_EQ(row_dump(path, 2), est);
}

// Another window or program changed the row after it was read, even only
// the type of a value: the write is refused and nothing is written.
TEST_F(SqliteRegisterTest, ARowChangedOrRemovedElsewhereIsNotWritten) {
  const struct {
    const char* name;
    const char* elsewhere;
  } cases[] = {
      {"phone changed", "UPDATE Customer SET PhoneNumber='06' WHERE rowid=1"},
      {"renamed", "UPDATE Customer SET CompanyName='Autre' WHERE rowid=1"},
      {"a value rewritten with the same text but as bytes",
       "UPDATE Customer SET PhoneNumber=X'31' WHERE rowid=1"},
      {"deleted", "DELETE FROM Customer WHERE rowid=1"},
      {"deleted and another row given its row id",
       "DELETE FROM Customer; INSERT INTO Customer (rowid, CompanyName) VALUES (1, 'Nouveau')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM Customer; INSERT INTO Customer (rowid, CompanyName, "
         "PhoneNumber, AnnualRentPreTax) VALUES (1, 'Bravo', '1', 100)");
    const TenantRow shown = only_row();
    RowIdentity row = shown.identity;
    exec(c.elsewhere);
    const std::string there = row_dump(path, 1);

    CustomerDataCustomer edited = shown.record;
    edited.AnnualRentPreTax = "200";
    GlibCapture capture;
    const RegisterResult updated = shared.update_tenant(row, shown.record, edited);
    EXPECT_EQ(updated.outcome, RegisterOutcome::conflict);
    EXPECT_EQ(updated.reason, "ce locataire a été modifié ou supprimé ailleurs depuis son affichage");
    EXPECT_EQ(row, shown.identity);
    EXPECT_EQ(shared.delete_tenant(row, std::string("Bravo")).outcome, RegisterOutcome::conflict);
    EXPECT_EQ(row_dump(path, 1), there);
  }
}
