// What only the register on a server does: its connection text, its
// tables, several desks at once, and a server that goes away.
#include "register/schema_steps.h"
#include "register/postgres_register.h"
#include "register/schema_steps.h"
#include "support/glib_capture.h"
#include "support/main_loop.h"
#include "support/pg_proxy.h"
#include "support/pg_server.h"

#include <gtest/gtest.h>
#include <sigc++/connection.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

const std::string kNow = std::to_string(schema_steps::kVersion);

CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

// The one row named `name`, as `desk` reads it.
TenantRow row_named(TenantRegister& desk, const std::string& name) {
  std::vector<TenantRow> rows;
  EXPECT_TRUE(desk.read_tenants(rows).done());
  for (TenantRow& row : rows)
    if (row.record.CompanyName == name) return row;
  ADD_FAILURE() << "no tenant " << name;
  return TenantRow{};
}

long long count_named(const std::string& uri, const std::string& name) {
  PgSession session(uri);
  PgRows rows;
  session.run("SELECT count(*) FROM customer WHERE companyname=$1", {name}, &rows);
  return rows.empty() ? -1 : std::stoll(rows[0][0]);
}

// What a desk was told.
struct Told {
  explicit Told(TenantRegister& desk) {
    desk.signal_changed.connect([this](const RegisterChange& change) { changes.push_back(change); });
    desk.signal_availability.connect([this] { ++availability; });
  }
  bool key(std::int64_t key) const {
    return std::any_of(changes.begin(), changes.end(), [&](const RegisterChange& change) {
      return std::find(change.keys.begin(), change.keys.end(), key) != change.keys.end();
    });
  }
  bool everything() const {
    return std::any_of(changes.begin(), changes.end(),
                       [](const RegisterChange& change) { return change.everything; });
  }
  bool company() const {
    return std::any_of(changes.begin(), changes.end(),
                       [](const RegisterChange& change) { return change.company; });
  }
  bool journal() const {
    return std::any_of(changes.begin(), changes.end(),
                       [](const RegisterChange& change) { return change.journal; });
  }
  std::vector<RegisterChange> changes;
  int availability = 0;
};

// Silences g_print for a scope, from every thread (a capture is not made
// for several threads).
struct Quiet {
  Quiet() : previous(g_set_print_handler([](const char*) {})) {}
  ~Quiet() { g_set_print_handler(previous); }
  GPrintFunc previous;
};

JournalRequest request(const std::string& tenant_key, int year, int month) {
  JournalRequest asked;
  asked.issue_date = "2027-01-15";
  asked.tenant_key = tenant_key;
  asked.period_year = year;
  asked.period_month = month;
  asked.accounting_code = "411" + tenant_key;
  asked.company_name = "Locataire " + tenant_key;
  asked.period_text = "Janvier 2027";
  asked.pre_tax_cents = 100000;
  asked.vat_cents = 20000;
  asked.with_tax_cents = 120000;
  asked.content = "Facture de " + tenant_key;
  return asked;
}

}  // namespace

// --- The connection text --------------------------------------------------

TEST(ServerConnectionText, IsAUriOrAServiceInOneWordAndNeverHoldsAPassword) {
  struct Case {
    const char* text;
    const char* refusal;  // a part of the reason, or nullptr when accepted
  };
  const Case cases[] = {
      {"postgresql:///velmora?host=/run/velmora&user=compta", nullptr},
      {"postgres://compta@serveur.bureau:5432/velmora?sslmode=verify-full", nullptr},
      {"service=bureau", nullptr},
      {"postgresql://compta:secret@serveur/velmora", "mot de passe"},
      {"postgresql://compta:@serveur/velmora", "mot de passe"},
      {"postgresql:///velmora?host=/tmp&password=secret", "mot de passe"},
      {"host=serveur password=secret", "mot de passe"},
      {"service=bureau password=secret", "mot de passe"},
      {"host=serveur dbname=velmora", "ni une adresse postgresql:// ni service=nom"},
      {"service=bureau dbname=autre", "un seul mot"},
      {"postgresql://[::1/velmora", "illisible"},
      {"", "aucune connexion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> problem = connection_text_problem(c.text);
    if (!c.refusal) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("secret"), std::string::npos) << *problem;
  }
  EXPECT_NE(connection_text_problem("postgresql://a:b@h/d")->find("~/.pgpass"), std::string::npos);

  EXPECT_TRUE(names_a_server("postgresql:///velmora"));
  EXPECT_TRUE(names_a_server("postgres://serveur/velmora"));
  EXPECT_TRUE(names_a_server("service=bureau"));
  EXPECT_FALSE(names_a_server("default_customer.db"));
  EXPECT_FALSE(names_a_server("./service=bureau"));
  EXPECT_FALSE(names_a_server("/home/compta/postgresql://registre.db"));

  EXPECT_EQ(without_password("postgresql://compta:secret@serveur/velmora?password=autre&sslmode=require"),
            "postgresql://compta:****@serveur/velmora?password=****&sslmode=require");
  EXPECT_EQ(without_password("host=serveur password=secret dbname=velmora"),
            "host=serveur password=**** dbname=velmora");
}

