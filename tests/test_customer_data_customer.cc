#include "customer/customer_data_customer.h"

#include <gtest/gtest.h>

static CustomerDataCustomer sample() {
  CustomerDataCustomer record;
  for (std::size_t i = 0; i < CustomerDataCustomer::columns.size(); ++i)
    record.*CustomerDataCustomer::columns[i].member = "value " + std::to_string(i);
  record.IndexType = std::string();  // empty, not absent
  record.IbanCode.reset();
  return record;
}

TEST(CustomerDataCustomer, CopyIsDeepAndKeepsAbsentApartFromEmpty) {
  const CustomerDataCustomer source = sample();
  CustomerDataCustomer destination;
  destination.IbanCode = "stale";
  CustomerDataCustomer::copy(source, destination);
  for (const auto& column : CustomerDataCustomer::columns)
    EXPECT_EQ(destination.*column.member, source.*column.member) << column.name;
  EXPECT_EQ(destination.IndexType, std::string());
  EXPECT_FALSE(destination.IbanCode.has_value());

  destination.CompanyName = "changed";
  EXPECT_EQ(source.CompanyName, "value 1");
}

TEST(CustomerDataCustomer, CopyOfBlankIsBlankAndCopyOntoItselfChangesNothing) {
  CustomerDataCustomer blank, destination = sample();
  CustomerDataCustomer::copy(blank, destination);
  for (const auto& column : CustomerDataCustomer::columns)
    EXPECT_FALSE((destination.*column.member).has_value()) << column.name;

  CustomerDataCustomer record = sample();
  CustomerDataCustomer::copy(record, record);
  const CustomerDataCustomer expected = sample();
  for (const auto& column : CustomerDataCustomer::columns)
    EXPECT_EQ(record.*column.member, expected.*column.member) << column.name;
}

TEST(CustomerDataCustomer, DestroyTwiceIsHarmless) {
  CustomerDataCustomer record = sample();
  CustomerDataCustomer::destroy(record);
  CustomerDataCustomer::destroy(record);
  for (const auto& column : CustomerDataCustomer::columns)
    EXPECT_FALSE((record.*column.member).has_value());
}

TEST(CustomerDataCustomer, BoxedTypeDuplicatesAndFrees) {
  const GType type = customer_data_customer_get_type();
  EXPECT_STREQ(g_type_name(type), "CustomerDataCustomer");
  const CustomerDataCustomer record = sample();
  auto* copy = static_cast<CustomerDataCustomer*>(g_boxed_copy(type, &record));
  ASSERT_NE(copy, &record);
  EXPECT_EQ(copy->RentEnding, record.RentEnding);
  g_boxed_free(type, copy);

  CustomerDataCustomer* heap = CustomerDataCustomer::dup(&record);
  EXPECT_EQ(heap->AccountingCoding, "value 0");
  CustomerDataCustomer::free(heap);
}

TEST(CustomerDataCustomer, ColumnsAreTheTableColumnsInOrder) {
  EXPECT_STREQ(CustomerDataCustomer::columns.front().name, "AccountingCoding");
  EXPECT_STREQ(CustomerDataCustomer::columns[14].name, "RentPeriodicity");
  EXPECT_STREQ(CustomerDataCustomer::columns.back().name, "IbanCode");
}

TEST(CustomerDataCustomer, ACompanyNameOfBlanksIsNoName) {
  const struct {
    Text name;
    bool blank;
  } cases[] = {
      {std::nullopt, true},
      {"", true},
      {" ", true},
      {" \t\n ", true},
      {"\xc2\xa0\xe2\x80\xaf", true},    // no-break spaces
      {"\xe2\x80\x8b \xef\xbb\xbf", true},  // zero-width spaces
      {"A", false},
      {" A ", false},
      {"'", false},
      {"\xff", false},  // not UTF-8, but something
  };
  for (const auto& c : cases) EXPECT_EQ(company_name_is_blank(c.name), c.blank) << c.name.value_or("(absent)");
}
