// "Société": the company window filled from the register, its checks, what
// a save writes and what stops it, the question before typed input is
// lost; the company files of "Sauver donnée" and "Charger donnée"; the
// tenant form naming the account of its bank code.
#include "windows/company_window.h"
#include "customer/customer_add_customer.h"
#include "invoices/company_file.h"
#include "shell/billing_management.h"
#include "support/failing_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

class Probe : public CompanyWindow {
 public:
  using CustomerCustomer::store_failure_dialog;
  Gtk::Entry& entry(const std::string& key) {
    for (std::size_t i = 0; i < kFields; ++i)
      if (CompanyRecord::fields[i].key == key) return entries[i];
    throw std::runtime_error("no field " + key);
  }
};

std::string dialog_text(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

class CompanyWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    window.set_register(shared);
  }

  CompanyFields stored() {
    CompanyFields fields;
    bool exists = false;
    EXPECT_TRUE(shared.read_company(fields, exists).done());
    return fields;
  }

  TempDir dir;
  std::string path = dir.file("registre.db");
  FailingRegister shared{path};
  Probe window;
  GlibCapture capture;
};

const char* const kIban = "FR76 3000 6000 0112 3456 7890 189";

}  // namespace

TEST_F(CompanyWindowTest, ARegisterWithoutACompanyOpensANewOneAndKeepsWhatIsSaved) {
  window.show_company();
  EXPECT_EQ(window.get_title(), "Société");
  EXPECT_TRUE(window.label_state.get_visible());
  EXPECT_EQ(window.label_state.get_text(), "Aucune société n'est encore enregistrée dans ce registre.");
  EXPECT_EQ(window.entry("rent_vat_rate").get_text(), "20");
  EXPECT_EQ(window.entry("payment_term_days").get_text(), "0");
  EXPECT_EQ(window.entry("company_name").get_text(), "");
  EXPECT_FALSE(window.has_changes());
  EXPECT_TRUE(query(path, "SELECT name FROM sqlite_master WHERE name='Company'").empty());

  window.entry("company_name").set_text("SCI Les Tilleuls");
  window.entry("city").set_text("Besançon");
  window.entry("account1_iban").set_text(kIban);
  window.button_save.clicked();
  EXPECT_FALSE(window.get_visible());
  // Only what was typed, and the rate and term the form offered: the
  // fields left empty stay absent.
  EXPECT_EQ(stored(), (CompanyFields{{"company_name", "SCI Les Tilleuls"},
                                     {"city", "Besançon"},
                                     {"account1_iban", kIban},
                                     {"rent_vat_rate", "20"},
                                     {"payment_term_days", "0"}}));
  window.show_company();
  EXPECT_FALSE(window.label_state.get_visible());
  EXPECT_EQ(window.entry("city").get_text(), "Besançon");
  EXPECT_EQ(window.entry("account1_iban").get_text(), kIban);  // as typed
}

