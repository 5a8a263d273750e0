// The tenants' billing details on every engine: stored under the tenant's
// "Code Comptable", with the tenant's row, in one transaction.
#include "support/glib_capture.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CustomerDataCustomer tenant(const std::string& name, const std::string& code) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.AccountingCoding = code;
  record.RentPeriodicity = "Mensuelle";
  record.RentReview = "Janvier";
  return record;
}

TenantDetails filled() {
  TenantDetails details;
  details.town = "Quimper";
  details.country = "France";
  details.siren = "732829320";
  details.vat_number = "FR44732829320";
  details.billing_email = "compta@atelier.fr";
  details.einvoice_address = "0009:73282932000074";
  details.sme = false;
  return details;
}

template <typename Engine>
class TenantDetailsStore : public testing::Test {
 protected:
  void SetUp() override {
    desk = engine.open();
    other_desk = engine.open();
  }

  TenantRow add(const CustomerDataCustomer& record) {
    std::vector<TenantRow> before;
    EXPECT_TRUE(desk->read_tenants(before).done());
    EXPECT_TRUE(desk->add_tenant(record).done());
    std::vector<TenantRow> after;
    EXPECT_TRUE(desk->read_tenants(after).done());
    for (TenantRow& row : after)
      if (std::none_of(before.begin(), before.end(),
                       [&](const TenantRow& old) { return old.identity.key == row.identity.key; }))
        return row;
    ADD_FAILURE() << "the new tenant was not read back";
    return TenantRow{};
  }

  TenantRow reread(std::int64_t key) {
    std::optional<TenantRow> row;
    EXPECT_TRUE(desk->read_tenant(key, row).done());
    return row.value_or(TenantRow{});
  }

  // What a desk that did not write reads under `code`.
  std::optional<TenantDetails> read_elsewhere(const std::string& code) {
    std::optional<TenantDetails> details;
    EXPECT_TRUE(other_desk->read_details(code, details).done());
    return details;
  }

  // The details saved by the form on `row`, from nothing shown.
  TenantDetails save(TenantRow& row, TenantDetails details) {
    const RegisterResult saved = desk->update_tenant_and_details(row.identity, row.record,
                                                                 row.record, std::nullopt, details);
    EXPECT_TRUE(saved.done()) << saved.reason;
    return details;
  }

  Engine engine;
  std::unique_ptr<TenantRegister> desk, other_desk;
};

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(TenantDetailsStore, Engines, EngineNames);

}  // namespace

TYPED_TEST(TenantDetailsStore, AreReadBackWhereverTheyWereWritten) {
  TenantRow row = this->add(tenant("L'Atelier d'Ana", "411ANA"));
  TenantDetails details = filled();
  details.town = "Saint-Étienne 🏭 سطيف";
  const TenantDetails stored = this->save(row, details);
  EXPECT_EQ(stored.version, 1);
  const std::optional<TenantDetails> back = this->read_elsewhere("411ANA");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->same_fields(details));
  EXPECT_EQ(back->accounting_code, "411ANA");
  EXPECT_EQ(back->version, 1);
  std::vector<TenantDetails> every;
  ASSERT_TRUE(this->other_desk->read_every_details(every).done());
  ASSERT_EQ(every.size(), 1u);
  EXPECT_EQ(every[0].town, "Saint-Étienne 🏭 سطيف");

  // A second save from what was stored moves the version on.
  TenantDetails again = *back;
  again.billing_email = "factures@atelier.fr";
  TenantRow now = this->reread(row.identity.key);
  ASSERT_TRUE(this->desk->update_tenant_and_details(now.identity, now.record, now.record, back, again)
                  .done());
  EXPECT_EQ(again.version, 2);
  EXPECT_EQ(this->read_elsewhere("411ANA")->billing_email, "factures@atelier.fr");
}

