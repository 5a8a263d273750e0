/*
 * Describes a tenant record once, as a table pairing each column's name and type with the struct
 * member that holds it, and lets the record code loop over that table. copy and destroy walk it,
 * dup and free build on them for heap records, and the boxed type hands dup and free to GObject so
 * that records can travel in GValues. The blank-name test stands apart and works on UTF-8
 * characters.
 */
#include "customer/customer_data_customer.h"

#include <string_view>
#include <unordered_map>

// The member's name is also the column's name: #name turns the same token into the string, so
// renaming a member renames the column in this table.
#define COLUMN(name, type) CustomerDataCustomer::Column{#name, #type, &CustomerDataCustomer::name}

const std::array<CustomerDataCustomer::Column, 32> CustomerDataCustomer::columns = {
    COLUMN(AccountingCoding, TEXT),
    COLUMN(CompanyName, TEXT),
    COLUMN(ResponsibleName, TEXT),
    COLUMN(TenantAddress, TEXT),
    COLUMN(TenantAddressComplement, TEXT),
    COLUMN(TenantPostalCode, TEXT),
    COLUMN(PhoneNumber, TEXT),
    COLUMN(RentedPropertyAddress, TEXT),
    COLUMN(CadastralPlan, TEXT),
    COLUMN(BuildingSurface, REAL),
    COLUMN(FieldSurface, REAL),
    COLUMN(RentBeginning, TEXT),
    COLUMN(RentEnding, TEXT),
    COLUMN(RentReview, TEXT),
    COLUMN(RentPeriodicity, TEXT),
    COLUMN(AnnualRentPreTax, REAL),
    COLUMN(IndexType, TEXT),
    COLUMN(ReferenceQuarter, TEXT),
    COLUMN(BaseIndex, REAL),
    COLUMN(QuarterReview, TEXT),
    COLUMN(NewIndex, REAL),
    COLUMN(LastIndex, REAL),
    COLUMN(SecurityDepositPreTax, REAL),
    COLUMN(SecurityDepositIncludedTax, REAL),
    COLUMN(ProvisionsForExpenses, REAL),
    COLUMN(ExpensesPaymentReceipt, REAL),
    COLUMN(LastAnnualRentalPreTax, REAL),
    COLUMN(LastAnnualRentalPreTaxAndPreCharges, REAL),
    COLUMN(LastAnnualRentalWithTaxAndPreCharges, REAL),
    COLUMN(LastAnnualRentalPreTaxAndCharges, REAL),
    COLUMN(LastAnnualRentalWithTaxAndCharges, REAL),
    COLUMN(IbanCode, REAL),
};

#undef COLUMN

int CustomerDataCustomer::column_index(const char* name) {
  // Built on the first call. The keys are views of the string literals in columns, which live as
  // long as the program.
  static const std::unordered_map<std::string_view, int> indices = [] {
    std::unordered_map<std::string_view, int> map;
    for (std::size_t i = 0; i < columns.size(); ++i)
      map.emplace(columns[i].name, static_cast<int>(i));
    return map;
  }();
  if (!name) return -1;
  auto found = indices.find(name);
  return found == indices.end() ? -1 : found->second;
}

void CustomerDataCustomer::copy(const CustomerDataCustomer& source,
                                CustomerDataCustomer& destination) {
  for (const Column& column : columns) {
    Text duplicate = source.*column.member;  // made before the old text goes
    destination.*column.member = std::move(duplicate);
  }
}

void CustomerDataCustomer::destroy(CustomerDataCustomer& record) {
  for (const Column& column : columns) (record.*column.member).reset();
}

CustomerDataCustomer* CustomerDataCustomer::dup(const CustomerDataCustomer* record) {
  // A null record logs a critical warning and gives nullptr, whereas free accepts null quietly.
  g_return_val_if_fail(record != NULL, nullptr);
  auto* heap = new CustomerDataCustomer;
  copy(*record, *heap);
  return heap;
}

void CustomerDataCustomer::free(CustomerDataCustomer* record) {
  if (!record) return;
  destroy(*record);
  delete record;
}

static gpointer boxed_copy(gpointer boxed) {
  return CustomerDataCustomer::dup(static_cast<CustomerDataCustomer*>(boxed));
}

static void boxed_free(gpointer boxed) {
  CustomerDataCustomer::free(static_cast<CustomerDataCustomer*>(boxed));
}

GType customer_data_customer_get_type() {
  static gsize type_id = 0;
  // Only the first caller registers; another thread arriving meanwhile waits here until
  // g_once_init_leave stores the type, so the name is not registered twice.
  if (g_once_init_enter(&type_id)) {
    g_once_init_leave(&type_id, g_boxed_type_register_static("CustomerDataCustomer",
                                                             boxed_copy, boxed_free));
  }
  return type_id;
}

bool company_name_is_blank(const Text& name) {
  if (!name) return true;
  for (const char* at = name->c_str(); *at; at = g_utf8_find_next_char(at, nullptr)) {
    const gunichar c = g_utf8_get_char_validated(at, -1);
    // Invalid or cut-off UTF-8 comes back as -1 or -2 and counts as a name. U+00A0 followed by
    // U+200B is blank, for example, while a lone byte 0xFF is not.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    const bool zero_width = c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
    if (!g_unichar_isspace(c) && !zero_width) return false;
  }
  return true;
}
