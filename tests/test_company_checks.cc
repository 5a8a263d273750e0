#include "invoices/company_checks.h"
#include "register/tenant_details_write.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  bool valid;
};

}  // namespace

TEST(CheckIban, GoodAndBadValues) {
  const Case cases[] = {
      {"FR7630006000011234567890189", true},
      {"FR76 3000 6000 0112 3456 7890 189", true},
      {"  FR76 3000 6000 0112 3456 7890 189  ", true},
      {"FR76\u00a03000\u202f6000 0112 3456 7890 189", true},
      {"fr76 3000 6000 0112 3456 7890 189", true},  // lower case is read as upper case
      {"FR1420041010050500013M02606", true},        // a letter in the French account number
      {"DE89370400440532013000", true},
      {"GB82 WEST 1234 5698 7654 32", true},
      {"BE68539007547034", true},
      {"NL91ABNA0417164300", true},
      {"CH9300762011623852957", true},
      {"IT60X0542811101000000123456", true},
      {"ES9121000418450200051332", true},
      {"MT84MALT011000012345MTLCAST001S", true},
      {"NO9386011117947", true},
      {"", true},     // optional
      {"   ", true},  // optional
      {"FR7630006000011234567890188", false},   // one digit changed
      {"FR7630006000011234567890198", false},   // two digits swapped
      {"FR763000600001123456789018", false},    // one character short
      {"FR76300060000112345678901890", false},  // one too many
      {"DE8937040044053201300", false},
      {"ZZ7630006000011234567890189", false},   // no such country
      {"7630006000011234567890189FR", false},
      {"FR76-3000-6000-0112-3456-7890-189", false},
      {"FR76 3000 6000 0112 3456 7890 18é", false},
      {"FR", false},
  };
  for (const Case& c : cases) {
    const auto message = check_iban(c.text);
    EXPECT_EQ(!message.has_value(), c.valid) << '"' << c.text << "\" " << message.value_or("");
    if (message) {
      EXPECT_EQ(message->rfind("« IBAN » : ", 0), 0u) << *message;
    }
  }
  EXPECT_EQ(*check_iban("FR763000600001123456789018", "« IBAN » du compte 1"),
            "« IBAN » du compte 1 : 27 caractères attendus pour FR, 26 saisis");
}

// Keys worked by hand: 123456 FR 00 -> 123456152700 mod 97 = 26, key 98 - 26 = 72.
TEST(CheckCreditorIdentifier, GoodAndBadValues) {
  const Case cases[] = {
      {"FR72ZZZ123456", true},
      {"fr72 zzz 123456", true},
      {"FR72ABC123456", true},  // the business code is not in the key
      {"FR22ZZZABC123", true},  // ABC123 FR 00: key 22
      {"", true},
      {"FR73ZZZ123456", false},
      {"FR72ZZZ123465", false},  // two digits swapped
      {"FR72ZZZ12345", false},
      {"FR72ZZZ1234567", false},
      {"72FRZZZ123456", false},
      {"FR72ZZZ12345é", false},
  };
  for (const Case& c : cases) {
    const auto message = check_creditor_identifier(c.text);
    EXPECT_EQ(!message.has_value(), c.valid) << '"' << c.text << "\" " << message.value_or("");
    if (message) {
      EXPECT_EQ(message->rfind("« Identifiant créancier SEPA (ICS) » : ", 0), 0u) << *message;
    }
  }
}

TEST(CheckIban, GroupedAndMasked) {
  EXPECT_EQ(iban_grouped("fr7630006000011234567890189"), "FR76 3000 6000 0112 3456 7890 189");
  EXPECT_EQ(iban_grouped(" FR76 30006000 0112 3456 7890189 "), "FR76 3000 6000 0112 3456 7890 189");
  EXPECT_EQ(iban_grouped("BE68539007547034"), "BE68 5390 0754 7034");
  EXPECT_EQ(iban_electronic("fr76 3000\u00a06000"), "FR7630006000");
  EXPECT_EQ(iban_masked("FR76 3000 6000 0112 3456 7890 189"),
            "•••• •••• •••• •••• •••• •••0 189");
  EXPECT_EQ(iban_masked("BE68539007547034"), "•••• •••• •••• 7034");
  EXPECT_EQ(iban_masked("FR76"), "FR76");
  // Not letters and digits: nothing of it shown, never cut inside a character.
  EXPECT_EQ(iban_masked("FR76 30é0"), "••••");
  EXPECT_EQ(iban_grouped(" FR76 30é0 "), "FR76 30é0");
}