TEST(ServerConnectionText, ARegisterGivenAPasswordNeverTriesItNorPrintsIt) {
  GlibCapture capture;
  PostgresRegister desk("postgresql://compta:secret@/velmora?host=/nonexistent");
  Told told(desk);
  desk.watch();
  EXPECT_EQ(capture.out.find("secret"), std::string::npos) << capture.out;
  EXPECT_EQ(desk.printed_path()->find("secret"), std::string::npos);
  EXPECT_EQ(desk.description().find("secret"), std::string::npos);
  ASSERT_TRUE(desk.unavailable_reason());
  EXPECT_NE(desk.unavailable_reason()->find("mot de passe"), std::string::npos);
  const RegisterResult added = desk.add_tenant(tenant("Jamais"));
  EXPECT_EQ(added.outcome, RegisterOutcome::refused);
  EXPECT_FALSE(added.can_retry());
  desk.reconnect();
  run_for(2.3);  // past a retry, had there been one
  EXPECT_NE(desk.unavailable_reason()->find("mot de passe"), std::string::npos);
  EXPECT_EQ(told.availability, 0);
  EXPECT_EQ(capture.out.find("secret"), std::string::npos) << capture.out;
}

TEST(ServerConnectionText, SslmodeReachesLibpqUntouched) {
  PgDatabase database;
  // libpq weighs every sslmode it is given (it uses none on a Unix socket):
  // one it does not know fails, which shows that the option was passed on.
  PostgresRegister bogus(database.uri() + "&sslmode=bogus");
  ASSERT_TRUE(bogus.unavailable_reason());
  EXPECT_NE(bogus.unavailable_reason()->find("sslmode"), std::string::npos)
      << *bogus.unavailable_reason();
  for (const char* mode : {"disable", "prefer", "require"}) {
    PostgresRegister desk(database.uri() + "&sslmode=" + mode);
    EXPECT_EQ(desk.unavailable_reason(), std::nullopt) << mode;
  }
}

// --- The tables ------------------------------------------------------------

TEST(ServerSchema, IsMadeOnFirstUseWithTextColumnsAKeyAndAVersionMovedByTheServer) {
  PgDatabase database;
  GlibCapture capture;
  PostgresRegister desk(database.uri());
  ASSERT_EQ(desk.unavailable_reason(), std::nullopt);
  EXPECT_EQ(capture.out, "");
  EXPECT_EQ(capture.err, "");

  const PgRows columns = pg_query(
      database.uri(),
      "SELECT column_name, data_type, is_identity, is_nullable FROM information_schema.columns "
      "WHERE table_name='customer' ORDER BY ordinal_position");
  ASSERT_EQ(columns.size(), 34u);
  EXPECT_EQ(columns[0], (std::vector<std::string>{"id", "bigint", "YES", "NO"}));
  EXPECT_EQ(columns[1], (std::vector<std::string>{"version", "bigint", "NO", "NO"}));
  for (std::size_t i = 0; i < CustomerDataCustomer::columns.size(); ++i) {
    gchar* folded = g_ascii_strdown(CustomerDataCustomer::columns[i].name, -1);
    EXPECT_EQ(columns[i + 2], (std::vector<std::string>{folded, "text", "NO", "YES"}));
    g_free(folded);
  }

  ASSERT_TRUE(desk.add_tenant(tenant("Versionné")).done());
  const TenantRow row = row_named(desk, "Versionné");
  EXPECT_EQ(row.identity.version, "1");
  // Another program's update moves the version, whatever it sets.
  ASSERT_TRUE(pg_exec(database.uri(), "UPDATE customer SET phonenumber='01', version=1"));
  ASSERT_TRUE(pg_exec(database.uri(), "UPDATE customer SET version=1"));
  EXPECT_EQ(pg_query(database.uri(), "SELECT version FROM customer").at(0).at(0), "3");

  // A second desk finds the tables made.
  PostgresRegister second(database.uri());
  EXPECT_EQ(second.unavailable_reason(), std::nullopt);
  EXPECT_EQ(capture.out, "");
  EXPECT_EQ(capture.err, "");
}

