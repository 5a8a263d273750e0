#include "support/invoice_samples.h"

CompanyRecord sample_company(const char* rate) {
  CompanyRecord c = CompanyRecord::new_record();
  c.company_name = "SCI des Tilleuls";
  c.legal_form_and_capital = "Société civile immobilière";
  c.share_capital = "1 000";
  c.rcs_city = "Lyon";
  c.address = "3 rue des Lilas";
  c.address_complement = "Bâtiment B";
  c.postal_code = "69003";
  c.city = "Lyon";
  c.siret = "73282932000074";
  c.vat_number = "FR44732829320";
  c.phone = "04 78 00 00 00";
  c.email = "gerance@tilleuls.fr";
  c.rent_vat_rate = rate;
  c.account1_holder = "SCI des Tilleuls";
  c.account1_bank = "Banque Une";
  c.account1_iban = "FR7630006000011234567890189";
  c.account1_bic = "BNPAFRPP";
  c.account2_holder = "SCI des Tilleuls";
  c.account2_bank = "Banque Deux";
  c.account2_iban = "BE68539007547034";
  c.account2_bic = "GEBABEBB";
  return c;
}

CustomerDataCustomer sample_tenant(const std::string& name) {
  CustomerDataCustomer t;
  t.AccountingCoding = "411ALPHA";
  t.CompanyName = name;
  t.ResponsibleName = "Mme Durand";
  t.TenantAddress = "10 place Bellecour";
  t.TenantAddressComplement = "2e étage";
  t.TenantPostalCode = "69002";
  t.RentedPropertyAddress = "12 quai Saint-Antoine, Lyon";
  t.RentPeriodicity = "Trimestrielle";
  t.RentReview = "APRIL";
  t.AnnualRentPreTax = "15 000,00";
  t.ProvisionsForExpenses = "1200.0";
  t.RentBeginning = "01/01/20";
  t.RentEnding = "";
  t.IbanCode = "Code IBAN 1";
  return t;
}

Invoice sample_invoice(const std::string& number) {
  Invoice invoice = *make_invoice(sample_tenant(), sample_company(), 4, 2027, CalendarDate{2027, 3, 25}).invoice;
  if (!number.empty()) invoice.number = number;
  return invoice;
}

Invoice long_texts_invoice() {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "Établissements Lointains " + std::to_string(i) + " ";
  const std::string unbroken(400, 'W');
  CompanyRecord c = sample_company();
  c.company_name = "SCI " + words;
  c.legal_form_and_capital = words;
  c.address = unbroken;
  c.address_complement = words;
  c.city = words;
  c.email = unbroken + "@exemple.fr";
  CustomerDataCustomer t = sample_tenant("Société " + words);
  t.ResponsibleName = unbroken;
  t.TenantAddress = words + words;
  t.TenantAddressComplement = unbroken;
  t.RentedPropertyAddress = words;
  t.AccountingCoding = unbroken;
  t.AnnualRentPreTax = "999 999 999 999,99";
  t.ProvisionsForExpenses = "999 999 999 999,99";
  t.RentBeginning = "15/04/2027";
  Invoice invoice = *make_invoice(t, c, 4, 2027, CalendarDate{2027, 3, 25}).invoice;
  invoice.number = "2027-123456";
  return invoice;
}
