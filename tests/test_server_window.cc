// The main window on a register kept by a server: tenant.conf's line, what
// the window says it shows, a line it refuses, a server lost and found
// again under an open window, and a tenant deleted by another desk while
// it is chosen for deletion (on a file too).
#include "register/schema_steps.h"
#include "register/postgres_register.h"
#include "register/sqlite_register.h"
#include "register/schema_steps.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

std::string dialog_text(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

bool run_until(const std::function<bool()>& done, double seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (g_get_monotonic_time() < end) {
    drain_events();
    if (done()) return true;
    g_usleep(10000);
  }
  return done();
}

class ServerWindowTest : public testing::Test {
 protected:
  ServerWindowTest() : cwd(dir.path()) {}
  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(ServerWindowTest, TheServersLineWinsAndTheWindowSaysWhichRegisterItShows) {
  PgDatabase database;
  {
    PostgresRegister other(database.uri());
    CustomerDataCustomer tenant;
    tenant.CompanyName = "Sur le serveur";
    tenant.RentPeriodicity = "Mensuelle";
    tenant.RentReview = "Mai";
    ASSERT_TRUE(other.add_tenant(tenant).done());
  }
  write_file("tenant.conf", "FILE_TENANT default_customer.db\nSERVER_TENANT " + database.uri() + "\n");
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  EXPECT_NE(capture.out.find("Serveur du registre : " + database.uri() + "\n"), std::string::npos)
      << capture.out;
  EXPECT_EQ(probe.register_label().get_text().rfind("Registre : serveur PostgreSQL ", 0), 0u);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 1");
  EXPECT_FALSE(std::filesystem::exists("default_customer.db"));  // the file's line is not used
  EXPECT_FALSE(probe.problem().get_visible());
}

TEST_F(ServerWindowTest, AnOlderRegisterIsMigratedOnlyOnceTheUserAgrees) {
  PgDatabase database;
  { PostgresRegister made(database.uri()); }
  ASSERT_TRUE(pg_exec(database.uri(), "DROP TABLE velmora_schema"));
  write_file("tenant.conf", "SERVER_TENANT " + database.uri() + "\n");
  auto press = [](Gtk::Window& dialog, const std::string& label) {
    for (Gtk::Button* button : find_all<Gtk::Button>(dialog))
      if (button->get_visible() && button->get_label() == label) return button->clicked(), true;
    return false;
  };
  for (const char* answer : {"_Plus tard", "_Mettre à jour"}) {
    SCOPED_TRACE(answer);
    GlibCapture capture;
    BillingManagement window;
    BillingManagementProbe probe(window);
    ASSERT_TRUE(probe.server_upgrade() && probe.server_upgrade()->get_visible());
    const std::string told = dialog_text(*probe.server_upgrade());
    EXPECT_NE(told.find("Mettre à jour le registre du serveur ?"), std::string::npos) << told;
    EXPECT_NE(told.find("velmora-copie '" + database.uri() + "' copie-avant-v" +
                        std::to_string(schema_steps::kVersion) + ".db"),
              std::string::npos)
        << told;
    EXPECT_FALSE(probe.problem().get_visible());
    ASSERT_TRUE(press(*probe.server_upgrade(), answer));
    EXPECT_FALSE(probe.server_upgrade()->get_visible());
    EXPECT_FALSE(probe.problem().get_visible());
  }
  EXPECT_EQ(pg_query(database.uri(), "SELECT version FROM velmora_schema"),
            (PgRows{{std::to_string(schema_steps::kVersion)}}));
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  EXPECT_FALSE(probe.server_upgrade());
}

TEST_F(ServerWindowTest, ALineWithAPasswordIsRefusedAndTellsWhereToPutIt) {
  write_file("tenant.conf", "SERVER_TENANT postgresql://velmora:secret@localhost/registre\n");
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  EXPECT_EQ(capture.out.find("secret"), std::string::npos) << capture.out;
  EXPECT_EQ(probe.register_label().get_text().find("secret"), std::string::npos);
  ASSERT_TRUE(probe.problem().get_visible());
  const std::string told = dialog_text(probe.problem());
  EXPECT_NE(told.find("pgpass"), std::string::npos) << told;
  for (Gtk::Button* button : find_all<Gtk::Button>(probe.problem()))
    EXPECT_FALSE(button->get_visible() && button->get_label() == "_Réessayer");
  EXPECT_FALSE(std::filesystem::exists("default_customer.db"));
}

TEST_F(ServerWindowTest, AServerLostIsToldOnceTheGridKeptAndFoundAgainWithoutAClick) {
  std::unique_ptr<PgServer> server = PgServer::start_private();
  PgDatabase database(*server);
  {
    PostgresRegister other(database.uri());
    CustomerDataCustomer tenant;
    tenant.CompanyName = "Avant";
    tenant.RentPeriodicity = "Mensuelle";
    tenant.RentReview = "Mai";
    ASSERT_TRUE(other.add_tenant(tenant).done());
  }
  write_file("tenant.conf", "SERVER_TENANT " + database.uri() + "\n");
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  ASSERT_EQ(probe.status().get_text(), "Nombre de Locataire 1");

  ASSERT_TRUE(server->halt());
  ASSERT_TRUE(run_until([&] { return probe.problem().get_visible(); }, 5));
  EXPECT_NE(probe.status().get_text().find("injoignable"), std::string::npos)
      << probe.status().get_text();
  EXPECT_NE(dialog_text(probe.problem()).find("Le serveur du registre est injoignable."),
            std::string::npos);
  bool retry = false;
  for (Gtk::Button* button : find_all<Gtk::Button>(probe.problem()))
    retry |= button->get_visible() && button->get_label() == "_Réessayer";
  EXPECT_TRUE(retry);
  probe.problem().response(Gtk::RESPONSE_CLOSE);
  run_until([] { return false; }, 3);  // a try to reach it meanwhile
  EXPECT_FALSE(probe.problem().get_visible());  // said once
  EXPECT_EQ(probe.tenant_count(), 0);  // not readable, and the grid...
  EXPECT_EQ(find_all<Gtk::Button>(probe.grid()).size() > 12, true);  // ...still shows Avant

  ASSERT_TRUE(server->resume());
  {
    PostgresRegister other(database.uri());
    CustomerDataCustomer tenant;
    tenant.CompanyName = "Pendant";
    ASSERT_TRUE(other.add_tenant(tenant).done());
  }
  ASSERT_TRUE(run_until([&] { return probe.status().get_text() == "Nombre de Locataire 2"; }, 8))
      << probe.status().get_text();
}

namespace {

// The problem dialog shown over `form`, if one is.
ProblemDialog* problem_over(Gtk::Window& form) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* problem = dynamic_cast<ProblemDialog*>(window))
      if (problem->get_visible() && problem->get_transient_for() == &form) return problem;
  return nullptr;
}

}  // namespace