TEST(ServerSchema, RecordsItsVersionAndMigratesAnOlderOneOnlyWhenAsked) {
  PgDatabase database;
  const int now = schema_steps::kVersion;
  const std::string said = std::to_string(now);
  {
    PostgresRegister made(database.uri());
    EXPECT_EQ(made.schema_version(), now);
    EXPECT_FALSE(made.pending_upgrade());
    ASSERT_TRUE(made.add_tenant(tenant("Avant")).done());
  }
  EXPECT_EQ(pg_query(database.uri(), "SELECT version FROM velmora_schema"), (PgRows{{said}}));

  // As the previous release left it: no version recorded, no period index.
  ASSERT_TRUE(pg_exec(database.uri(), "DROP TABLE velmora_schema; DROP INDEX invoiceperiod"));
  const std::string everything = "SELECT id, version, companyname FROM customer";
  const PgRows before = pg_query(database.uri(), everything);
  PostgresRegister desk(database.uri());
  EXPECT_EQ(desk.schema_version(), 1);
  const std::string refusal =
      "le registre du serveur est en version 1 et doit être mis en version " + said + " avant d'être modifié";
  EXPECT_EQ(desk.read_only_reason(), refusal);
  const std::optional<std::string> what = desk.pending_upgrade();
  ASSERT_TRUE(what);
  EXPECT_NE(what->find("en version 1 ; ce programme le met en version " + said), std::string::npos) << *what;
  EXPECT_NE(what->find("velmora-copie '" + database.uri() + "' copie-avant-v" + said + ".db"), std::string::npos)
      << *what;
  EXPECT_EQ(desk.add_tenant(tenant("Refusé")).reason, refusal);
  std::vector<TenantRow> rows;
  ASSERT_TRUE(desk.read_tenants(rows).done());
  EXPECT_EQ(rows.size(), 1u);
  // Nothing changed until the user agrees.
  EXPECT_EQ(pg_query(database.uri(), "SELECT to_regclass('velmora_schema') IS NULL"), (PgRows{{"t"}}));

  ASSERT_TRUE(desk.upgrade().done());
  EXPECT_EQ(desk.schema_version(), now);
  EXPECT_FALSE(desk.read_only_reason());
  EXPECT_EQ(pg_query(database.uri(), "SELECT version FROM velmora_schema"), (PgRows{{said}}));
  EXPECT_EQ(pg_query(database.uri(), "SELECT to_regclass('invoiceperiod') IS NOT NULL"), (PgRows{{"t"}}));
  EXPECT_EQ(pg_query(database.uri(), everything), before);
  EXPECT_TRUE(desk.add_tenant(tenant("Après")).done());

  // A version this program does not know: read, never written, never migrated.
  ASSERT_TRUE(pg_exec(database.uri(), "UPDATE velmora_schema SET version=" + std::to_string(now + 1)));
  PostgresRegister newer(database.uri());
  EXPECT_FALSE(newer.pending_upgrade());
  EXPECT_EQ(newer.read_only_reason(),
            "le registre est en version " + std::to_string(now + 1) +
                ", plus récente que celle que ce programme "
                "connaît (version " + said + ") : il est ouvert en lecture seule ; mettez Velmora à "
                        "jour pour le modifier");
  EXPECT_EQ(newer.add_tenant(tenant("Refusé")).outcome, RegisterOutcome::refused);
  ASSERT_TRUE(newer.read_tenants(rows).done());
  EXPECT_EQ(rows.size(), 2u);
}

TEST(ServerSchema, ARegisterThatTheServerOnlyLetsBeReadIsReadAndRefusesWrites) {
  PgDatabase database;
  {
    PostgresRegister first(database.uri());
    ASSERT_TRUE(first.add_tenant(tenant("Lu seulement")).done());
  }
  ASSERT_TRUE(pg_exec(database.uri(), "ALTER DATABASE " + database.name() +
                                          " SET default_transaction_read_only = on"));
  PostgresRegister desk(database.uri());
  EXPECT_EQ(desk.unavailable_reason(), std::nullopt);
  ASSERT_TRUE(desk.read_only_reason());
  EXPECT_NE(desk.read_only_reason()->find("que la lecture"), std::string::npos);
  const TenantRow row = row_named(desk, "Lu seulement");
  EXPECT_EQ(desk.add_tenant(tenant("Refusé")).outcome, RegisterOutcome::refused);
  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "06";
  RowIdentity identity = row.identity;
  EXPECT_EQ(desk.update_tenant(identity, row.record, edited).outcome, RegisterOutcome::refused);
  EXPECT_EQ(desk.delete_tenant(identity, row.record.CompanyName).outcome, RegisterOutcome::refused);
  EXPECT_EQ(pg_query(database.uri(), "SELECT count(*), max(version) FROM customer").at(0),
            (std::vector<std::string>{"1", "1"}));
}

TEST(ServerSchema, MakesADoubledInvoiceNumberImpossible) {
  PgDatabase database;
  PostgresRegister desk(database.uri());
  const std::string columns =
      "INSERT INTO invoice (number, year, sequence, issuedate, tenantkey, periodyear, periodmonth, "
      "accountingcode, companyname, periodtext, pretaxcents, vatcents, withtaxcents, content) ";
  ASSERT_TRUE(pg_exec(database.uri(), columns + "VALUES ('2027-0001', 2027, 1, '', 'a', 2027, 1, "
                                                "'', '', '', 0, 0, 0, '')"));
  std::string error;
  // The same number, the same sequence, or a number that is not its own.
  EXPECT_FALSE(pg_exec(database.uri(),
                       columns + "VALUES ('2027-0001', 2027, 2, '', 'b', 2027, 1, '', '', '', 0, 0, 0, '')",
                       &error));
  EXPECT_FALSE(pg_exec(database.uri(),
                       columns + "VALUES ('2027-0002', 2027, 1, '', 'b', 2027, 1, '', '', '', 0, 0, 0, '')",
                       &error));
  EXPECT_FALSE(pg_exec(database.uri(),
                       columns + "VALUES ('2027-0001', 2028, 1, '', 'b', 2027, 1, '', '', '', 0, 0, 0, '')",
                       &error));
  EXPECT_EQ(pg_query(database.uri(), "SELECT count(*) FROM invoice").at(0).at(0), "1");
}