TYPED_TEST(TenantDetailsStore, ASaveFromStaleDetailsOrAStaleRowIsAConflictAndWritesNothing) {
  struct Case {
    const char* what;
    const char* behind;  // run as another desk would; empty: another desk's save
  };
  const Case cases[] = {
      {"details changed", "UPDATE TenantDetails SET Town='Brest', Version=Version+1"},
      {"details removed", "DELETE FROM TenantDetails"},
      {"tenant row changed", "UPDATE Customer SET PhoneNumber='01 02'"},
      {"another desk's save", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = "411C" + std::to_string(++n);
    TenantRow row = this->add(tenant("Conflit " + code, code));
    this->save(row, filled());
    TenantRow shown = this->reread(row.identity.key);
    const std::optional<TenantDetails> shown_details = this->read_elsewhere(code);
    ASSERT_TRUE(shown_details);
    if (*c.behind) {
      std::string error;
      const std::string where = " WHERE AccountingCoding='" + code + "'";
      ASSERT_TRUE(this->engine.exec_behind(c.behind + where, &error)) << error;
    } else {
      TenantRow elsewhere_row = shown;
      TenantDetails elsewhere = *shown_details;
      elsewhere.town = "Brest";
      ASSERT_TRUE(this->other_desk
                      ->update_tenant_and_details(elsewhere_row.identity, shown.record,
                                                  shown.record, shown_details, elsewhere)
                      .done());
    }
    const std::optional<TenantDetails> before = this->read_elsewhere(code);
    const std::string phone_before = this->engine.stored(row.identity.key, "PhoneNumber");

    CustomerDataCustomer edited = shown.record;
    edited.ResponsibleName = "Ana";
    TenantDetails typed = *shown_details;
    typed.billing_email = "autre@atelier.fr";
    RowIdentity identity = shown.identity;
    const RegisterResult result =
        this->desk->update_tenant_and_details(identity, shown.record, edited, shown_details, typed);
    EXPECT_EQ(result.outcome, RegisterOutcome::conflict) << result.reason;
    EXPECT_EQ(result.reason, "ce locataire a été modifié ou supprimé ailleurs depuis son affichage");
    EXPECT_EQ(identity, shown.identity);
    EXPECT_EQ(this->engine.stored(row.identity.key, "ResponsibleName"), "''");
    EXPECT_EQ(this->engine.stored(row.identity.key, "PhoneNumber"), phone_before);
    const std::optional<TenantDetails> after = this->read_elsewhere(code);
    ASSERT_EQ(after.has_value(), before.has_value());
    if (after) {
      EXPECT_EQ(after->billing_email, before->billing_email);
      EXPECT_EQ(after->version, before->version);
    }
  }
}

TYPED_TEST(TenantDetailsStore, ANewCodeCarriesTheDetailsAlong) {
  TenantRow row = this->add(tenant("Bati Ouest", "411A"));
  this->save(row, filled());
  TenantRow shown = this->reread(row.identity.key);
  const std::optional<TenantDetails> shown_details = this->read_elsewhere("411A");
  CustomerDataCustomer edited = shown.record;
  edited.AccountingCoding = "411B";
  TenantDetails typed = *shown_details;
  ASSERT_TRUE(this->desk
                  ->update_tenant_and_details(shown.identity, shown.record, edited, shown_details,
                                              typed)
                  .done());
  EXPECT_EQ(this->engine.stored(row.identity.key, "AccountingCoding"), "'411B'");
  EXPECT_FALSE(this->read_elsewhere("411A"));
  const std::optional<TenantDetails> moved = this->read_elsewhere("411B");
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->same_fields(filled()));
  EXPECT_EQ(typed.accounting_code, "411B");

  // Another tenant, with details or without, cannot take that code: the
  // details would become its own.
  TenantRow other = this->add(tenant("Autre", "411O"));
  struct Taking {
    bool with_details;
    const char* said;
  };
  const Taking takings[] = {
      {false, "« Code Comptable » : des données de facturation sont déjà enregistrées sous le "
              "code « 411B », pour un autre locataire"},
      {true, "« Code Comptable » : le code « 411B » est aussi celui de « Bati Ouest » ; les "
             "données de facturation demandent un code propre à chaque locataire"},
  };
  for (const Taking& t : takings) {
    SCOPED_TRACE(t.with_details);
    CustomerDataCustomer taking = other.record;
    taking.AccountingCoding = "411B";
    TenantDetails its = t.with_details ? filled() : TenantDetails{};
    RowIdentity identity = other.identity;
    const RegisterResult result =
        this->desk->update_tenant_and_details(identity, other.record, taking, std::nullopt, its);
    EXPECT_EQ(result.outcome, RegisterOutcome::refused);
    EXPECT_EQ(result.reason, t.said);
    EXPECT_EQ(this->engine.stored(other.identity.key, "AccountingCoding"), "'411O'");
  }
}

TYPED_TEST(TenantDetailsStore, DetailsNeedACodeOfTheirOwnAndARefusalWritesNothing) {
  this->add(tenant("Dupont Frères", "411DUP"));
  struct Case {
    const char* code;
    const char* said;
  };
  const Case cases[] = {
      {"", "« Code Comptable » : les données de la page « Facturation » sont gardées sous le code "
           "comptable du locataire ; saisissez-le"},
      {"   ", "« Code Comptable » : les données de la page « Facturation » sont gardées sous le "
              "code comptable du locataire ; saisissez-le"},
      {"411DUP", "« Code Comptable » : le code « 411DUP » est aussi celui de « Dupont Frères » ; "
                 "les données de facturation demandent un code propre à chaque locataire"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("code '") + c.code + "'");
    const std::string own = "411R" + std::to_string(++n);
    TenantRow row = this->add(tenant("Refus " + own, own));
    CustomerDataCustomer edited = row.record;
    edited.AccountingCoding = std::string(c.code);
    edited.PhoneNumber = "02 98 00 00 00";
    TenantDetails typed = filled();
    RowIdentity identity = row.identity;
    const RegisterResult result =
        this->desk->update_tenant_and_details(identity, row.record, edited, std::nullopt, typed);
    EXPECT_EQ(result.outcome, RegisterOutcome::refused);
    EXPECT_EQ(result.reason, c.said);
    EXPECT_EQ(this->engine.stored(row.identity.key, "AccountingCoding"), "'" + own + "'");
    EXPECT_EQ(this->engine.stored(row.identity.key, "PhoneNumber"), "''");
    EXPECT_FALSE(this->read_elsewhere(c.code));
  }
  std::vector<TenantDetails> every;
  ASSERT_TRUE(this->other_desk->read_every_details(every).done());
  EXPECT_TRUE(every.empty());
}

TYPED_TEST(TenantDetailsStore, GoWithTheirTenantUnlessAnotherStillHasItsCode) {
  TenantRow gone = this->add(tenant("Parti", "411P"));
  this->save(gone, filled());
  TenantRow staying = this->add(tenant("Resté", "411S"));
  this->save(staying, filled());
  // The text lets two tenants share a code; the details stay with the one
  // left.
  TenantRow twin = this->add(tenant("Jumeau", "411S"));
  for (const TenantRow* row : {&gone, &twin}) {
    const TenantRow now = this->reread(row->identity.key);
    ASSERT_TRUE(this->desk->delete_tenant(now.identity, now.record.CompanyName).done());
  }
  EXPECT_FALSE(this->read_elsewhere("411P"));
  EXPECT_TRUE(this->read_elsewhere("411S"));
  // The code is free again, details and all.
  TenantRow next = this->add(tenant("Suivant", "411P"));
  this->save(next, filled());
  EXPECT_EQ(this->read_elsewhere("411P")->version, 1);
}
