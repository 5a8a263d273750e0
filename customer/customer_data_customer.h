#pragma once

#include "billing/display_text.h"

#include <glib-object.h>

#include <array>
#include <optional>
#include <string>

using Text = std::optional<std::string>;

// One tenant and its lease: one text per column of table Customer, in
// column order. Every member may be absent, which is not the same as empty.
struct CustomerDataCustomer {
  Text AccountingCoding;
  Text CompanyName;
  Text ResponsibleName;
  Text TenantAddress;
  Text TenantAddressComplement;
  Text TenantPostalCode;
  Text PhoneNumber;
  Text RentedPropertyAddress;
  Text CadastralPlan;
  Text BuildingSurface;
  Text FieldSurface;
  Text RentBeginning;
  Text RentEnding;
  Text RentReview;
  Text RentPeriodicity;
  Text AnnualRentPreTax;
  Text IndexType;
  Text ReferenceQuarter;
  Text BaseIndex;
  Text QuarterReview;
  Text NewIndex;
  Text LastIndex;
  Text SecurityDepositPreTax;
  Text SecurityDepositIncludedTax;
  Text ProvisionsForExpenses;
  Text ExpensesPaymentReceipt;
  Text LastAnnualRentalPreTax;
  Text LastAnnualRentalPreTaxAndPreCharges;
  Text LastAnnualRentalWithTaxAndPreCharges;
  Text LastAnnualRentalPreTaxAndCharges;
  Text LastAnnualRentalWithTaxAndCharges;
  Text IbanCode;

  // Makes `destination` an independent copy of `source`; safe onto itself.
  static void copy(const CustomerDataCustomer& source, CustomerDataCustomer& destination);
  // Leaves every member absent; harmless when repeated.
  static void destroy(CustomerDataCustomer& record);
  static CustomerDataCustomer* dup(const CustomerDataCustomer* record);
  static void free(CustomerDataCustomer* record);

  struct Column {
    const char* name;
    const char* type;  // as declared in table Customer
    Text CustomerDataCustomer::*member;
  };
  // The 32 columns of table Customer, in table order: the one description
  // of the schema that creating, storing and reading are made from.
  static const std::array<Column, 32> columns;
  // Position of the column `name` in `columns`, or -1.
  static int column_index(const char* name);
};

GType customer_data_customer_get_type();

// A tenant is known by its company name: absent, empty, or only blanks
// (no-break and zero-width spaces included) is no name.
bool company_name_is_blank(const Text& name);

// The C string of a text, or nullptr when it is absent.
inline const char* text_or_null(const Text& text) {
  return text ? text->c_str() : nullptr;
}