TEST(ServerSchema, DesksStartingTogetherOnANewDatabaseAllGetIt) {
  PgDatabase database;
  std::atomic<int> ready{0};
  std::vector<std::optional<std::string>> reasons(4);
  std::vector<std::thread> desks;
  for (int d = 0; d < 4; ++d)
    desks.emplace_back([&, d] {
      Quiet quiet;
      ++ready;
      while (ready < 4) std::this_thread::yield();
      PostgresRegister desk(database.uri());
      reasons[d] = desk.unavailable_reason();
    });
  for (std::thread& desk : desks) desk.join();
  for (const auto& reason : reasons) EXPECT_EQ(reason, std::nullopt) << *reason;
}

// --- Desks -----------------------------------------------------------------

TEST(ServerDesks, AnEditOnOneDeskIsSeenOnTheOtherWithinASecond) {
  PgDatabase database;
  PostgresRegister a(database.uri()), b(database.uri());
  ASSERT_TRUE(a.add_tenant(tenant("Bati Ouest")).done());
  Told told(b);
  b.watch();
  const TenantRow shown = row_named(b, "Bati Ouest");

  const TenantRow on_a = row_named(a, "Bati Ouest");
  CustomerDataCustomer edited = on_a.record;
  edited.PhoneNumber = "06 00";
  RowIdentity identity = on_a.identity;
  const gint64 start = g_get_monotonic_time();
  ASSERT_TRUE(a.update_tenant(identity, on_a.record, edited).done());
  ASSERT_TRUE(run_until([&] { return told.key(shown.identity.key); }, 1.0));
  EXPECT_LT(g_get_monotonic_time() - start, 1'000'000);
  std::optional<TenantRow> again;
  ASSERT_TRUE(b.read_tenant(shown.identity.key, again).done());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->record.PhoneNumber, "06 00");
  EXPECT_EQ(again->identity, identity);

  // Adds and deletes are told the same way.
  told.changes.clear();
  ASSERT_TRUE(a.add_tenant(tenant("Nouveau")).done());
  const TenantRow added = row_named(a, "Nouveau");
  ASSERT_TRUE(run_until([&] { return told.key(added.identity.key); }, 1.0));
  ASSERT_TRUE(a.delete_tenant(added.identity, std::string("Nouveau")).done());
  told.changes.clear();
  ASSERT_TRUE(run_until([&] { return told.key(added.identity.key); }, 1.0));
  ASSERT_TRUE(b.read_tenant(added.identity.key, again).done());
  EXPECT_FALSE(again);
}

TEST(ServerDesks, ADeskIsNotToldAgainOfItsOwnWrites) {
  PgDatabase database;
  PostgresRegister a(database.uri()), b(database.uri());
  ASSERT_TRUE(a.add_tenant(tenant("Bati Ouest")).done());
  Told told(a);
  a.watch();
  TenantRow row = row_named(a, "Bati Ouest");
  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "06 00";
  ASSERT_TRUE(a.update_tenant(row.identity, row.record, edited).done());
  EXPECT_EQ(told.changes.size(), 1u);  // at once, by the write itself
  run_for(0.3);
  EXPECT_EQ(told.changes.size(), 1u);

  // Another desk's write is told.
  ASSERT_TRUE(b.add_tenant(tenant("Autre")).done());
  ASSERT_TRUE(run_until([&] { return told.changes.size() == 2; }, 1.0));
  run_for(0.2);
  EXPECT_EQ(told.changes.size(), 2u);
}

TEST(ServerDesks, TheCompanyAndTheJournalAreToldToo) {
  PgDatabase database;
  PostgresRegister a(database.uri()), b(database.uri());
  Told told(b);
  b.watch();
  ASSERT_TRUE(a.write_company({}, {{"Nom", "SCI Velmora"}}).done());
  ASSERT_TRUE(run_until([&] { return told.company(); }, 1.0));
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(a.issue_invoices(2027, {request("t1", 2027, 1)}, issued).done());
  ASSERT_TRUE(run_until([&] { return told.journal(); }, 1.0));
  // Emptied by another program: everything may have changed.
  ASSERT_TRUE(pg_exec(database.uri(), "TRUNCATE customer"));
  ASSERT_TRUE(run_until([&] { return told.everything(); }, 1.0));
}