TEST(CheckBic, GoodAndBadValues) {
  const Case cases[] = {
      {"BNPAFRPP", true},     {"BNPAFRPPXXX", true}, {"AGRIFRPP882", true},
      {"bnpafrpp", true},     {" SOGEFRPP ", true},  {"DEUTDEFF500", true},
      {"1234FRPP", true},  // the institution may hold digits since ISO 9362:2014
      {"", true},
      {"BNPAFRP", false},     {"BNPAFRPPX", false},  {"BNPAFRPPXXXX", false},
      {"BNPA1RPP", false},  // the country is two letters
      {"BNPAF1PP", false},
      {"BNPA FRPP", false},   {"BNPAFRP-", false},   {"BNPAFRPPXX_", false},
  };
  for (const Case& c : cases) {
    const auto message = check_bic(c.text);
    EXPECT_EQ(!message.has_value(), c.valid) << '"' << c.text << "\" " << message.value_or("");
  }
  EXPECT_EQ(*check_bic("BNPAFRP"), "« BIC » : 8 ou 11 caractères attendus, 7 saisis");
}

TEST(CheckSiret, GoodAndBadValues) {
  const Case cases[] = {
      {"73282932000074", true},
      {"732 829 320 00074", true},
      {"44306184100047", true},
      {"35600000000048", true},  // La Poste's head office passes Luhn too
      {"35600000049837", true},  // a post office: digit sum a multiple of 5, not Luhn
      {"", true},
      {"73282932000075", false},
      {"73282932000047", false},
      {"7328293200007", false},
      {"732829320000744", false},
      {"7328293200007A", false},
      {"35600000012345", false},  // La Poste, neither rule
  };
  for (const Case& c : cases) {
    const auto message = check_siret(c.text);
    EXPECT_EQ(!message.has_value(), c.valid) << '"' << c.text << "\" " << message.value_or("");
  }
  EXPECT_EQ(*check_siret("73282932000075"), "« SIRET » : numéro invalide (clé de Luhn)");
}

TEST(CheckVatNumber, GoodAndBadValues) {
  const Case cases[] = {
      {"FR44732829320", true},
      {"FR 44 732 829 320", true},
      {"fr44732829320", true},
      {"FR64443061841", true},
      {"FR39356000000", true},
      {"FR03552081317", true},   // a key below 10 keeps its leading zero
      {"DE123456789", true},     // another member state: its shape only
      {"BE0123456789", true},
      {"ESX1234567X", true},
      {"", true},
      {"FR45732829320", false},  // wrong key
      {"FR3732829320", false},   // key of one digit
      {"FR44732829321", false},  // SIREN failing Luhn
      {"FR4473282932", false},
      {"FRAB732829320", false},
      {"US123456789", false},    // not a member state
      {"GB123456789", false},    // no longer one
      {"DE1", false},
      {"732829320", false},
  };
  for (const Case& c : cases) {
    const auto message = check_vat_number(c.text);
    EXPECT_EQ(!message.has_value(), c.valid) << '"' << c.text << "\" " << message.value_or("");
  }
  EXPECT_EQ(*check_vat_number("FR45732829320"),
            "« N° TVA intracommunautaire » : la clé ne correspond pas au SIREN 732829320");
}

