#pragma once

#include <string>

// The accounts the entries are posted to; the landlord may change them.
struct FecAccounts {
  std::string customer_prefix = "411";  // before the tenant's "Code Comptable"
  std::string rent = "706000";
  std::string rent_label = "Loyers";
  std::string provisions = "708000";
  std::string provisions_label = "Provisions pour charges";
  std::string vat = "445710";
  std::string vat_label = "TVA collectée";
  std::string bank1 = "512100";
  std::string bank1_label = "Banque compte 1";
  std::string bank2 = "512200";
  std::string bank2_label = "Banque compte 2";
  // The journals' codes: sales, and one per bank account.
  std::string sales_journal = "VT";
  std::string bank1_journal = "BQ1";
  std::string bank2_journal = "BQ2";
};