// A save made while the server is away is told by the form that made it,
// whichever form; once the server is back, the message that it was lost
// goes away by itself, and the form's "Réessayer" stores what was typed.
TEST_F(ServerWindowTest, ASaveDuringAnOutageIsToldByItsFormAndRéessayerSavesIt) {
  std::unique_ptr<PgServer> server = PgServer::start_private();
  PgDatabase database(*server);
  {
    PostgresRegister other(database.uri());
    CustomerDataCustomer tenant;
    tenant.CompanyName = "Avant";
    tenant.RentPeriodicity = "Mensuelle";
    tenant.RentReview = "Mai";
    ASSERT_TRUE(other.add_tenant(tenant).done());
  }
  write_file("tenant.conf", "SERVER_TENANT " + database.uri() + "\n");
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  ASSERT_EQ(probe.status().get_text(), "Nombre de Locataire 1");

  enum class Form { add, edit, company };
  for (Form form : {Form::add, Form::edit, Form::company}) {
    SCOPED_TRACE(form == Form::add ? "add" : form == Form::edit ? "edit" : "company");
    Gtk::Window* shown = nullptr;
    Gtk::Button* save = nullptr;
    std::function<bool()> holds_changes;
    if (form == Form::add) {
      probe.item("Ajouter Locataire").activate();
      probe.add().entry_company_name.set_text("Pendant la panne");
      shown = &probe.add();
      save = &probe.add().button_save;
      holds_changes = [&] { return probe.add().has_unsaved_changes(); };
    } else if (form == Form::edit) {
      static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
      probe.edit().entry_phone_number.set_text("0601");
      shown = &probe.edit();
      save = &probe.edit().button_save;
      holds_changes = [&] { return probe.edit().has_unsaved_changes(); };
    } else {
      probe.item("Modification donnée").activate();
      probe.company().entries[0].set_text("Société pendant la panne");
      shown = &probe.company();
      save = &probe.company().button_save;
      holds_changes = [&] { return probe.company().get_visible() && probe.company().has_changes(); };
    }
    drain_events();
    ASSERT_TRUE(shown->get_visible());

    ASSERT_TRUE(server->halt());
    save->clicked();
    ASSERT_TRUE(run_until([&] { return problem_over(*shown) != nullptr; }, 5));
    ProblemDialog* told = problem_over(*shown);
    bool retry = false;
    for (Gtk::Button* button : find_all<Gtk::Button>(*told))
      retry |= button->get_visible() && button->get_label() == "_Réessayer";
    EXPECT_TRUE(retry);
    EXPECT_TRUE(shown->get_visible());  // what was typed stays

    ASSERT_TRUE(server->resume());
    ASSERT_TRUE(run_until([&] { return !probe.problem().get_visible() &&
                                       probe.status().get_text().find("injoignable") ==
                                           std::string::npos; }, 8))
        << probe.status().get_text();
    ASSERT_EQ(problem_over(*shown), told);  // the form's word stays until answered
    told->response(ProblemDialog::kRetry);
    // Stored: the form holds nothing unsaved, and nothing more is said.
    ASSERT_TRUE(run_until([&] { return !holds_changes(); }, 5));
    EXPECT_EQ(problem_over(*shown), nullptr);
    EXPECT_FALSE(probe.problem().get_visible());
    if (form == Form::edit) probe.edit().hide();
  }
  PostgresRegister other(database.uri());
  std::vector<TenantRow> rows;
  ASSERT_TRUE(other.read_tenants(rows).done());
  ASSERT_EQ(rows.size(), 2u);
  std::set<std::string> phones;
  for (const TenantRow& row : rows) phones.insert(row.record.PhoneNumber.value_or(""));
  EXPECT_EQ(phones.count("0601"), 1u);
  CompanyFields fields;
  bool exists = false;
  ASSERT_TRUE(other.read_company(fields, exists).done());
  EXPECT_TRUE(exists);
  EXPECT_EQ(CompanyRecord::from_fields(fields).company_name, "Société pendant la panne");
}