TEST(CheckVatRate, ParsedToHundredthsOfAPercent) {
  const std::pair<const char*, int> good[] = {
      {"20", 2000}, {"0", 0},        {"100", 10000}, {"5,5", 550}, {"5.5", 550},
      {"8,50", 850}, {"2,1", 210},   {" 20 ", 2000}, {"20 %", 2000}, {"20%", 2000},
      {"0,01", 1},  {"100,00", 10000}, {"019,6", 1960},
  };
  for (const auto& [text, hundredths] : good) {
    const VatRateResult rate = parse_vat_rate(text);
    ASSERT_TRUE(rate.hundredths.has_value()) << text << " " << rate.reason;
    EXPECT_EQ(*rate.hundredths, hundredths) << text;
    EXPECT_FALSE(check_vat_rate(text).has_value()) << text;
  }
  for (const char* text : {"100,01", "101", "-1", "5,555", "abc", "1e1", "5,", ",5", "5,5,0",
                           "5 5", "1000", "20 %%", "inf"}) {
    EXPECT_FALSE(parse_vat_rate(text).hundredths.has_value()) << text;
    EXPECT_TRUE(check_vat_rate(text).has_value()) << text;
  }
  EXPECT_FALSE(check_vat_rate("").has_value());
  EXPECT_FALSE(parse_vat_rate("").hundredths.has_value());
}

TEST(CheckCompany, EveryProblemNamesItsField) {
  CompanyRecord record = CompanyRecord::new_record();
  record.company_name = "SCI des Tilleuls";
  record.siret = "73282932000075";
  record.account1_iban = "FR7630006000011234567890188";
  record.account2_bic = "BNPAFR";
  record.rent_vat_rate = "120";
  const std::vector<std::string> expected = {
      "« SIRET » : numéro invalide (clé de Luhn)",
      "« Taux de TVA des loyers (%) » : un taux de 0 à 100 est attendu",
      "« IBAN » du compte 1 (Code IBAN 1) : la clé de contrôle ne correspond pas (faute de frappe ?)",
      "« BIC » du compte 2 (Code IBAN 2) : 8 ou 11 caractères attendus, 6 saisis",
  };
  EXPECT_EQ(check_company(record), expected);
  EXPECT_TRUE(check_company(CompanyRecord::new_record()).empty());
  EXPECT_TRUE(check_company(CompanyRecord{}).empty());
}

TEST(MissingForInvoicing, RequiredFieldsAndThePointerToTheWindow) {
  CompanyRecord record = CompanyRecord::new_record();
  // At a rate of VAT the landlord's identity is needed too, in form order.
  EXPECT_EQ(*invoicing_refusal(record),
            "Aucune facture ne peut être émise : renseignez « Raison sociale », « Forme juridique », "
            "« Capital social », « Adresse », « Code postal », « Ville », « SIRET », « RCS », "
            "« N° TVA intracommunautaire » et « IBAN » du compte 1 (Code IBAN 1) dans Société > "
            "Modification donnée.");
  record.rent_vat_rate = "0";
  std::vector<std::string> keys;
  for (const auto* f : missing_for_invoicing(record)) keys.push_back(f->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"company_name", "address", "postal_code", "city",
                                            "account1_iban"}));
  EXPECT_EQ(*invoicing_refusal(record),
            "Aucune facture ne peut être émise : renseignez « Raison sociale », « Adresse », "
            "« Code postal », « Ville » et « IBAN » du compte 1 (Code IBAN 1) dans Société > "
            "Modification donnée.");

  record.company_name = "SCI des Tilleuls";
  record.address = "3 rue des Lilas";
  record.postal_code = "69003";
  record.city = "  ";  // blank is missing
  record.account1_iban = "FR7630006000011234567890189";
  keys.clear();
  for (const auto* f : missing_for_invoicing(record)) keys.push_back(f->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"city"}));

  record.city = "Lyon";
  EXPECT_TRUE(missing_for_invoicing(record).empty());
  EXPECT_FALSE(invoicing_refusal(record).has_value());

  // An IBAN that is no IBAN is as good as none; account 2 is not required.
  record.account1_iban = "FR7630006000011234567890188";
  ASSERT_EQ(missing_for_invoicing(record).size(), 1u);
  EXPECT_NE(invoicing_refusal(record)->find("Société > Modification donnée"), std::string::npos);
  record.account1_iban = "FR7630006000011234567890189";
  record.siret = "1";
  EXPECT_EQ(*invoicing_refusal(record),
            "Aucune facture ne peut être émise : « SIRET » : 14 chiffres attendus. Corrigez-le "
            "dans Société > Modification donnée.");
}

