#include "invoices/company_file.h"
#include "invoices/company_record.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CompanyRecord awkward_record() {
  CompanyRecord record = CompanyRecord::new_record();
  record.company_name = "SCI « Les Érables » & Fils";
  record.legal_form_and_capital = "";  // empty, not absent
  record.address = "  12, rue de l'Église = côté cour [B]  ";
  record.address_complement = "Bâtiment ✓\nsecond line\tand a tab\\ and a backslash";
  record.postal_code = "69003";
  record.city = "Saint-Étienne-du-Rouvray";
  record.siret = "73282932000074";
  record.vat_number = "FR44732829320";
  record.email = "gérance@exemple.fr";
  record.rent_vat_rate = "5,5";
  record.rents_subject_to_vat = " Oui ";
  record.account1_holder = "SCI Les Érables";
  record.account1_iban = "FR76 3000 6000 0112 3456 7890 189";
  record.account1_bic = "BNPAFRPP";
  record.account2_bank = "#not a comment; [not a group]";
  return record;
}

}  // namespace

TEST(CompanyRecord, OneTableDescribesEveryField) {
  const std::vector<std::string> labels = {
      "Raison sociale", "Forme juridique", "Capital social", "Adresse", "Complément d'adresse",
      "Code postal", "Ville", "SIRET", "RCS", "N° TVA intracommunautaire", "Téléphone", "Courriel",
      "Taux de TVA des loyers (%)", "Loyers soumis à la TVA (oui/non)",
      "Option pour le paiement de la taxe d'après les débits",
      "Délai de paiement (jours)", "Identifiant créancier SEPA (ICS)", "Titulaire", "Banque", "IBAN", "BIC", "Titulaire", "Banque",
      "IBAN", "BIC", "Préfixe des comptes locataires", "Compte des loyers", "Compte des provisions",
      "Compte de TVA collectée", "Compte banque du compte 1", "Compte banque du compte 2",
      "Journal des ventes", "Journal du compte 1", "Journal du compte 2"};
  ASSERT_EQ(CompanyRecord::fields.size(), labels.size());
  std::set<std::string> keys;
  CompanyRecord probe;
  std::set<const Text*> members;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto& f = CompanyRecord::fields[i];
    EXPECT_EQ(f.label, labels[i]);
    EXPECT_EQ(CompanyRecord::field(f.key), &f);
    keys.insert(f.key);
    members.insert(&(probe.*f.member));
    const CompanyGroup expected = i < 17   ? CompanyGroup::identity
                                  : i < 21 ? CompanyGroup::account1
                                  : i < 25 ? CompanyGroup::account2
                                           : CompanyGroup::accounting;
    EXPECT_EQ(f.group, expected) << f.key;
  }
  EXPECT_EQ(keys.size(), labels.size());
  EXPECT_EQ(members.size(), labels.size());
  EXPECT_EQ(CompanyRecord::field("nothing"), nullptr);
  EXPECT_STREQ(company_group_heading(CompanyGroup::account1), "Compte 1 (Code IBAN 1)");
  EXPECT_STREQ(company_group_heading(CompanyGroup::account2), "Compte 2 (Code IBAN 2)");
}

TEST(CompanyRecord, NewRecordHasTwentyPercentOnReceiptAndNothingElse) {
  const CompanyRecord record = CompanyRecord::new_record();
  EXPECT_EQ(record.to_fields(), (CompanyFields{{"rent_vat_rate", "20"}, {"payment_term_days", "0"}}));
}

TEST(CompanyRecord, RoundTripsThroughCompanyFields) {
  const CompanyRecord record = awkward_record();
  const CompanyFields fields = record.to_fields();
  EXPECT_EQ(fields.count("phone"), 0u);  // absent: no entry
  EXPECT_EQ(fields.at("legal_form_and_capital"), "");
  EXPECT_EQ(CompanyRecord::from_fields(fields), record);
  CompanyFields extra = fields;
  extra["colour"] = "blue";
  EXPECT_EQ(CompanyRecord::from_fields(extra), record);
  EXPECT_EQ(CompanyRecord::unknown_keys(extra), (std::vector<std::string>{"colour"}));
  EXPECT_NE(CompanyRecord::from_fields({}), record);
}

