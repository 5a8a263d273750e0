// "Exporter pour le comptable…" as the landlord meets it: the accounts
// changed in "Société", the year's file written through the window and
// read back, and each way it is refused told with its reason, no file left.
#include "accounting/accountant_export.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/window_probe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

const char* const kHeader =
    "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum\tCompAuxLib\t"
    "PieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet\tValidDate\tMontantdevise\t"
    "Idevise";
// SIRET 732 829 320 00074, the year 2026 closed on its last day.
const char* const kFileName = "732829320FEC20261231.txt";

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// "4860,00" in cents.
long cents_of(const std::string& amount) {
  const auto comma = amount.find(',');
  if (amount.empty() || comma == std::string::npos) return amount.empty() ? 0 : -1;
  return std::stol(amount.substr(0, comma)) * 100 + std::stol(amount.substr(comma + 1));
}

// A register that another program holds while the journal is read.
class HeldRegister : public SqliteRegister {
 public:
  using SqliteRegister::SqliteRegister;
  RegisterResult read_whole_journal(std::vector<JournalEntry>&) override {
    return RegisterResult::with(RegisterOutcome::unavailable, "le registre est verrouillé par un autre programme");
  }
  RegisterResult read_account_journal(std::vector<JournalEntry>& entries) override {
    return read_whole_journal(entries);
  }
};

class AccountantExportTest : public testing::Test {
 protected:
  AccountantExportTest() : cwd(dir.path()) {}

  void SetUp() override {
    GlibCapture quiet;
    window = std::make_unique<BillingManagement>();
    probe = std::make_unique<BillingManagementProbe>(*window);
    TenantRegister& shared = probe->tenant_register();
    ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
    for (const auto& [name, code] : {std::pair{"Alpha Café", "ALPHA"}, std::pair{"Bêta Fleurs", "BETA"}}) {
      CustomerDataCustomer tenant = sample_tenant(name);
      tenant.AccountingCoding = code;
      ASSERT_TRUE(shared.add_tenant(tenant).done());
    }
    // Two quarters of 2026 for each, and one invoice of 2027 that the
    // file of 2026 leaves out.
    ASSERT_TRUE(issue_month_invoices(shared, 4, 2026, CalendarDate{2026, 3, 25}).done());
    ASSERT_TRUE(issue_month_invoices(shared, 7, 2026, CalendarDate{2026, 6, 25}).done());
    ASSERT_TRUE(issue_month_invoices(shared, 1, 2027, CalendarDate{2027, 1, 3}).done());
    probe->accountant_export().today = [] { return CalendarDate{2027, 3, 15}; };
    std::filesystem::create_directory(folder);
  }

  AccountantExportWindow& open_export() {
    probe->item("Exporter pour le comptable…").activate();
    AccountantExportWindow& shown = probe->accountant_export();
    shown.entry_folder.set_text(folder);
    return shown;
  }

  TempDir dir;
  WorkingDirectory cwd;
  std::string folder = dir.file("comptable");
  GlibCapture capture;
  std::unique_ptr<BillingManagement> window;
  std::unique_ptr<BillingManagementProbe> probe;
};

}  // namespace

TEST_F(AccountantExportTest, TheYearsFileReadsBackBalancedWithTheAccountsOfSociete) {
  probe->item("Modification donnée").activate();
  CompanyWindow& company = probe->company();
  const std::map<std::string, std::string> changed = {
      {"fec_customer_prefix", "4110"}, {"fec_rent_account", "706100"}, {"fec_sales_journal", "VTE"}};
  for (std::size_t i = 0; i < CompanyWindow::kFields; ++i)
    if (auto found = changed.find(CompanyRecord::fields[i].key); found != changed.end())
      company.entries[i].set_text(found->second);
  company.button_save.clicked();
  ASSERT_FALSE(company.get_visible()) << capture.out;

  AccountantExportWindow& shown = open_export();
  EXPECT_EQ(shown.get_title(), "Exporter pour le comptable");
  EXPECT_EQ(shown.spin_year.get_value_as_int(), 2026);  // the last closed year
  EXPECT_EQ(shown.label_file.get_text(), std::string("Fichier : ") + kFileName);
  ASSERT_TRUE(button_labelled(shown, "Exporter"));
  button_labelled(shown, "Exporter")->clicked();
  ASSERT_TRUE(wait_until([&] { return !shown.exporting(); }, 60000));
  EXPECT_FALSE(question_showing("Le fichier pour le comptable n'a pas été écrit."));

  const std::string raw = read_file(folder + "/" + kFileName);
  gchar* converted = g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8", "ISO-8859-15",
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(converted);
  const std::string text = converted;
  g_free(converted);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kHeader);
  // Two tenants, two quarters: 3 750,00 of rent, 300,00 of provisions and
  // 810,00 of VAT each, 4 860,00 with tax.
  std::map<std::string, long> debit, credit;
  std::map<std::string, std::pair<long, long>> by_entry;
  std::set<std::string> journals, dates;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> f = fields_of(lines[i]);
    ASSERT_EQ(f.size(), 18u);
    journals.insert(f[0]);
    dates.insert(f[3].substr(0, 4));
    const long d = cents_of(f[11]), c = cents_of(f[12]);
    ASSERT_GE(d, 0);
    ASSERT_GE(c, 0);
    debit[f[4]] += d;
    credit[f[4]] += c;
    by_entry[f[0] + " " + f[2]].first += d;
    by_entry[f[0] + " " + f[2]].second += c;
  }
  EXPECT_EQ(journals, (std::set<std::string>{"VTE"}));
  EXPECT_EQ(dates, (std::set<std::string>{"2026"}));
  EXPECT_EQ(by_entry.size(), 4u);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(by_entry.count("VTE " + std::to_string(n)), 1u) << n;
  for (const auto& [entry, sides] : by_entry) EXPECT_EQ(sides.first, sides.second) << entry;
  EXPECT_EQ(debit, (std::map<std::string, long>{
                       {"4110ALPHA", 972000}, {"4110BETA", 972000}, {"706100", 0}, {"708000", 0}, {"445710", 0}}));
  EXPECT_EQ(credit, (std::map<std::string, long>{
                        {"4110ALPHA", 0}, {"4110BETA", 0}, {"706100", 1500000}, {"708000", 120000}, {"445710", 324000}}));
  EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), kFileName);
}