TEST(TenantDetailsTyped, SirenAndVatNumberCheckedByTheirKeysAndKeptWithoutSpaces) {
  struct Typed {
    std::string siren, vat;
    const char* problem;  // nothing: accepted as the next two
    const char* siren_kept;
    const char* vat_kept;
  };
  const std::string two_thousand_digits(2000, '7');
  const Typed cases[] = {
      {"732829320", "FR44732829320", nullptr, "732829320", "FR44732829320"},
      {" 732 829 320 ", "fr 44 732 829 320", nullptr, "732829320", "FR44732829320"},
      {"732\u00a0829\u202f320", "DE123456789", nullptr, "732829320", "DE123456789"},
      {"", "", nullptr, "", ""},
      {"732829321", "", "« SIREN » : numéro invalide (clé de Luhn)", "", ""},
      {"73282932O", "", "« SIREN » : 9 chiffres attendus", "", ""},
      {"73282932", "", "« SIREN » : 9 chiffres attendus", "", ""},
      {two_thousand_digits, "", "« SIREN » : 9 chiffres attendus", "", ""},
      {"", "FR45732829320",
       "« N° TVA intracommunautaire » : la clé ne correspond pas au SIREN 732829320", "", ""},
      {"", "FRAB732829320",
       "« N° TVA intracommunautaire » : forme attendue : FR, 2 chiffres de clé et les 9 chiffres "
       "du SIREN",
       "", ""},
      {"", "FR" + std::string(1998, '1'),
       "« N° TVA intracommunautaire » : forme attendue : FR, 2 chiffres de clé et les 9 chiffres "
       "du SIREN",
       "", ""},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.siren.substr(0, 20) + " / " + c.vat.substr(0, 20));
    TenantDetails details;
    details.siren = c.siren;
    details.vat_number = c.vat;
    const std::optional<std::string> problem = normalise_details(details);
    if (c.problem) {
      EXPECT_EQ(problem.value_or("accepted"), c.problem);
      EXPECT_EQ(details.siren, c.siren);  // what was typed stays
    } else {
      EXPECT_FALSE(problem) << *problem;
      EXPECT_EQ(details.siren, c.siren_kept);
      EXPECT_EQ(details.vat_number, c.vat_kept);
    }
  }
}

TEST(CheckCompany, TheAccountantsAccountsTakeDigitsAndItsJournalsLettersOrDigits) {
  const std::vector<Case> account_cases = {
      {"", true},  {"   ", true},  {"706000", true},  {" 411 ", true},  {"411", true},
      {"41", false},  {"70 6000", false},  {"706A00", false},  {"-706000", false},  {"706.000", false},
  };
  const std::vector<Case> journal_cases = {
      {"", true},  {"VT", true},  {"bq1", true},  {"VENTES2027", true},
      {"VENTES20271", false},  {"V T", false},  {"VÉ", false},  {"B-Q", false},  {"V\tT", false},
  };
  int accounting = 0;
  for (const CompanyRecord::Field& field : CompanyRecord::fields) {
    if (field.group != CompanyGroup::accounting) continue;
    ++accounting;
    const std::string key = field.key;
    const bool journal = key.find("_journal") != std::string::npos;
    for (const Case& one : journal ? journal_cases : account_cases) {
      SCOPED_TRACE(key + " « " + one.text + " »");
      const std::optional<std::string> problem = check_company_field(field, one.text);
      EXPECT_EQ(!problem, one.valid) << problem.value_or("");
      if (problem) {
        EXPECT_EQ(problem->rfind(std::string("« ") + field.label + " » : ", 0), 0u) << *problem;
      }
    }
  }
  EXPECT_EQ(accounting, 9);
}