// A tenant chosen in the delete window of the main window, then deleted by
// another desk or another program before the window has seen it: neither
// the Delete key nor "Supprimer" deletes anything, and no other row is
// chosen in its place, whichever the register.
TEST_F(ServerWindowTest, ATenantDeletedElsewhereIsNeverReplacedByTheNextOneInTheDeleteWindow) {
  enum class Way { delete_key, button };
  for (bool server : {false, true})
    for (Way way : {Way::delete_key, Way::button}) {
      SCOPED_TRACE(std::string(server ? "another desk on the server" : "another program on the file") +
                   (way == Way::delete_key ? ", Delete key" : ", Supprimer"));
      TempDir here;
      WorkingDirectory in(here.path());
      std::unique_ptr<PgDatabase> database;
      std::unique_ptr<TenantRegister> other;
      if (server) {
        database = std::make_unique<PgDatabase>();
        write_file("tenant.conf", "SERVER_TENANT " + database->uri() + "\n");
        other = std::make_unique<PostgresRegister>(database->uri());
      } else {
        auto file = std::make_unique<SqliteRegister>(std::string("default_customer.db"));
        ASSERT_EQ(file->create(), 0);
        write_file("tenant.conf", "FILE_TENANT default_customer.db\n");
        other = std::move(file);
      }
      for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
        CustomerDataCustomer tenant;
        tenant.CompanyName = name;
        ASSERT_TRUE(other->add_tenant(tenant).done());
      }
      const auto names = [&] {
        std::vector<TenantRow> rows;
        EXPECT_TRUE(other->read_tenants(rows).done());
        std::vector<std::string> listed;
        for (const TenantRow& row : rows) listed.push_back(row.record.CompanyName.value_or(""));
        return listed;
      };
      GlibCapture capture;
      BillingManagement window;
      BillingManagementProbe probe(window);
      window.show_all();
      probe.item("Suppression Locataire").activate();
      drain_events();
      CustomerDeleteCustomer& remove = probe.remove();
      auto* list = find_first<Gtk::TreeView>(remove);
      ASSERT_NE(list, nullptr);
      press_key(remove, GDK_KEY_Down);
      press_key(remove, GDK_KEY_Down);
      ASSERT_EQ(list_texts(*list).at(1), "Bravo");
      ASSERT_TRUE(list->get_selection()->is_selected(Gtk::TreePath("1")));

      std::vector<TenantRow> rows;
      ASSERT_TRUE(other->read_tenants(rows).done());
      ASSERT_TRUE(other->delete_tenant(rows[1].identity, rows[1].record.CompanyName).done());
      // At once, before the window is told.
      if (way == Way::delete_key)
        press_key(remove, GDK_KEY_Delete);
      else
        button_labelled(remove, "Supprimer")->clicked();
      // Whatever is asked is answered as a user who trusts the list would.
      for (int round = 0; round < 2; ++round) {
        if (Gtk::MessageDialog* question = remove.question_shown())
          question->response(CustomerDeleteCustomer::kConfirmDelete);
        for (Gtk::Window* shown : Gtk::Window::list_toplevels())
          if (auto* problem = dynamic_cast<ProblemDialog*>(shown); problem && problem->get_visible())
            problem->response(Gtk::RESPONSE_CLOSE);
        run_until([&] { return list_texts(*list).size() == 2; }, 3);
      }
      EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Charlie"}));
      EXPECT_EQ(list_texts(*list), (std::vector<std::string>{"Alpha", "Charlie"}));
      EXPECT_EQ(list->get_selection()->count_selected_rows(), 0);
      press_key(remove, GDK_KEY_Delete);  // nothing chosen: nothing asked
      EXPECT_EQ(remove.question_shown(), nullptr);
      EXPECT_EQ(capture.out.find("Suppresionn"), std::string::npos) << capture.out;
    }
}