TEST(CompanyFile, RoundTripsExactly) {
  TempDir dir;
  const std::string path = dir.file("bailleur.velmora-societe");
  for (const CompanyRecord& record : {awkward_record(), CompanyRecord{}, CompanyRecord::new_record()}) {
    std::string error;
    ASSERT_TRUE(company_file::save(path, record, error)) << error;
    CompanyRecord read = CompanyRecord::from_fields({{"city", "stale"}});
    std::vector<std::string> unknown{"stale"};
    ASSERT_TRUE(company_file::load(path, read, unknown, error)) << error;
    EXPECT_EQ(read, record);
    EXPECT_TRUE(unknown.empty());
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(path), "# Société du bailleur, écrite par Velmora\n\n[Société]\nformat=1\nrent_vat_rate=20\npayment_term_days=0\n");
  // Nothing left beside it.
  EXPECT_EQ(command_output("ls -A '" + dir.path() + "'"), "bailleur.velmora-societe\n");
}

TEST(CompanyFile, SavedOwnerOnlyWhateverTheUmask) {
  TempDir dir;
  const mode_t previous = umask(0);
  std::string error;
  const bool saved = company_file::save(dir.file("a.velmora-societe"), awkward_record(), error);
  umask(previous);
  ASSERT_TRUE(saved) << error;
  struct stat info {};
  ASSERT_EQ(stat(dir.file("a.velmora-societe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CompanyFile, UnknownKeysAreIgnoredAndNamed) {
  TempDir dir;
  write_file(dir.file("c"), "[Société]\ncompany_name=SCI A\ncolour=blue\n\n[Autre]\nx=1\n");
  CompanyRecord record;
  std::vector<std::string> unknown;
  std::string error;
  ASSERT_TRUE(company_file::load(dir.file("c"), record, unknown, error)) << error;
  EXPECT_EQ(record.to_fields(), (CompanyFields{{"company_name", "SCI A"}}));
  EXPECT_EQ(unknown, (std::vector<std::string>{"colour", "Autre/x"}));
}

TEST(CompanyFile, RefusesWhatIsNotACompanyFile) {
  TempDir dir;
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"text", "just some text\n", "ce n'est pas un fichier de société Velmora"},
      {"other-group", "[Desktop Entry]\nName=x\n", "groupe [Société] absent"},
      {"latin1", "[Soci\xe9t\xe9]\ncity=x\n", "pas en UTF-8"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "ce n'est pas un fichier de société"},
      {"too-large", "[Société]\ncity=" + std::string(64 * 1024, 'a') + "\n", "trop volumineux"},
      {"broken-group", "[Société\ncity=x\n", "ce n'est pas un fichier de société"},
  };
  for (const auto& c : cases) {
    write_file(dir.file(c.name), c.content);
    CompanyRecord record = CompanyRecord::new_record();
    const CompanyRecord before = record;
    std::vector<std::string> unknown;
    std::string error;
    EXPECT_FALSE(company_file::load(dir.file(c.name), record, unknown, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(record, before) << c.name;
  }
  std::string error;
  CompanyRecord record;
  std::vector<std::string> unknown;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(company_file::load(dir.file("fifo"), record, unknown, error));
  EXPECT_NE(error.find("n'est pas un fichier ordinaire"), std::string::npos) << error;
  EXPECT_FALSE(company_file::load("/dev/zero", record, unknown, error));
  EXPECT_NE(error.find("n'est pas un fichier ordinaire"), std::string::npos) << error;
  EXPECT_FALSE(company_file::load(dir.path(), record, unknown, error));
  EXPECT_FALSE(company_file::load(dir.file("missing"), record, unknown, error));
}

TEST(CompanyFile, ASaveThatFailsLeavesNoFile) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(company_file::save(dir.file("no/such/dir/x.velmora-societe"), awkward_record(), error));
  EXPECT_NE(error.find("dossier introuvable"), std::string::npos) << error;
  CompanyRecord bad;
  bad.city = std::string("Lyon\xff");
  EXPECT_FALSE(company_file::save(dir.file("bad"), bad, error));
  EXPECT_EQ(error, "« Ville » contient des caractères illisibles");
  EXPECT_EQ(access(dir.file("bad").c_str(), F_OK), -1);

  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const std::string path = dir.file("x.velmora-societe");
  EXPECT_TRUE(run_unprivileged([&] {
    std::string why;
    return !company_file::save(path, CompanyRecord::new_record(), why) &&
           why.find("permission refusée") != std::string::npos && access(path.c_str(), F_OK) != 0;
  }));
  chmod(dir.path().c_str(), 0755);
}
