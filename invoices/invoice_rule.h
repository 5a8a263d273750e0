#pragma once

#include "customer/customer_data_customer.h"
#include "invoices/company_record.h"
#include "invoices/invoice.h"
#include "invoices/rent_change.h"
#include "register/tenant_details.h"

#include <optional>
#include <string>
#include <vector>

enum class InvoiceOutcomeKind {
  invoiced,
  not_billed,     // the month is not one of the tenant's billed months
  outside_lease,  // the lease ends before the period or starts after it
  refused,        // a text of the tenant or of the company cannot be read
};

struct InvoiceOutcome {
  InvoiceOutcomeKind kind = InvoiceOutcomeKind::refused;
  std::optional<Invoice> invoice;  // when invoiced, as a draft
  std::string reason;              // otherwise, naming the tenant and the field
};

// The mentions every invoice carries, and the one that replaces the VAT
// lines when the rate is 0 (rents of bare premises, not opted for VAT).
namespace invoice_mentions {
constexpr const char* kLatePenalty = "Pénalités de retard : trois fois le taux d'intérêt légal";
constexpr const char* kRecoveryFee = "Indemnité forfaitaire pour frais de recouvrement : 40 €";
constexpr const char* kNoDiscount = "Pas d'escompte pour paiement anticipé";
// Bare commercial premises let without the option for VAT.
constexpr const char* kNoVat = "TVA non applicable, article 261 D 2° du CGI";
constexpr const char* kNature = "Prestation de services : location de locaux";
constexpr const char* kVatOnDebits = "Option pour le paiement de la taxe d'après les débits";
// Whether `mention` is the exemption, as printed now or in an earlier form.
bool is_exemption(const std::string& mention);
}  // namespace invoice_mentions

// The invoice of `tenant` for the period that starts in `month` of `year`,
// issued on `issue_date`, or why there is none. The month is billed when
// the grid's rule says so; the period lasts 1, 3 or 6 months; its rent and
// provisions are the annual amounts split so that a year's periods, counted
// from the rent review month, add up to them exactly; a period the lease
// covers in part is billed pro rata of its days.
// The buyer's town, country, SIREN and VAT number come from `details`,
// when the tenant has them.
// `rent_changes`, by effective date, are the tenant's revisions in force:
// the record's rent is the one from the last of them on, and a period
// before one is billed at the rent it replaced; a period that straddles
// one is billed in two lines, each part pro rata of its days.
InvoiceOutcome make_invoice(const CustomerDataCustomer& tenant, const CompanyRecord& company,
                            int month, int year, const CalendarDate& issue_date,
                            const TenantDetails* details = nullptr,
                            const std::vector<RentChange>& rent_changes = {});

// Why this invoice cannot be issued although it can be previewed: the bank
// account its tenant's code names has no IBAN or no BIC, or nothing is due.
// The company's own requirements are invoicing_refusal()'s
// (company_checks.h).
std::optional<std::string> invoice_issue_refusal(const Invoice& invoice);

// Which tenant a row is, across a renumbering of the register's rows: its
// "Code Comptable", company name and property address.
std::string tenant_key(const CustomerDataCustomer& tenant);

// What the journal knows the tenant by: its "Code Comptable", surrounding
// spaces left out; empty when it has none.
std::string account_key(const CustomerDataCustomer& tenant);

// What the edit form says while the code typed differs from the one the
// tenant had: its invoices already issued stay under the old code.
std::optional<std::string> code_change_note(const CustomerDataCustomer& before,
                                            const CustomerDataCustomer& typed);

// The keys the journal gave the tenant's invoices while it had no code
// (name and address with an absent or an empty code).
std::vector<std::string> keys_without_code(const CustomerDataCustomer& tenant);

// The annual `amount`'s share for the months `from` to `to` of a year
// counted from its review month (0 ≤ from < to ≤ 12):
// round(amount × to / 12) − round(amount × from / 12).
Cents period_share(Cents amount, int from, int to);