TEST_F(CompanyWindowTest, AFieldThatIsNotValidIsRefusedByNameAndTheFormKept) {
  const struct {
    const char* key;
    const char* value;
    const char* named;
  } cases[] = {
      {"account1_iban", "FR76 3000 6000 0112 3456 7890 188", "« IBAN » du compte 1"},
      {"account2_iban", "DE00 1234", "« IBAN » du compte 2"},
      {"account1_bic", "BNP", "« BIC » du compte 1"},
      {"siret", "12345678901234", "« SIRET »"},
      {"vat_number", "FR00123456789", "« N° TVA intracommunautaire »"},
      {"rent_vat_rate", "120", "« Taux de TVA des loyers (%) »"},
      {"rent_vat_rate", "5,555", "« Taux de TVA des loyers (%) »"},
      {"rents_subject_to_vat", "peut-être", "« Loyers soumis à la TVA (oui/non) »"},
      {"share_capital", "mille euros", "« Capital social »"},
      {"share_capital", "1e3", "« Capital social »"},
      {"payment_term_days", "trente", "« Délai de paiement (jours) »"},
      {"payment_term_days", "-5", "« Délai de paiement (jours) »"},
      {"payment_term_days", "400", "« Délai de paiement (jours) »"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    window.show_company();
    window.entry("company_name").set_text("SCI");
    window.entry(c.key).set_text(c.value);
    window.button_save.clicked();
    EXPECT_TRUE(window.get_visible());
    EXPECT_TRUE(window.store_failure_dialog.get_visible());
    EXPECT_NE(dialog_text(window.store_failure_dialog).find(c.named), std::string::npos)
        << dialog_text(window.store_failure_dialog);
    EXPECT_EQ(window.entry(c.key).get_text(), c.value);
    EXPECT_EQ(window.get_focus(), &window.entry(c.key));
    EXPECT_TRUE(stored().empty());
    window.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
    window.hide();
  }
}

// The landlord's mentions: the registry's city, the capital, the payment
// term and the choice of VAT on debits, a box ticked, kept as the register
// holds it.
TEST_F(CompanyWindowTest, TheLandlordsMentionsAreSavedAndShownAgain) {
  window.show_company();
  EXPECT_FALSE(window.check_vat_on_debits.get_active());
  EXPECT_TRUE(window.check_vat_on_debits.get_visible());
  EXPECT_FALSE(window.entry("vat_on_debits").get_visible());
  EXPECT_EQ(window.check_vat_on_debits.get_label(), "Option pour le paiement de la taxe d'après les débits");
  window.entry("company_name").set_text("SCI");
  window.entry("rcs_city").set_text("Besançon");
  window.entry("share_capital").set_text("1 000 €");
  window.entry("payment_term_days").set_text("30");
  window.check_vat_on_debits.set_active(true);
  EXPECT_TRUE(window.has_changes());
  window.button_save.clicked();
  EXPECT_FALSE(window.get_visible());
  EXPECT_EQ(stored(), (CompanyFields{{"company_name", "SCI"},
                                     {"rcs_city", "Besançon"},
                                     {"share_capital", "1 000 €"},
                                     {"payment_term_days", "30"},
                                     {"vat_on_debits", "oui"},
                                     {"rent_vat_rate", "20"}}));
  window.show_company();
  EXPECT_TRUE(window.check_vat_on_debits.get_active());
  EXPECT_FALSE(window.has_changes());
  window.check_vat_on_debits.set_active(false);
  EXPECT_TRUE(window.has_changes());
  window.button_save.clicked();
  EXPECT_EQ(stored().at("vat_on_debits"), "");
}

TEST_F(CompanyWindowTest, ASaveWritesWhatChangedAndRefusesAFieldChangedElsewhere) {
  ASSERT_TRUE(shared.write_company({}, {{"company_name", "SCI"}, {"city", "Dole"}}).done());
  window.show_company();
  window.entry("city").set_text("Lons");
  // Another desk renames the company meanwhile: the city still goes in.
  ASSERT_TRUE(exec_sql(path, "UPDATE Company SET Value='SCI Nouvelle' WHERE Field='company_name'"));
  window.button_save.clicked();
  EXPECT_EQ(stored(), (CompanyFields{{"company_name", "SCI Nouvelle"}, {"city", "Lons"}}));

  window.show_company();
  window.entry("city").set_text("Pontarlier");
  ASSERT_TRUE(exec_sql(path, "UPDATE Company SET Value='Salins' WHERE Field='city'"));
  window.button_save.clicked();
  EXPECT_TRUE(window.get_visible());
  EXPECT_NE(dialog_text(window.store_failure_dialog).find("modifiée ailleurs"), std::string::npos);
  EXPECT_EQ(stored().at("city"), "Salins");
  EXPECT_EQ(window.entry("city").get_text(), "Pontarlier");
}

// A change made elsewhere refills a form left as it was, and never one
// being typed, whichever way it is told: another window's save here, or
// another program's commit seen on the file.
TEST_F(CompanyWindowTest, AChangeFromElsewhereNeverOverwritesWhatIsBeingTyped) {
  ASSERT_TRUE(shared.write_company({}, {{"company_name", "SCI"}, {"city", "Dole"}}).done());
  shared.watch();
  struct Case {
    const char* how;
    std::function<void(const std::string&)> rename;
  };
  const std::vector<Case> cases = {
      {"another window",
       [&](const std::string& name) {
         Probe other;
         other.set_register(shared);
         other.show_company();
         other.entry("company_name").set_text(name);
         other.button_save.clicked();
         other.hide();
       }},
      {"another program",
       [&](const std::string& name) {
         ASSERT_TRUE(exec_sql(path, "UPDATE Company SET Value='" + name + "' WHERE Field='company_name'"));
         shared.look_for_changes();
       }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.how);
    window.show_company();
    one.rename(std::string("SCI ") + one.how);
    EXPECT_EQ(window.entry("company_name").get_text(), std::string("SCI ") + one.how);
    window.entry("city").set_text("Lons");
    one.rename("SCI Autre");
    EXPECT_EQ(window.entry("city").get_text(), "Lons");
    EXPECT_EQ(window.entry("company_name").get_text(), std::string("SCI ") + one.how);
  }
}

// Each way a write can fail: the dialog says why, "Réessayer" only where
// trying again can help, the form kept, nothing written, and the next
// success saves.
TEST_F(CompanyWindowTest, AFailedSaveIsToldAndTheFormKept) {
  const struct {
    RegisterOutcome outcome;
    const char* reason;
    bool retry;
  } cases[] = {
      {RegisterOutcome::unavailable, "le registre est verrouillé par un autre programme", true},
      {RegisterOutcome::refused, "le registre ne peut pas être modifié : lecture seule", false},
      {RegisterOutcome::failed, "le disque est plein", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    window.show_company();
    window.entry("phone").set_text(std::string("03 ") + c.reason);
    shared.fail_next(c.outcome, c.reason);
    window.button_save.clicked();
    EXPECT_TRUE(window.get_visible());
    ASSERT_TRUE(window.store_failure_dialog.get_visible());
    EXPECT_NE(dialog_text(window.store_failure_dialog).find(c.reason), std::string::npos);
    std::vector<std::string> buttons;
    for (Gtk::Button* button : find_all<Gtk::Button>(window.store_failure_dialog))
      if (button->get_visible()) buttons.push_back(button->get_label());
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "_Réessayer"), c.retry ? 1 : 0);
    const CompanyFields now = stored();
    EXPECT_TRUE(!now.count("phone") || now.at("phone") != std::string("03 ") + c.reason);
    window.store_failure_dialog.response(c.retry ? ProblemDialog::kRetry : Gtk::RESPONSE_CLOSE);
    if (!c.retry) window.button_save.clicked();
    EXPECT_EQ(stored().at("phone"), std::string("03 ") + c.reason);
    EXPECT_FALSE(window.get_visible());
  }
  // A real lock, held past the wait, then released.
  window.show_company();
  window.entry("phone").set_text("04");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  lock_wait::begin_action();
  window.button_save.clicked();
  EXPECT_TRUE(window.store_failure_dialog.get_visible());
  ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  window.store_failure_dialog.response(ProblemDialog::kRetry);
  EXPECT_EQ(stored().at("phone"), "04");
}

