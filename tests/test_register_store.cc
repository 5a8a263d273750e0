// The store cases of the register, one list run against every engine.
#include "support/glib_capture.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.TenantAddress = "1 rue des Halles";
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

template <typename Engine>
class RegisterStore : public testing::Test {
 protected:
  void SetUp() override { desk = engine.open(); }

  // Adds `record` and hands back its row as the register reads it.
  TenantRow add(const CustomerDataCustomer& record) {
    std::vector<TenantRow> before;
    EXPECT_TRUE(desk->read_tenants(before).done());
    EXPECT_TRUE(desk->add_tenant(record).done());
    std::vector<TenantRow> after;
    EXPECT_TRUE(desk->read_tenants(after).done());
    for (TenantRow& row : after) {
      const bool known = std::any_of(before.begin(), before.end(), [&](const TenantRow& old) {
        return old.identity.key == row.identity.key;
      });
      if (!known) return row;
    }
    ADD_FAILURE() << "the new tenant was not read back";
    return TenantRow{};
  }

  TenantRow reread(std::int64_t key) {
    std::optional<TenantRow> row;
    EXPECT_TRUE(desk->read_tenant(key, row).done());
    EXPECT_TRUE(row.has_value());
    return row.value_or(TenantRow{});
  }

  Engine engine;
  std::unique_ptr<TenantRegister> desk;
};

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(RegisterStore, Engines, EngineNames);

// A value that a column can take: the stored words where the record has
// labels, text elsewhere.
std::string value_for(const std::string& column, int variant) {
  if (column == "RentPeriodicity") return variant ? "Semestrielle" : "Trimestrielle";
  if (column == "RentReview") return variant ? "Mars" : "Avril";
  return column + (variant ? " modifié" : " changé");
}

std::string stored_word(const std::string& column, const std::string& value) {
  if (value == "Semestrielle") return "BIANNUAL";
  if (value == "Trimestrielle") return "QUARTERLY";
  if (value == "Mars") return "MARCH";
  if (value == "Avril") return "APRIL";
  (void)column;
  return value;
}

}  // namespace

TYPED_TEST(RegisterStore, AddsATenantAndReadsItBackWithItsIdentity) {
  CustomerDataCustomer record = tenant("L'Atelier d'Ana");
  record.ResponsibleName = "'); DROP TABLE Customer; --";
  record.RentPeriodicity = "Trimestrielle";
  record.RentReview = "Avril";
  GlibCapture capture;
  const TenantRow row = this->add(record);
  EXPECT_EQ(capture.out, "");  // nothing printed on success
  EXPECT_GT(row.identity.key, 0);
  EXPECT_FALSE(row.identity.version.empty());
  EXPECT_EQ(row.record.CompanyName, "L'Atelier d'Ana");
  EXPECT_EQ(row.record.ResponsibleName, "'); DROP TABLE Customer; --");
  EXPECT_EQ(row.record.RentPeriodicity, "Trimestrielle");
  EXPECT_EQ(row.record.RentReview, "APRIL");  // the review month in its stored form
  EXPECT_EQ(this->engine.stored(row.identity.key, "RentPeriodicity"), "'QUARTERLY'");
  EXPECT_EQ(this->reread(row.identity.key).identity, row.identity);
}

TYPED_TEST(RegisterStore, AnEditWritesOnlyTheFieldsThatChanged) {
  const TenantRow row = this->add(tenant("Bati Ouest"));
  // Another program left a value that the form would show differently.
  this->engine.write_behind(row.identity.key, "TenantAddressComplement", std::nullopt);
  TenantRow shown = this->reread(row.identity.key);
  CustomerDataCustomer edited = shown.record;
  edited.PhoneNumber = "06 00 00 00 00";
  RowIdentity identity = shown.identity;
  GlibCapture capture;
  ASSERT_TRUE(this->desk->update_tenant(identity, shown.record, edited).done());
  EXPECT_EQ(capture.out, "Requete UPDATE Customer SET PhoneNumber='06 00 00 00 00' WHERE " +
                             this->engine.key_name() + "=" + std::to_string(row.identity.key) +
                             ";\n");
  EXPECT_NE(identity.version, shown.identity.version);
  EXPECT_EQ(this->engine.stored(row.identity.key, "PhoneNumber"), "'06 00 00 00 00'");
  EXPECT_EQ(this->engine.stored(row.identity.key, "TenantAddressComplement"), "NULL");
  EXPECT_EQ(this->engine.stored(row.identity.key, "RentReview"), "'JANUARY'");

  // The identity handed back is the row as it now stands: the next edit
  // from it goes through.
  CustomerDataCustomer again = edited;
  again.PhoneNumber = "06 11 11 11 11";
  EXPECT_TRUE(this->desk->update_tenant(identity, edited, again).done());
  EXPECT_EQ(this->reread(row.identity.key).identity, identity);
}