TEST(ServerDesks, ThreeDesksWritingAtOnceLoseNoUpdateAndShareNoInvoiceNumber) {
  PgDatabase database;
  constexpr int kCounters = 6, kDesks = 3, kWrites = 300;
  std::vector<std::int64_t> keys;
  {
    PostgresRegister setup(database.uri());
    for (int i = 0; i < kCounters; ++i) {
      CustomerDataCustomer counter = tenant("Compteur " + std::to_string(i));
      counter.BaseIndex = "0";
      ASSERT_TRUE(setup.add_tenant(counter).done());
    }
    std::vector<TenantRow> rows;
    ASSERT_TRUE(setup.read_tenants(rows).done());
    for (const TenantRow& row : rows) keys.push_back(row.identity.key);
  }
  struct Tally {
    std::map<std::int64_t, int> done;
    int conflicts = 0;
    int added = 0, deleted = 0;
    std::vector<std::string> unexpected;
    std::vector<std::string> numbers;
  };
  std::vector<Tally> tallies(kDesks);
  std::atomic<int> ready{0};
  std::vector<std::thread> desks;
  Quiet quiet;
  for (int d = 0; d < kDesks; ++d)
    desks.emplace_back([&, d] {
      GMainContext* own = g_main_context_new();
      g_main_context_push_thread_default(own);
      {
        Tally& tally = tallies[d];
        PostgresRegister desk(database.uri());
        std::mt19937 random(static_cast<unsigned>(d + 1));
        std::map<std::int64_t, TenantRow> shown;  // what this desk last showed of each
        const std::string mine = "Poste " + std::to_string(d) + " ";
        ++ready;
        while (ready < kDesks) std::this_thread::yield();
        for (int i = 0; i < kWrites; ++i) {
          const int kind = i % 10;
          if (kind < 7) {
            const std::int64_t key = keys[random() % keys.size()];
            // Now and then from what the desk showed a while ago.
            if (kind != 3 || !shown.count(key)) {
              std::optional<TenantRow> fresh;
              if (!desk.read_tenant(key, fresh).done() || !fresh) {
                tally.unexpected.push_back("read");
                continue;
              }
              shown[key] = *fresh;
            }
            TenantRow& row = shown[key];
            CustomerDataCustomer edited = row.record;
            edited.BaseIndex = std::to_string(std::stoi(*row.record.BaseIndex) + 1);
            RowIdentity identity = row.identity;
            const RegisterResult result = desk.update_tenant(identity, row.record, edited);
            if (result.done()) {
              ++tally.done[key];
              row = TenantRow{identity, edited};
            } else if (result.outcome == RegisterOutcome::conflict) {
              ++tally.conflicts;
            } else {
              tally.unexpected.push_back(result.reason);
            }
          } else if (kind == 7) {
            const RegisterResult result = desk.add_tenant(tenant(mine + std::to_string(i)));
            if (result.done()) ++tally.added; else tally.unexpected.push_back(result.reason);
          } else if (kind == 8) {
            std::vector<TenantRow> rows;
            if (!desk.read_tenants(rows).done()) tally.unexpected.push_back("read all");
            for (const TenantRow& row : rows) {
              if (row.record.CompanyName->rfind(mine, 0) != 0) continue;
              const RegisterResult result = desk.delete_tenant(row.identity, row.record.CompanyName);
              if (result.done()) ++tally.deleted; else tally.unexpected.push_back(result.reason);
              break;
            }
          } else {
            const std::string key = std::to_string(d) + "-" + std::to_string(i);
            std::vector<JournalEntry> issued;
            const RegisterResult result = desk.issue_invoices(
                2027, {request(key + "a", 2027, 1), request(key + "b", 2027, 2)}, issued);
            if (!result.done()) tally.unexpected.push_back(result.reason);
            for (const JournalEntry& entry : issued) tally.numbers.push_back(entry.number);
          }
        }
      }
      g_main_context_pop_thread_default(own);
      g_main_context_unref(own);
    });
  for (std::thread& desk : desks) desk.join();

  std::map<std::int64_t, int> done;
  std::vector<std::string> numbers;
  int conflicts = 0;
  for (int d = 0; d < kDesks; ++d) {
    EXPECT_EQ(tallies[d].unexpected, std::vector<std::string>{}) << "desk " << d;
    for (const auto& [key, count] : tallies[d].done) done[key] += count;
    conflicts += tallies[d].conflicts;
    numbers.insert(numbers.end(), tallies[d].numbers.begin(), tallies[d].numbers.end());
    const PgRows left = pg_query(database.uri(), "SELECT count(*) FROM customer WHERE companyname "
                                                 "LIKE 'Poste " + std::to_string(d) + " %'");
    EXPECT_EQ(std::stoi(left.at(0).at(0)), tallies[d].added - tallies[d].deleted);
  }
  // Every update that was said done is in the counter: none was lost.
  for (std::int64_t key : keys) {
    const PgRows counter =
        pg_query(database.uri(), "SELECT baseindex FROM customer WHERE id=" + std::to_string(key));
    EXPECT_EQ(std::stoi(counter.at(0).at(0)), done[key]) << "counter " << key;
  }
  EXPECT_GT(conflicts, 0);  // the desks did get in each other's way
  // Numbers issued at once are never shared, and none is skipped.
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), numbers.size());
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kDesks * kWrites / 10 * 2));
  const PgRows sequences = pg_query(database.uri(), "SELECT min(sequence), max(sequence), count(*) "
                                                    "FROM invoice WHERE year=2027");
  EXPECT_EQ(sequences.at(0), (std::vector<std::string>{"1", std::to_string(numbers.size()),
                                                    std::to_string(numbers.size())}));
}

