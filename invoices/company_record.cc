#include "invoices/company_record.h"

#include <unordered_map>

#define FIELD(key, label, member, group) \
  CompanyRecord::Field { key, label, &CompanyRecord::member, CompanyGroup::group }

const std::array<CompanyRecord::Field, 34> CompanyRecord::fields = {
    FIELD("company_name", "Raison sociale", company_name, identity),
    FIELD("legal_form_and_capital", "Forme juridique", legal_form_and_capital, identity),
    FIELD("share_capital", "Capital social", share_capital, identity),
    FIELD("address", "Adresse", address, identity),
    FIELD("address_complement", "Complément d'adresse", address_complement, identity),
    FIELD("postal_code", "Code postal", postal_code, identity),
    FIELD("city", "Ville", city, identity),
    FIELD("siret", "SIRET", siret, identity),
    FIELD("rcs_city", "RCS", rcs_city, identity),
    FIELD("vat_number", "N° TVA intracommunautaire", vat_number, identity),
    FIELD("phone", "Téléphone", phone, identity),
    FIELD("email", "Courriel", email, identity),
    FIELD("rent_vat_rate", "Taux de TVA des loyers (%)", rent_vat_rate, identity),
    FIELD("rents_subject_to_vat", "Loyers soumis à la TVA (oui/non)", rents_subject_to_vat,
          identity),
    FIELD("vat_on_debits", "Option pour le paiement de la taxe d'après les débits", vat_on_debits,
          identity),
    FIELD("payment_term_days", "Délai de paiement (jours)", payment_term_days, identity),
    FIELD("creditor_identifier", "Identifiant créancier SEPA (ICS)", creditor_identifier, identity),
    FIELD("account1_holder", "Titulaire", account1_holder, account1),
    FIELD("account1_bank", "Banque", account1_bank, account1),
    FIELD("account1_iban", "IBAN", account1_iban, account1),
    FIELD("account1_bic", "BIC", account1_bic, account1),
    FIELD("account2_holder", "Titulaire", account2_holder, account2),
    FIELD("account2_bank", "Banque", account2_bank, account2),
    FIELD("account2_iban", "IBAN", account2_iban, account2),
    FIELD("account2_bic", "BIC", account2_bic, account2),
    FIELD("fec_customer_prefix", "Préfixe des comptes locataires", fec_customer_prefix, accounting),
    FIELD("fec_rent_account", "Compte des loyers", fec_rent_account, accounting),
    FIELD("fec_provisions_account", "Compte des provisions", fec_provisions_account,
          accounting),
    FIELD("fec_vat_account", "Compte de TVA collectée", fec_vat_account, accounting),
    FIELD("fec_bank1_account", "Compte banque du compte 1", fec_bank1_account, accounting),
    FIELD("fec_bank2_account", "Compte banque du compte 2", fec_bank2_account, accounting),
    FIELD("fec_sales_journal", "Journal des ventes", fec_sales_journal, accounting),
    FIELD("fec_bank1_journal", "Journal du compte 1", fec_bank1_journal, accounting),
    FIELD("fec_bank2_journal", "Journal du compte 2", fec_bank2_journal, accounting),
};

#undef FIELD

const CompanyRecord::Field* CompanyRecord::field(const std::string& key) {
  static const std::unordered_map<std::string, const Field*> by_key = [] {
    std::unordered_map<std::string, const Field*> map;
    for (const Field& f : fields) map.emplace(f.key, &f);
    return map;
  }();
  const auto found = by_key.find(key);
  return found == by_key.end() ? nullptr : found->second;
}

bool CompanyRecord::is_choice(const Field& f) { return f.member == &CompanyRecord::vat_on_debits; }

CompanyRecord CompanyRecord::new_record() {
  CompanyRecord record;
  record.rent_vat_rate = "20";
  record.payment_term_days = "0";
  return record;
}

CompanyFields CompanyRecord::to_fields() const {
  CompanyFields map;
  for (const Field& f : fields) {
    if (const Text& value = this->*f.member) map.emplace(f.key, *value);
  }
  return map;
}

CompanyRecord CompanyRecord::from_fields(const CompanyFields& map) {
  CompanyRecord record;
  for (const auto& [key, value] : map) {
    if (const Field* f = field(key)) record.*f->member = value;
  }
  return record;
}

std::vector<std::string> CompanyRecord::unknown_keys(const CompanyFields& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) {
    if (!field(entry.first)) keys.push_back(entry.first);
  }
  return keys;
}

bool CompanyRecord::operator==(const CompanyRecord& other) const {
  for (const Field& f : fields) {
    if (this->*f.member != other.*f.member) return false;
  }
  return true;
}

const char* company_group_heading(CompanyGroup group) {
  switch (group) {
    case CompanyGroup::account1: return "Compte 1 (Code IBAN 1)";
    case CompanyGroup::account2: return "Compte 2 (Code IBAN 2)";
    case CompanyGroup::accounting: return "Comptabilité (Exporter pour le comptable)";
    case CompanyGroup::identity: break;
  }
  return "";
}

std::string company_field_title(const CompanyRecord::Field& field) {
  std::string title = std::string("« ") + field.label + " »";
  if (field.group == CompanyGroup::account1 || field.group == CompanyGroup::account2)
    title += std::string(" du ") + (field.group == CompanyGroup::account1 ? "compte 1" : "compte 2") +
             " (" + (field.group == CompanyGroup::account1 ? "Code IBAN 1" : "Code IBAN 2") + ")";
  return title;
}