TEST_F(CompanyWindowTest, LeavingAFormWithChangesAsksAndDoesWhatTheAnswerSays) {
  const struct {
    const char* way;
    int answer;
    bool kept_open, saved;
  } cases[] = {
      {"Annuler", Gtk::RESPONSE_CANCEL, true, false},
      {"Ne pas enregistrer", Gtk::RESPONSE_REJECT, false, false},
      {"Enregistrer", Gtk::RESPONSE_ACCEPT, false, true},
  };
  for (const auto& c : cases) {
    for (int leave = 0; leave < 3; ++leave) {
      SCOPED_TRACE(std::string(c.way) + " after " +
                   (leave == 0 ? "the close button" : leave == 1 ? "Escape" : "« Annuler »"));
      {
        GlibCapture quiet;
        ASSERT_TRUE(shared.write_company(stored(), {{"city", "Dole"}}).done());
      }
      window.show_company();
      drain_events();
      window.entry("city").set_text("Arbois");
      if (leave == 0)
        close_like_window_manager(window);
      else if (leave == 1)
        press_key(window, GDK_KEY_Escape);
      else
        window.button_cancel.clicked();
      drain_events();
      Gtk::MessageDialog* question = window.unsaved_question_shown();
      ASSERT_NE(question, nullptr);
      EXPECT_NE(dialog_text(*question).find("Enregistrer les modifications de la société ?"),
                std::string::npos);
      EXPECT_TRUE(window.get_visible());  // nothing is lost before the answer
      question->response(c.answer);
      drain_events();
      EXPECT_EQ(window.get_visible(), c.kept_open);
      EXPECT_EQ(stored().at("city"), c.saved ? "Arbois" : "Dole");
      window.hide();
    }
  }
  // Without changes, no question: it just closes.
  window.show_company();
  drain_events();
  press_key(window, GDK_KEY_Escape);
  EXPECT_FALSE(window.get_visible());
}

namespace {

class CompanyFilesTest : public testing::Test {
 protected:
  CompanyFilesTest() : cwd(dir.path()) {}