// --- Company and journal ------------------------------------------------------

TEST(ServerCompany, IsWrittenFieldByFieldIfEachStillHoldsWhatWasShown) {
  PgDatabase database;
  PostgresRegister a(database.uri()), b(database.uri());
  CompanyFields fields;
  bool exists = true;
  ASSERT_TRUE(a.read_company(fields, exists).done());
  EXPECT_FALSE(exists);
  const CompanyFields first = {{"Nom", "SCI Velmora"}, {"Siret", "123 456 789 00012"}};
  ASSERT_TRUE(a.write_company({}, first).done());
  ASSERT_TRUE(b.read_company(fields, exists).done());
  EXPECT_TRUE(exists);
  EXPECT_EQ(fields, first);

  CompanyFields renamed = first;
  renamed["Nom"] = "SCI Velmora et fils";
  ASSERT_TRUE(b.write_company(first, renamed).done());
  // A, from what it showed: the name changed elsewhere is a conflict...
  CompanyFields other_name = first;
  other_name["Nom"] = "Autre nom";
  const RegisterResult refused = a.write_company(first, other_name);
  EXPECT_EQ(refused.outcome, RegisterOutcome::conflict);
  EXPECT_EQ(refused.reason, "la société a été modifiée ailleurs depuis son affichage");
  // ...a field nobody touched is not, and a field may be removed.
  CompanyFields without_siret = first;
  without_siret.erase("Siret");
  without_siret["Ville"] = "Nantes";
  ASSERT_TRUE(a.write_company(first, without_siret).done());
  ASSERT_TRUE(a.read_company(fields, exists).done());
  EXPECT_EQ(fields, (CompanyFields{{"Nom", "SCI Velmora et fils"}, {"Ville", "Nantes"}}));
  // A field made elsewhere since this desk saw none.
  EXPECT_EQ(b.write_company(first, CompanyFields{{"Nom", "SCI Velmora et fils"},
                                                 {"Siret", "123 456 789 00012"},
                                                 {"Ville", "Rennes"}})
                .outcome,
            RegisterOutcome::conflict);
}

TEST(ServerJournal, NumbersFollowInTheYearAndAnInvoiceIssuedBeforeIsHandedBackUnchanged) {
  PgDatabase database;
  PostgresRegister desk(database.uri());
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(desk.issue_invoices(2027, {request("a", 2027, 1), request("b", 2027, 1),
                                         request("c", 2027, 1)},
                                  issued)
                  .done());
  ASSERT_EQ(issued.size(), 3u);
  EXPECT_EQ(issued[0].number, "2027-0001");
  EXPECT_EQ(issued[2].number, "2027-0003");
  EXPECT_EQ(issued[1].sequence, 2);
  EXPECT_EQ(issued[1].year, 2027);

  JournalRequest again = request("b", 2027, 1);
  again.content = "Autre contenu";
  ASSERT_TRUE(desk.issue_invoices(2027, {again, request("d", 2027, 1)}, issued).done());
  ASSERT_EQ(issued.size(), 2u);
  EXPECT_EQ(issued[0].number, "2027-0002");
  EXPECT_EQ(issued[0].content, "Facture de b");
  EXPECT_EQ(issued[1].number, "2027-0004");
  ASSERT_TRUE(desk.issue_invoices(2028, {request("a", 2027, 12)}, issued).done());
  EXPECT_EQ(issued[0].number, "2028-0001");

  std::vector<JournalEntry> journal;
  ASSERT_TRUE(desk.read_journal(2027, journal).done());
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[3].number, "2027-0004");
  EXPECT_EQ(journal[3].with_tax_cents, 120000);
  EXPECT_EQ(journal[3].content, "Facture de d");
  ASSERT_TRUE(desk.read_journal(2029, journal).done());
  EXPECT_TRUE(journal.empty());
}

// --- Faults ------------------------------------------------------------------