TEST_F(AccountantExportTest, EachRefusalIsToldWithItsReasonAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::function<void(AccountantExportWindow&)> arrange;
    std::string reason;  // part of what the dialog says
  };
  const std::string register_path = std::filesystem::canonical("default_customer.db");
  const std::vector<Case> cases = {
      {"a folder that is not there",
       [&](AccountantExportWindow& w) { w.entry_folder.set_text(dir.file("nulle-part")); }, "introuvable"},
      {"the register under the file's name",
       [&](AccountantExportWindow&) {
         std::filesystem::create_symlink(register_path, folder + "/" + kFileName);
       },
       "registre"},
      {"two bank journals under one code",
       [&](AccountantExportWindow&) {
         CompanyFields fields;
         bool exists = false;
         ASSERT_TRUE(probe->tenant_register().read_company(fields, exists).done());
         CompanyFields edited = fields;
         edited["fec_bank2_journal"] = "BQ1";
         ASSERT_TRUE(probe->tenant_register().write_company(fields, edited).done());
       },
       "ont le même code « BQ1 »"},
      {"the register held by another program",
       [&](AccountantExportWindow&) {
         probe->use_register(std::make_unique<HeldRegister>(Text("default_customer.db")));
       },
       "le registre est verrouillé par un autre programme"},
      {"a journal's code the form refuses",
       [&](AccountantExportWindow&) {
         CompanyFields fields;
         bool exists = false;
         ASSERT_TRUE(probe->tenant_register().read_company(fields, exists).done());
         CompanyFields edited = fields;
         edited["fec_bank1_journal"] = "BQ 1";
         ASSERT_TRUE(probe->tenant_register().write_company(fields, edited).done());
       },
       "« Journal du compte 1 » : de 1 à 10 lettres ou chiffres"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    AccountantExportWindow& shown = open_export();
    one.arrange(shown);
    const std::string before = read_file(register_path);
    shown.export_now();
    ASSERT_TRUE(wait_until([&] { return !shown.exporting(); }, 60000));
    Gtk::MessageDialog* told = question_showing("Le fichier pour le comptable n'a pas été écrit.");
    ASSERT_TRUE(told);
    std::string said;
    for (const std::string& line : label_texts(*told)) said += line + "\n";
    EXPECT_NE(said.find(one.reason), std::string::npos) << said;
    // Only what another program holds can be tried again.
    EXPECT_EQ(button_labelled(*told, "Réessayer") && button_labelled(*told, "Réessayer")->get_visible(),
              std::string(one.what) == "the register held by another program");
    ASSERT_TRUE(answer_question_shown("Le fichier pour le comptable n'a pas été écrit.", "Fermer"));
    EXPECT_TRUE(read_file(register_path) == before);
    std::filesystem::remove(folder + "/" + kFileName);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

TEST_F(AccountantExportTest, AReadOnlyFolderIsRefusedWithItsReasonAndKeepsNoFile) {
  // The register as its own user reads it; the folder is not that user's.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.file("lecture.db");
  std::filesystem::copy_file("default_customer.db", path);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_TRUE(run_unprivileged([&] {
    SqliteRegister own{Text(path)};
    const AccountantExport made = export_for_accountant(own, 2026, folder);
    std::error_code failed;
    return !made.written && made.message.find("permission refusée") != std::string::npos &&
           std::filesystem::is_empty(folder, failed) && !failed;
  }));
  chmod(folder.c_str(), 0755);
}