  // Chooses `file` in the next file chooser titled `title` and accepts.
  static void choose(const std::string& title, const std::string& folder, const std::string& name,
                     bool save) {
    auto step = std::make_shared<int>(0);
    answer_when_shown([=](Gtk::Window& window) {
      auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&window);
      if (!chooser || chooser->get_title() != title) return false;
      const std::string path = folder + "/" + name;
      if ((*step)++ == 0) {
        chooser->set_current_folder(folder);
        if (save)
          chooser->set_current_name(name);
        else
          chooser->set_filename(path);
        return false;
      }
      if (!save && chooser->get_filename() != path) return false;
      chooser->response(Gtk::RESPONSE_ACCEPT);
      return true;
    });
  }

  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(CompanyFilesTest, SavedToAFileAndLoadedIntoAnotherRegisterForReview) {
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  probe.item("Sauver donnée").activate();  // no company yet: said so
  ASSERT_TRUE(probe.problem().get_visible());
  EXPECT_NE(dialog_text(probe.problem()).find("Aucune société"), std::string::npos);
  probe.problem().response(Gtk::RESPONSE_CLOSE);

  const CompanyFields company = {{"company_name", "SCI Œillets & Fils"},
                                 {"address", "2 place de l'Église"},
                                 {"address_complement", ""},
                                 {"account1_iban", kIban}};
  ASSERT_TRUE(probe.tenant_register().write_company({}, company).done());
  choose("Sauver la société", dir.path(), "ma société", true);
  probe.item("Sauver donnée").activate();
  const std::string file = dir.file("ma société.velmora-societe");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  CompanyRecord read_back;
  std::vector<std::string> unknown;
  std::string error;
  ASSERT_TRUE(company_file::load(file, read_back, unknown, error)) << error;
  EXPECT_EQ(read_back.to_fields(), company);

  // Another register: the file fills the form, nothing is stored before
  // "Enregistrer", and a key the program does not know is said ignored.
  std::string text = read_file(file);
  text += "Couleur=bleu\n";
  write_file(file, text);
  std::filesystem::rename("default_customer.db", "ancien.db");
  {
    SqliteRegister fresh{std::string("default_customer.db")};
    ASSERT_EQ(fresh.create(), 0);
  }
  probe.show_refreshed_grid();
  choose("Charger une société", dir.path(), "ma société.velmora-societe", false);
  probe.item("Charger donnée").activate();
  CompanyFields now;
  bool exists = true;
  ASSERT_TRUE(probe.tenant_register().read_company(now, exists).done());
  EXPECT_FALSE(exists);
  ASSERT_TRUE(probe.problem().get_visible());
  EXPECT_NE(dialog_text(probe.problem()).find("Couleur"), std::string::npos)
      << dialog_text(probe.problem());
  probe.problem().response(Gtk::RESPONSE_CLOSE);
  CompanyWindow& form = probe.company();
  EXPECT_TRUE(form.get_visible());
  EXPECT_EQ(form.read_form().company_name, "SCI Œillets & Fils");
  EXPECT_TRUE(form.has_changes());  // leaving it now would ask
  form.button_save.clicked();
  ASSERT_TRUE(probe.tenant_register().read_company(now, exists).done());
  EXPECT_EQ(now, company);

  // What is not a company file is refused, and changes nothing.
  mkfifo("tuyau.velmora-societe", 0600);
  write_file("gros.velmora-societe", std::string(65 * 1024, '#'));
  write_file("autre.velmora-societe", "pas une société\n");
  for (const char* refused : {"tuyau.velmora-societe", "gros.velmora-societe",
                              "autre.velmora-societe"}) {
    SCOPED_TRACE(refused);
    choose("Charger une société", dir.path(), refused, false);
    probe.item("Charger donnée").activate();
    ASSERT_TRUE(probe.problem().get_visible());
    EXPECT_NE(dialog_text(probe.problem()).find("La société n'a pas été chargée."),
              std::string::npos);
    probe.problem().response(Gtk::RESPONSE_CLOSE);
    EXPECT_FALSE(form.get_visible());
  }
}

TEST_F(CompanyWindowTest, TheTenantFormNamesTheAccountOfItsBankCode) {
  CustomerAddCustomer add;
  add.set_register(shared);
  add.clear_entry();
  add.show_add_customer();
  EXPECT_EQ(add.label_iban_account.get_text(), "compte non défini");
  ASSERT_TRUE(shared.write_company({}, {{"account1_bank", "Banque Populaire"},
                                        {"account1_iban", kIban}})
                  .done());
  drain_events();
  EXPECT_EQ(add.label_iban_account.get_text(), "Banque Populaire — •••• •••• •••• •••• •••• •••0 189");
  add.combo_iban_code.set_active(1);
  EXPECT_EQ(add.label_iban_account.get_text(), "compte non défini");
  EXPECT_EQ(add.combo_iban_code.get_active_text(), "Code IBAN 2");  // the items stay as they are
}

TEST_F(CompanyFilesTest, QuittingWithTheCompanyBeingTypedAsksFirst) {
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  probe.item("Modification donnée").activate();
  CompanyWindow& form = probe.company();
  form.entries[0].set_text("SCI en cours");
  probe.quit();
  drain_events();
  ASSERT_NE(form.unsaved_question_shown(), nullptr);
  EXPECT_TRUE(window->get_visible());
  form.unsaved_question_shown()->response(UnsavedQuestion::kCancel);
  EXPECT_TRUE(window->get_visible());  // "Annuler": the run goes on
  EXPECT_EQ(form.entries[0].get_text(), "SCI en cours");
  probe.quit();
  form.unsaved_question_shown()->response(UnsavedQuestion::kSave);
  EXPECT_FALSE(window->get_visible());
  CompanyFields now;
  bool exists = false;
  ASSERT_TRUE(probe.tenant_register().read_company(now, exists).done());
  EXPECT_EQ(now.at("company_name"), "SCI en cours");
}