TYPED_TEST(RegisterStore, AnEditOfARowChangedElsewhereIsAConflictWhicheverColumnChanged) {
  const TenantRow row = this->add(tenant("Bati Ouest"));
  const auto& columns = CustomerDataCustomer::columns;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    SCOPED_TRACE(columns[c].name);
    const TenantRow shown = this->reread(row.identity.key);
    const std::string elsewhere = stored_word(columns[c].name, value_for(columns[c].name, c % 2));
    this->engine.write_behind(row.identity.key, columns[c].name, elsewhere);

    // This window edits another column, from what it showed.
    const auto& other = columns[(c + 1) % columns.size()];
    CustomerDataCustomer edited = shown.record;
    edited.*other.member = value_for(other.name, 1 - static_cast<int>(c % 2));
    const std::string before = this->engine.stored(row.identity.key, other.name);
    RowIdentity identity = shown.identity;
    GlibCapture capture;
    const RegisterResult result = this->desk->update_tenant(identity, shown.record, edited);
    EXPECT_EQ(result.outcome, RegisterOutcome::conflict) << result.reason;
    EXPECT_EQ(result.reason, "ce locataire a été modifié ou supprimé ailleurs depuis son affichage");
    EXPECT_NE(capture.out.find("Erreur ce locataire a été modifié ou supprimé ailleurs"),
              std::string::npos)
        << capture.out;
    EXPECT_EQ(identity, shown.identity);
    EXPECT_EQ(this->engine.stored(row.identity.key, other.name), before);
    EXPECT_EQ(this->engine.stored(row.identity.key, columns[c].name), "'" + elsewhere + "'");
  }
}

TYPED_TEST(RegisterStore, DeletesOnlyTheRowShownAndOnlyIfUnchanged) {
  const TenantRow first = this->add(tenant("Dupont"));
  const TenantRow second = this->add(tenant("Dupont"));
  {
    GlibCapture capture;
    ASSERT_TRUE(this->desk->delete_tenant(first.identity, std::string("Dupont")).done());
    EXPECT_EQ(capture.out, "Requete DELETE FROM Customer WHERE CompanyName='Dupont';\n");
  }
  EXPECT_EQ(this->engine.stored(first.identity.key, "CompanyName"), "<no row>");
  EXPECT_EQ(this->engine.stored(second.identity.key, "CompanyName"), "'Dupont'");

  // Deleted already, or changed since it was shown: a conflict, and the
  // row stays.
  EXPECT_EQ(this->desk->delete_tenant(first.identity, std::string("Dupont")).outcome,
            RegisterOutcome::conflict);
  this->engine.write_behind(second.identity.key, "PhoneNumber", std::string("01 02"));
  GlibCapture capture;
  EXPECT_EQ(this->desk->delete_tenant(second.identity, std::string("Dupont")).outcome,
            RegisterOutcome::conflict);
  EXPECT_NE(capture.out.find("Erreur requete : ce locataire a été modifié"), std::string::npos)
      << capture.out;
  EXPECT_EQ(this->engine.stored(second.identity.key, "CompanyName"), "'Dupont'");
}

TYPED_TEST(RegisterStore, AnAbsentInputIsStoredEmptyAndANullWrittenElsewhereReadsAbsent) {
  CustomerDataCustomer record = tenant("Vide et absent");
  record.QuarterReview.reset();  // no entry chosen in its list
  record.IbanCode = std::string();
  const TenantRow row = this->add(record);
  EXPECT_EQ(row.record.IbanCode, std::string());
  EXPECT_EQ(row.record.QuarterReview, std::string());
  EXPECT_EQ(this->engine.stored(row.identity.key, "QuarterReview"), "''");
  EXPECT_EQ(this->engine.stored(row.identity.key, "IbanCode"), "''");

  // NULL written by another program reads absent, and an edit of another
  // field leaves it NULL.
  this->engine.write_behind(row.identity.key, "IndexType", std::nullopt);
  const TenantRow shown = this->reread(row.identity.key);
  EXPECT_EQ(shown.record.IndexType, std::nullopt);
  EXPECT_EQ(shown.record.IbanCode, std::string());
  CustomerDataCustomer edited = shown.record;
  edited.BaseIndex = "Indice 2";
  RowIdentity identity = shown.identity;
  ASSERT_TRUE(this->desk->update_tenant(identity, shown.record, edited).done());
  EXPECT_EQ(this->engine.stored(row.identity.key, "IndexType"), "NULL");
  EXPECT_EQ(this->engine.stored(row.identity.key, "IbanCode"), "''");
  EXPECT_EQ(this->reread(row.identity.key).record.IndexType, std::nullopt);
}