TEST(ServerFaults, AServerStoppedAndStartedUnderAnOpenRegisterIsReachedAndHeardAgain) {
  std::unique_ptr<PgServer> server = PgServer::start_private();
  PgDatabase database(*server);
  PostgresRegister desk(database.uri()), unwatched(database.uri());
  ASSERT_TRUE(desk.add_tenant(tenant("Avant l'arrêt")).done());
  Told told(desk);
  desk.watch();
  const int before = desk.server_process();

  ASSERT_TRUE(server->halt());
  ASSERT_TRUE(run_until([&] { return told.availability == 1; }, 3.0));
  ASSERT_TRUE(desk.unavailable_reason());
  EXPECT_NE(desk.unavailable_reason()->find("ne répond plus"), std::string::npos)
      << *desk.unavailable_reason();
  // A write meanwhile is not done, and may be tried again.
  GlibCapture capture;
  const RegisterResult away = desk.add_tenant(tenant("Pendant l'arrêt"));
  EXPECT_EQ(away.outcome, RegisterOutcome::unavailable);
  EXPECT_TRUE(away.can_retry());
  std::vector<TenantRow> rows;
  EXPECT_EQ(desk.read_tenants(rows).outcome, RegisterOutcome::unavailable);
  run_for(4.5);  // two tries to reach it, at least
  EXPECT_EQ(told.availability, 1);  // said once

  ASSERT_TRUE(server->resume());
  ASSERT_TRUE(run_until([&] { return told.availability == 2; }, 5.0));
  EXPECT_EQ(desk.unavailable_reason(), std::nullopt);
  EXPECT_TRUE(told.everything());
  EXPECT_NE(desk.server_process(), before);

  // It listens again, on the new socket.
  told.changes.clear();
  PostgresRegister other(database.uri());
  ASSERT_TRUE(other.add_tenant(tenant("Après le retour")).done());
  const TenantRow after = row_named(other, "Après le retour");
  ASSERT_TRUE(run_until([&] { return told.key(after.identity.key); }, 1.0));

  // The write tried again is done, once; a desk that was not watching
  // reaches the server again at its next operation.
  ASSERT_TRUE(desk.add_tenant(tenant("Pendant l'arrêt")).done());
  EXPECT_EQ(count_named(database.uri(), "Pendant l'arrêt"), 1);
  EXPECT_EQ(count_named(database.uri(), "Avant l'arrêt"), 1);
  ASSERT_TRUE(unwatched.read_tenants(rows).done());
  EXPECT_EQ(rows.size(), 3u);
}

TEST(ServerFaults, ALockHeldPastFiveSecondsIsUnavailableAndTheRetrySucceedsAfterItsRelease) {
  PgDatabase database;
  PostgresRegister desk(database.uri());
  ASSERT_TRUE(desk.add_tenant(tenant("Verrouillé")).done());
  const TenantRow row = row_named(desk, "Verrouillé");
  PgSession holder(database.uri());
  ASSERT_TRUE(holder.exec("BEGIN"));
  ASSERT_TRUE(holder.exec("SELECT * FROM customer FOR UPDATE"));

  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "06 00";
  RowIdentity identity = row.identity;
  const gint64 start = g_get_monotonic_time();
  GlibCapture capture;
  const RegisterResult held = desk.update_tenant(identity, row.record, edited);
  const gint64 waited = g_get_monotonic_time() - start;
  EXPECT_EQ(held.outcome, RegisterOutcome::unavailable) << held.reason;
  EXPECT_TRUE(held.can_retry());
  EXPECT_NE(held.reason.find("verrouillé par un autre poste"), std::string::npos) << held.reason;
  EXPECT_GE(waited, 4'900'000);
  EXPECT_LT(waited, 8'000'000);
  EXPECT_EQ(identity, row.identity);
  EXPECT_EQ(desk.unavailable_reason(), std::nullopt);  // the server is there

  ASSERT_TRUE(holder.exec("ROLLBACK"));
  ASSERT_TRUE(desk.update_tenant(identity, row.record, edited).done());
  EXPECT_EQ(pg_query(database.uri(), "SELECT phonenumber, version FROM customer").at(0),
            (std::vector<std::string>{"06 00", "2"}));
}

TEST(ServerFaults, AWriteWhoseAnswerIsLostIsDoneExactlyOnce) {
  PgDatabase database;
  PgProxy proxy(PgServer::shared().socket(), "velmora");
  PostgresRegister desk(proxy.uri(database.name()));
  ASSERT_EQ(desk.unavailable_reason(), std::nullopt);
  Quiet quiet;

  // The server committed; the answer never came back.
  proxy.lose_answer_to("INSERT INTO customer");
  RegisterResult result = desk.add_tenant(tenant("Réponse perdue"));
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(proxy.cuts(), 1);
  EXPECT_EQ(count_named(database.uri(), "Réponse perdue"), 1);

  // The write never reached the server.
  proxy.lose_message("INSERT INTO customer");
  result = desk.add_tenant(tenant("Message perdu"));
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(proxy.cuts(), 2);
  EXPECT_EQ(count_named(database.uri(), "Message perdu"), 1);

  // The same for an edit and a delete.
  TenantRow row = row_named(desk, "Réponse perdue");
  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "06 00";
  proxy.lose_answer_to("UPDATE customer");
  result = desk.update_tenant(row.identity, row.record, edited);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(proxy.cuts(), 3);
  EXPECT_EQ(row.identity.version, "2");
  EXPECT_EQ(pg_query(database.uri(), "SELECT version, phonenumber FROM customer WHERE id=" +
                                         std::to_string(row.identity.key)).at(0),
            (std::vector<std::string>{"2", "06 00"}));
  proxy.lose_answer_to("DELETE FROM customer");
  result = desk.delete_tenant(row.identity, row.record.CompanyName);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(count_named(database.uri(), "Réponse perdue"), 0);

  // An issue of invoices whose answer is lost is run again: the same numbers.
  std::vector<JournalEntry> issued;
  proxy.lose_answer_to("COMMIT");
  ASSERT_TRUE(desk.issue_invoices(2027, {request("a", 2027, 1)}, issued).done());
  EXPECT_EQ(issued.at(0).number, "2027-0001");
  EXPECT_EQ(pg_query(database.uri(), "SELECT count(*) FROM invoice").at(0).at(0), "1");

  // A payment and a change of the company are not: their token tells the
  // retry that they were committed.
  Payment paid;
  paid.tenant_code = "411a";
  paid.date = {2027, 1, 5};
  paid.amount = 1000;
  paid.account = 1;
  proxy.lose_answer_to("COMMIT");
  ASSERT_TRUE(desk.record_payment(paid).done());
  EXPECT_EQ(paid.id, "1");
  EXPECT_EQ(pg_query(database.uri(), "SELECT count(*) FROM payment").at(0).at(0), "1");
  proxy.lose_answer_to("COMMIT");
  const RegisterResult named = desk.write_company({}, {{"Nom", "SCI Velmora"}});
  EXPECT_TRUE(named.done()) << named.reason;
  EXPECT_EQ(pg_query(database.uri(), "SELECT value FROM company").at(0).at(0), "SCI Velmora");
}

