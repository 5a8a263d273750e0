#include "einvoice/cii_invoice.h"

#include "invoices/company_checks.h"
#include "invoices/invoice_rule.h"

namespace {

std::string digits_of(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string without_spaces(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    // The no-break spaces of a number grouped for print.
    if (text.compare(i, 2, "\u00a0") == 0) { ++i; continue; }
    if (text.compare(i, 3, "\u202f") == 0) { i += 2; continue; }
    out += text[i];
  }
  return out;
}

}  // namespace

EInvoiceBuyer buyer_from_invoice(const Invoice& invoice) {
  EInvoiceBuyer buyer;
  buyer.name = invoice.tenant.company;
  buyer.address = invoice.tenant.address;
  buyer.address_complement = invoice.tenant.address_complement;
  buyer.postal_code = invoice.tenant.postal_code;
  buyer.town = invoice.tenant.city;
  buyer.siren = without_spaces(invoice.tenant.siren);
  buyer.vat_number = without_spaces(invoice.tenant.vat_number);
  buyer.country = country_code(invoice.tenant.country);
  return buyer;
}

std::string country_code(const std::string& country) {
  std::string name;
  for (char c : country)
    if (c != ' ' && c != '-' && c != '\'') name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (name.empty()) return "FR";
  if (name.size() == 2 && name[0] >= 'a' && name[0] <= 'z' && name[1] >= 'a' && name[1] <= 'z')
    return {static_cast<char>(name[0] - 'a' + 'A'), static_cast<char>(name[1] - 'a' + 'A')};
  static const std::pair<const char*, const char*> names[] = {
      {"france", "FR"},     {"belgique", "BE"},   {"luxembourg", "LU"},  {"suisse", "CH"},
      {"allemagne", "DE"},  {"espagne", "ES"},    {"italie", "IT"},      {"monaco", "MC"},
      {"paysbas", "NL"},    {"portugal", "PT"},   {"royaumeuni", "GB"},  {"irlande", "IE"},
      {"autriche", "AT"},   {"andorre", "AD"},    {"pologne", "PL"},     {"danemark", "DK"},
      {"suède", "SE"},      {"finlande", "FI"},   {"grèce", "GR"},       {"roumanie", "RO"},
  };
  for (const auto& [french, code] : names)
    if (name == french) return code;
  return std::string();
}

CiiInvoice cii_invoice(const Invoice& invoice, const EInvoiceBuyer& buyer) {
  CiiInvoice cii;
  cii.number = invoice.number.value_or("");
  cii.issue_date = invoice.issue_date;
  for (const std::string& mention : invoice.mentions) cii.notes.push_back(mention);
  cii.period_first = invoice.period_first;
  cii.period_last = invoice.period_last;
  cii.due_date = invoice.due_date;
  std::string terms;
  for (const char* term : {invoice_mentions::kLatePenalty, invoice_mentions::kRecoveryFee,
                           invoice_mentions::kNoDiscount})
    terms += (terms.empty() ? "" : " ; ") + std::string(term);
  cii.payment_terms = terms;

  const InvoiceLandlord& l = invoice.landlord;
  cii.seller.name = l.name;
  cii.seller.legal_information = l.legal_form_and_capital;
  cii.seller.siret = digits_of(l.siret);
  cii.seller.siren = cii.seller.siret.substr(0, 9);
  cii.seller.vat_number = without_spaces(l.vat_number);
  cii.seller.address = l.address;
  cii.seller.address_complement = l.address_complement;
  cii.seller.postal_code = l.postal_code;
  cii.seller.town = l.city;
  cii.seller.country = "FR";

  cii.buyer.name = buyer.name;
  cii.buyer.siren = digits_of(buyer.siren);
  cii.buyer.vat_number = without_spaces(buyer.vat_number);
  cii.buyer.address = buyer.address;
  cii.buyer.address_complement = buyer.address_complement;
  cii.buyer.postal_code = buyer.postal_code;
  cii.buyer.town = buyer.town;
  cii.buyer.country = buyer.country;

  // One rate per invoice: every line carries it.
  CiiTax tax;
  tax.category = invoice.vat_rate == 0 ? 'E' : 'S';
  tax.rate = invoice.vat_rate;
  if (tax.category == 'E') tax.exemption_reason = invoice_mentions::kNoVat;
  for (const InvoiceLine& line : invoice.lines) {
    cii.lines.push_back({line.label, line.pre_tax,
                         invoice.partial ? invoice.covered_first : invoice.period_first,
                         invoice.partial ? invoice.covered_last : invoice.period_last});
    cii.line_total += line.pre_tax;
  }
  tax.basis = invoice.pre_tax;
  tax.amount = invoice.vat;
  cii.taxes.push_back(tax);
  cii.tax_basis = invoice.pre_tax;
  cii.tax_total = invoice.vat;
  cii.grand_total = invoice.with_tax;
  cii.due_payable = invoice.with_tax;
  cii.iban = iban_electronic(invoice.account.iban);
  cii.account_name = invoice.account.holder;
  cii.bic = invoice.account.bic;
  return cii;
}

CiiInvoice cii_credit_note(const Invoice& invoice, const EInvoiceBuyer& buyer,
                           const std::string& corrected, const CalendarDate& corrected_date) {
  CiiInvoice cii = cii_invoice(invoice, buyer);
  cii.type_code = 381;
  cii.preceding_number = corrected;
  cii.preceding_date = corrected_date;
  return cii;
}