TYPED_TEST(RegisterStore, KeepsNonAsciiTextByteForByte) {
  CustomerDataCustomer record = tenant("Société Générale d'Île-de-France — Œuvre ½ 日本 🏠");
  record.TenantAddress = "12 rue de l’Église\tbâtiment « B »\nétage 3";
  record.ResponsibleName = "Zoë Ångström-Nuñez";
  const TenantRow row = this->add(record);
  EXPECT_EQ(row.record.CompanyName, record.CompanyName);
  EXPECT_EQ(row.record.TenantAddress, record.TenantAddress);
  EXPECT_EQ(row.record.ResponsibleName, record.ResponsibleName);
}

TYPED_TEST(RegisterStore, AKeyLikeIbanOrCodeIsKeptAsTyped) {
  CustomerDataCustomer record = tenant("Banque");
  record.IbanCode = "FR7630006000011234567890189";
  record.AccountingCoding = "0041100";
  record.TenantPostalCode = "01000";
  const TenantRow row = this->add(record);
  EXPECT_EQ(row.record.IbanCode, "FR7630006000011234567890189");
  EXPECT_EQ(row.record.AccountingCoding, "0041100");
  EXPECT_EQ(row.record.TenantPostalCode, "01000");
  EXPECT_EQ(this->engine.stored(row.identity.key, "IbanCode"), "'FR7630006000011234567890189'");
}

TYPED_TEST(RegisterStore, TenantsComeInFrenchOrderThenByKey) {
  std::vector<std::int64_t> dupont;
  for (const char* name : {"zèbre", "Dupont", "L'Abeille", "Éclair", "", "Bâtiment", "Zèbre",
                           "eclair", "abeille", "Dupont"}) {
    const TenantRow row = this->add(tenant(name));
    if (std::string(name) == "Dupont") dupont.push_back(row.identity.key);
  }
  // A tenant without a name, as another program may leave one.
  const TenantRow nameless = this->add(tenant("sans nom"));
  this->engine.write_behind(nameless.identity.key, "CompanyName", std::nullopt);

  std::vector<TenantRow> rows;
  ASSERT_TRUE(this->desk->read_tenants(rows).done());
  std::vector<std::string> names;
  for (const TenantRow& row : rows) names.push_back(row.record.CompanyName.value_or("<absent>"));
  const std::vector<std::string> expected = {"<absent>", "", "abeille", "Bâtiment", "Dupont",
                                             "Dupont", "eclair", "Éclair", "L'Abeille", "Zèbre",
                                             "zèbre"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(rows.size(), expected.size());
  EXPECT_EQ(rows[4].identity.key, dupont[0]);
  EXPECT_EQ(rows[5].identity.key, dupont[1]);
}

TYPED_TEST(RegisterStore, AnotherWindowOnTheRegisterSeesWhatThisOneWrote) {
  const TenantRow row = this->add(tenant("Bati Ouest"));
  std::unique_ptr<TenantRegister> other = this->engine.open();
  std::optional<TenantRow> seen;
  ASSERT_TRUE(other->read_tenant(row.identity.key, seen).done());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->identity, row.identity);

  // What this window writes is announced once, with the row's key.
  std::vector<RegisterChange> changes;
  this->desk->signal_changed.connect([&](const RegisterChange& change) { changes.push_back(change); });
  CustomerDataCustomer edited = row.record;
  edited.PhoneNumber = "02 40";
  RowIdentity identity = row.identity;
  ASSERT_TRUE(this->desk->update_tenant(identity, row.record, edited).done());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].keys, std::vector<std::int64_t>{row.identity.key});
  ASSERT_TRUE(other->read_tenant(row.identity.key, seen).done());
  EXPECT_EQ(seen->record.PhoneNumber, "02 40");
  EXPECT_EQ(seen->identity, identity);
}