TEST(ServerFaults, AWriteLeftUnansweredWhileTheServerIsAwayIsDoneOnceWhenTriedAgain) {
  PgDatabase database;
  PgProxy proxy(PgServer::shared().socket(), "velmora");
  PostgresRegister desk(proxy.uri(database.name()));
  ASSERT_EQ(desk.unavailable_reason(), std::nullopt);
  Quiet quiet;

  // Committed, and the server out of reach before the desk could ask.
  proxy.refuse_connections(true);
  proxy.lose_answer_to("INSERT INTO customer");
  RegisterResult result = desk.add_tenant(tenant("Fait sans réponse"));
  EXPECT_EQ(result.outcome, RegisterOutcome::unavailable);
  EXPECT_NE(result.reason.find("pas fait deux fois"), std::string::npos) << result.reason;
  EXPECT_EQ(count_named(database.uri(), "Fait sans réponse"), 1);
  proxy.refuse_connections(false);
  desk.reconnect();
  ASSERT_EQ(desk.unavailable_reason(), std::nullopt);
  result = desk.add_tenant(tenant("Fait sans réponse"));
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(count_named(database.uri(), "Fait sans réponse"), 1);

  // Never arrived: the retry writes it, once.
  proxy.refuse_connections(true);
  proxy.lose_message("INSERT INTO customer");
  result = desk.add_tenant(tenant("Jamais arrivé"));
  EXPECT_EQ(result.outcome, RegisterOutcome::unavailable);
  EXPECT_EQ(count_named(database.uri(), "Jamais arrivé"), 0);
  proxy.refuse_connections(false);
  desk.reconnect();
  EXPECT_TRUE(desk.add_tenant(tenant("Jamais arrivé")).done());
  EXPECT_EQ(count_named(database.uri(), "Jamais arrivé"), 1);
}

TEST(ServerFaults, AHandlerMayEndTheRegisterThatTellsIt) {
  std::unique_ptr<PgServer> server = PgServer::start_private();
  PgDatabase database(*server);
  auto desk = std::make_unique<PostgresRegister>(database.uri());
  // As a window would that, told the server is back, opens it anew: the
  // change for everything that was to follow is never told.
  int told = 0;
  sigc::connection changed =
      desk->signal_changed.connect([](const RegisterChange&) { ADD_FAILURE() << "told after its end"; });
  sigc::connection availability;
  availability = desk->signal_availability.connect([&] {
    if (++told < 2) return;
    // sigc++ 2 keeps a slot it is running if its signal goes first.
    availability.disconnect();
    changed.disconnect();
    desk.reset();
  });
  desk->watch();
  ASSERT_TRUE(server->halt());
  ASSERT_TRUE(run_until([&] { return told == 1; }, 3.0));
  ASSERT_TRUE(server->resume());
  EXPECT_TRUE(run_until([&] { return desk == nullptr; }, 5.0));
  run_for(0.3);
}

TEST(ServerFaults, ADeskStartedWhileTheServerIsAwayReachesItWhenItComes) {
  std::unique_ptr<PgServer> server = PgServer::start_private();
  PgDatabase database(*server);
  ASSERT_TRUE(server->halt());
  GlibCapture capture;
  PostgresRegister desk(database.uri());
  ASSERT_TRUE(desk.unavailable_reason());
  EXPECT_NE(capture.out.find("Error : 1 : le serveur du registre est injoignable"),
            std::string::npos)
      << capture.out;
  std::vector<TenantRow> rows;
  EXPECT_EQ(desk.read_tenants(rows).outcome, RegisterOutcome::unavailable);
  Told told(desk);
  desk.watch();
  ASSERT_TRUE(server->resume());
  ASSERT_TRUE(run_until([&] { return told.availability == 1; }, 5.0));
  EXPECT_EQ(desk.unavailable_reason(), std::nullopt);
  EXPECT_TRUE(told.everything());
  ASSERT_TRUE(desk.add_tenant(tenant("Enfin")).done());
  ASSERT_TRUE(desk.read_tenants(rows).done());
  EXPECT_EQ(rows.size(), 1u);
}
