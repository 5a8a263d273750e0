#include "invoices/tenant_checks.h"

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

namespace {

std::string quoted(const char* label) { return std::string("« ") + label + " »"; }

}  // namespace

const std::vector<TenantCheckedInput>& tenant_checked_inputs() {
  using D = CustomerDataCustomer;
  using K = TenantInputKind;
  static const std::vector<TenantCheckedInput> inputs = {
      {&D::RentBeginning, "Debut bail (jj/mm/aa)", K::date},
      {&D::RentEnding, "Fin bail (jj/mm/aa)", K::date},
      {&D::AnnualRentPreTax, "Loyer base Annuel H.T", K::amount},
      {&D::SecurityDepositPreTax, "Depot de garantie H.T", K::amount},
      {&D::SecurityDepositIncludedTax, "Depot de garantie TTC", K::amount},
      {&D::ProvisionsForExpenses, "Provisions pour charges", K::amount},
      {&D::ExpensesPaymentReceipt, "Paiement charges sur justificatifs", K::amount},
      {&D::LastAnnualRentalPreTax, "Montant du dernier loyer annuel H.T", K::amount},
      {&D::LastAnnualRentalPreTaxAndPreCharges, "Montant du dernier loyer HT et HC", K::amount},
      {&D::LastAnnualRentalWithTaxAndPreCharges, "Montant du dernier loyer TTC et HC", K::amount},
      {&D::LastAnnualRentalPreTaxAndCharges, "Montant loyer HT avec charges", K::amount},
      {&D::LastAnnualRentalWithTaxAndCharges, "loyer TTC avec charges", K::amount},
  };
  return inputs;
}

bool tenant_text_blank(const Text& text) {
  return !text || text->find_first_not_of(" \t\u00a0") == std::string::npos;
}

std::optional<TenantInputProblem> tenant_input_problem(const CustomerDataCustomer& record) {
  std::optional<CalendarDate> begin, end;
  for (const TenantCheckedInput& input : tenant_checked_inputs()) {
    const Text& text = record.*input.member;
    if (tenant_text_blank(text)) continue;
    if (input.kind == TenantInputKind::amount) {
      const AmountResult amount = parse_amount(*text);
      if (!amount.cents) return TenantInputProblem{input.member, quoted(input.label) + " : " + amount.reason};
      continue;
    }
    const LeaseDateResult date = parse_lease_date(*text);
    if (!date.date) return TenantInputProblem{input.member, quoted(input.label) + " : " + date.reason};
    (input.member == &CustomerDataCustomer::RentBeginning ? begin : end) = date.date;
    if (begin && end && *end < *begin)
      return TenantInputProblem{&CustomerDataCustomer::RentEnding,
                                "« Fin bail (jj/mm/aa) » (" + end->french() +
                                    ") est avant « Debut bail (jj/mm/aa) » (" + begin->french() +
                                    ")"};
  }
  return std::nullopt;
}