// A month's invoices, whatever their year of issue: January's issued in
// December come with those issued in January, in the order of their numbers.
TYPED_TEST(RegisterStore, TheJournalIsReadByPeriodWhateverTheYearOfIssue) {
  const auto request = [](const std::string& tenant, int year, int month) {
    JournalRequest entry;
    entry.issue_date = "2027-12-20";
    entry.tenant_key = tenant;
    entry.period_year = year;
    entry.period_month = month;
    entry.company_name = tenant;
    entry.period_text = "période";
    entry.content = "contenu de " + tenant;
    return entry;
  };
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->desk->issue_invoices(2027, {request("A", 2028, 1), request("B", 2027, 12)}, issued).done());
  ASSERT_TRUE(this->desk->issue_invoices(2028, {request("C", 2028, 1), request("A", 2028, 2)}, issued).done());
  std::vector<JournalEntry> january;
  ASSERT_TRUE(this->desk->read_journal_period(2028, 1, january).done());
  ASSERT_EQ(january.size(), 2u);
  EXPECT_EQ(january[0].number, "2027-0001");
  EXPECT_EQ(january[0].tenant_key, "A");
  EXPECT_EQ(january[0].content, "contenu de A");
  EXPECT_EQ(january[1].number, "2028-0001");
  std::vector<JournalEntry> none;
  ASSERT_TRUE(this->desk->read_journal_period(2028, 3, none).done());
  EXPECT_TRUE(none.empty());
}

// What was typed, as both engines give it back: the same text from a file
// and from a server. A number in a REAL column comes back in fifteen
// significant digits and no more than it needs, because SQLite keeps it as
// a number.
TYPED_TEST(RegisterStore, BothEnginesGiveBackTheSameText) {
  struct Case {
    const char* column;
    Text typed;
    Text back;
  };
  const std::vector<Case> cases = {
      {"AnnualRentPreTax", std::string("12000"), std::string("12000")},
      {"AnnualRentPreTax", std::string("12000.0"), std::string("12000")},
      {"AnnualRentPreTax", std::string("12000.50"), std::string("12000.5")},
      {"BaseIndex", std::string(" 101.25\t"), std::string("101.25")},
      {"BaseIndex", std::string("1e3"), std::string("1000")},
      {"NewIndex", std::string(".5"), std::string("0.5")},
      {"NewIndex", std::string("-0.0"), std::string("0")},
      {"NewIndex", std::string("0.30000000000000004"), std::string("0.3")},
      {"LastIndex", std::string("+7."), std::string("7")},
      {"FieldSurface", std::string("123456789012345678"), std::string("1.23456789012346e+17")},
      {"FieldSurface", std::string("0.00001"), std::string("1e-05")},
      {"FieldSurface", std::string("1e999"), std::string("Inf")},
      // Not numbers to SQLite: kept as typed.
      {"AnnualRentPreTax", std::string("12,5"), std::string("12,5")},
      {"AnnualRentPreTax", std::string("12 000"), std::string("12 000")},
      {"AnnualRentPreTax", std::string("0x10"), std::string("0x10")},
      {"AnnualRentPreTax", std::string("1e"), std::string("1e")},
      {"AnnualRentPreTax", std::string("."), std::string(".")},
      {"IbanCode", std::string("FR7630006000011234567890189"), std::string("FR7630006000011234567890189")},
      // A text column keeps a number as typed.
      {"TenantPostalCode", std::string("01000"), std::string("01000")},
      {"PhoneNumber", std::string("12000.0"), std::string("12000.0")},
      // Empty stays empty; absent is stored as the empty text.
      {"AnnualRentPreTax", std::string(), std::string()},
      {"AnnualRentPreTax", std::nullopt, std::string()},
      {"PhoneNumber", std::string(), std::string()},
      {"PhoneNumber", std::nullopt, std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " typed " + c.typed.value_or("(absent)"));
    const int index = CustomerDataCustomer::column_index(c.column);
    ASSERT_GE(index, 0);
    const auto member = CustomerDataCustomer::columns[static_cast<std::size_t>(index)].member;
    CustomerDataCustomer record = tenant("Saisie");
    record.*member = c.typed;
    const TenantRow added = this->add(record);
    EXPECT_EQ(added.record.*member, c.back);
    // An edit stores it the same way.
    TenantRow shown = this->reread(added.identity.key);
    CustomerDataCustomer edited = shown.record;
    edited.*member = std::string("1");
    ASSERT_TRUE(this->desk->update_tenant(shown.identity, shown.record, edited).done());
    shown = this->reread(added.identity.key);
    edited = shown.record;
    edited.*member = c.typed;
    ASSERT_TRUE(this->desk->update_tenant(shown.identity, shown.record, edited).done());
    EXPECT_EQ(this->reread(added.identity.key).record.*member, c.back);
  }
  // A number another program stored is read as the number it is.
  const TenantRow row = this->add(tenant("Saisi ailleurs"));
  this->engine.write_behind(row.identity.key, "AnnualRentPreTax", std::string("9000.250"));
  this->engine.write_behind(row.identity.key, "BaseIndex", std::string("0.30000000000000004"));
  const TenantRow read = this->reread(row.identity.key);
  EXPECT_EQ(read.record.AnnualRentPreTax, std::string("9000.25"));
  EXPECT_EQ(read.record.BaseIndex, std::string("0.3"));
}
