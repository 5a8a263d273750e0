#include "einvoice/en16931_checks.h"

namespace {

constexpr const char* kCompany = " (Société > Modification donnée)";
constexpr const char* kTenant = " (Locataires > Modification Locataire)";
constexpr const char* kTenantBilling = " (Locataires > Modification Locataire > Facturation)";

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

Cents rate_of(Cents basis, int hundredths) {
  // Half away from zero, as the page rounds.
  const Cents product = basis * hundredths;
  const Cents magnitude = (product < 0 ? -product : product);
  const Cents rounded = (magnitude + 5000) / 10000;
  return product < 0 ? -rounded : rounded;
}

}  // namespace

bool valid_siren(const std::string& digits) {
  if (digits.size() != 9) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return false;
    int d = c - '0';
    if (i % 2 == 1 && (d *= 2) > 9) d -= 9;
    sum += d;
  }
  return sum % 10 == 0 || digits == "356000000";
}

std::vector<EInvoiceProblem> en16931_problems(const CiiInvoice& in) {
  std::vector<EInvoiceProblem> problems;
  const auto add = [&problems](const char* rule, const std::string& text) { problems.push_back({rule, text}); };

  if (blank(in.number)) add("BR-2", "facture sans numéro : elle n'est pas émise");
  if (in.type_code == 381 && blank(in.preceding_number))
    add("BR-55", "avoir sans le numéro de la facture qu'il corrige");

  if (blank(in.seller.name)) add("BR-6", std::string("raison sociale de la société manquante") + kCompany);
  if (blank(in.seller.address) || blank(in.seller.postal_code) || blank(in.seller.town))
    add("BR-8", std::string("adresse, code postal ou ville de la société manquant") + kCompany);
  if (blank(in.seller.country)) add("BR-9", std::string("pays de la société manquant") + kCompany);
  if (!valid_siren(in.seller.siren) || in.seller.siret.size() != 14)
    add("BR-FR-10", std::string("SIRET de la société manquant ou invalide") + kCompany);

  if (blank(in.buyer.name)) add("BR-7", std::string("nom de la société du locataire manquant") + kTenant);
  if (blank(in.buyer.siren))
    add("BR-FR-11", std::string("SIREN du locataire manquant") + kTenantBilling);
  else if (!valid_siren(in.buyer.siren))
    add("BR-FR-11", std::string("SIREN du locataire invalide") + kTenantBilling);
  if (blank(in.buyer.address) || blank(in.buyer.postal_code))
    add("BR-10", std::string("adresse ou code postal du locataire manquant") + kTenant);
  if (blank(in.buyer.town)) add("BR-10", std::string("ville du locataire manquante") + kTenantBilling);
  if (blank(in.buyer.country)) add("BR-11", std::string("pays du locataire manquant ou inconnu") + kTenantBilling);

  if (in.lines.empty()) add("BR-16", "aucune ligne à facturer");
  Cents lines = 0;
  for (const CiiLine& line : in.lines) {
    lines += line.net;
    if (line.last < line.first) add("BR-30", "période de la ligne « " + line.name + " » à l'envers");
  }
  if (lines != in.line_total) add("BR-CO-10", "la somme des lignes n'est pas le total des lignes");
  if (in.tax_basis != in.line_total) add("BR-CO-13", "le total HT n'est pas la somme des lignes");

  Cents taxes = 0;
  bool standard = false, exempt = false;
  for (const CiiTax& tax : in.taxes) {
    taxes += tax.amount;
    Cents basis = 0;
    for (const CiiLine& line : in.lines) basis += line.net;  // every line carries the one rate
    if (tax.basis != basis)
      add(tax.category == 'E' ? "BR-E-08" : "BR-S-08", "la base de TVA n'est pas la somme des lignes");
    if (tax.amount != rate_of(tax.basis, tax.rate))
      add("BR-CO-17", "la TVA (" + std::to_string(tax.amount) + " centimes) n'est pas le taux appliqué à la base (" +
                          std::to_string(rate_of(tax.basis, tax.rate)) + " centimes)");
    if (tax.category == 'E') {
      exempt = true;
      if (tax.rate != 0) add("BR-E-05", "taux non nul pour une exonération");
      if (blank(tax.exemption_reason)) add("BR-E-10", "motif d'exonération de TVA manquant");
    } else {
      standard = true;
      if (tax.rate <= 0) add("BR-S-05", "taux nul pour la TVA au taux normal");
    }
  }
  if (in.taxes.empty()) add("BR-CO-18", "aucun taux de TVA");
  if (taxes != in.tax_total) add("BR-CO-14", "la TVA totale n'est pas la somme des TVA par taux");
  if ((standard || exempt) && blank(in.seller.vat_number))
    add(standard ? "BR-S-02" : "BR-E-02",
        std::string("N° TVA intracommunautaire de la société manquant") + kCompany);
  if (in.grand_total != in.tax_basis + in.tax_total) add("BR-CO-15", "le total TTC n'est pas HT + TVA");
  if (in.due_payable != in.grand_total) add("BR-CO-16", "le montant dû n'est pas le total TTC");
  if (in.due_payable > 0 && in.due_date.year == 0 && blank(in.payment_terms))
    add("BR-CO-25", "ni échéance ni conditions de paiement");
  if (blank(in.iban)) add("BR-61", std::string("IBAN du compte de paiement manquant") + kCompany);
  return problems;
}
