// What the tenant chooser finds for what is typed: case, accents and
// punctuation ignored, any part of the name, the property's address or
// the accounting code.
#include "customer/tenant_search.h"

#include <gtest/gtest.h>

namespace {

CustomerDataCustomer tenant(const char* name, const char* address, const char* code) {
  CustomerDataCustomer record;
  record.CompanyName = name;
  if (address) record.RentedPropertyAddress = address;
  if (code) record.AccountingCoding = code;
  return record;
}

}  // namespace

TEST(TenantSearch, MatchesAnyPartOfNameAddressOrCodeWithoutCaseOrAccents) {
  const CustomerDataCustomer epicerie = tenant("L'Épicerie du Marché", "12, quai des Œuvres", "411-ÉPI");
  const std::string text = tenant_search_text(epicerie);
  const struct {
    const char* typed;
    bool found;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"epicerie", true},
      {"ÉPICERIE", true},
      {"picer", true},          // inside a word
      {"l'epi", true},          // the apostrophe counts for nothing
      {"lepi", true},
      {"marche epicerie", true},  // every word, in any order
      {"marché  du", true},
      {"oeuvres", true},        // Œ reads as two letters
      {"quai", true},           // the property's address
      {"411", true},            // the accounting code
      {"411epi", true},
      {"411-épi", true},
      {"boulangerie", false},
      {"epicerie boulangerie", false},  // one word missing
      {"marche quai", true},    // words may come from different fields
      {"marchequai", false},    // but no word runs from one field into the next
      {"e", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TenantSearch(c.typed).matches(text), c.found) << c.typed;
  EXPECT_TRUE(TenantSearch("").empty());
  EXPECT_TRUE(TenantSearch(" ' - ").empty());
  EXPECT_FALSE(TenantSearch("a").empty());
}

TEST(TenantSearch, AbsentFieldsAndBytesThatAreNotUtf8FindNothingButDoNoHarm) {
  CustomerDataCustomer bare;
  EXPECT_EQ(tenant_search_text(bare), "\n\n");
  EXPECT_FALSE(TenantSearch("x").matches(tenant_search_text(bare)));
  EXPECT_TRUE(TenantSearch("").matches(tenant_search_text(bare)));
  const CustomerDataCustomer odd = tenant("Caf\xff" "e Z", nullptr, nullptr);
  EXPECT_TRUE(TenantSearch("z").matches(tenant_search_text(odd)));
  EXPECT_TRUE(TenantSearch("caf").matches(tenant_search_text(odd)));
}
