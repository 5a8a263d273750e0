#include "customer/customer_data_customer.h"

#define COLUMN(name) CustomerDataCustomer::Column{#name, &CustomerDataCustomer::name}

const std::array<CustomerDataCustomer::Column, 32> CustomerDataCustomer::columns = {
    COLUMN(AccountingCoding),
    COLUMN(CompanyName),
    COLUMN(ResponsibleName),
    COLUMN(TenantAddress),
    COLUMN(TenantAddressComplement),
    COLUMN(TenantPostalCode),
    COLUMN(PhoneNumber),
    COLUMN(RentedPropertyAddress),
    COLUMN(CadastralPlan),
    COLUMN(BuildingSurface),
    COLUMN(FieldSurface),
    COLUMN(RentBeginning),
    COLUMN(RentEnding),
    COLUMN(RentReview),
    COLUMN(RentPeriodicity),
    COLUMN(AnnualRentPreTax),
    COLUMN(IndexType),
    COLUMN(ReferenceQuarter),
    COLUMN(BaseIndex),
    COLUMN(QuarterReview),
    COLUMN(NewIndex),
    COLUMN(LastIndex),
    COLUMN(SecurityDepositPreTax),
    COLUMN(SecurityDepositIncludedTax),
    COLUMN(ProvisionsForExpenses),
    COLUMN(ExpensesPaymentReceipt),
    COLUMN(LastAnnualRentalPreTax),
    COLUMN(LastAnnualRentalPreTaxAndPreCharges),
    COLUMN(LastAnnualRentalWithTaxAndPreCharges),
    COLUMN(LastAnnualRentalPreTaxAndCharges),
    COLUMN(LastAnnualRentalWithTaxAndCharges),
    COLUMN(IbanCode),
};

#undef COLUMN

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

std::string displayable(const Text& text) {
  if (!text) return std::string();
  if (g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return *text;
  char* valid = g_utf8_make_valid(text->data(), static_cast<gssize>(text->size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

static gpointer boxed_copy(gpointer boxed) {
  return CustomerDataCustomer::dup(static_cast<CustomerDataCustomer*>(boxed));
}

static void boxed_free(gpointer boxed) {
  CustomerDataCustomer::free(static_cast<CustomerDataCustomer*>(boxed));
}

GType customer_data_customer_get_type() {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    g_once_init_leave(&type_id, g_boxed_type_register_static("CustomerDataCustomer",
                                                             boxed_copy, boxed_free));
  }
  return type_id;
}
