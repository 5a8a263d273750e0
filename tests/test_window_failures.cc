// Every window that writes, against every way its write can end badly: the
// dialog says what failed and why, offers "Réessayer" only where trying
// again can help, keeps what the user did; a second, different failure is
// told as itself; the next success clears it all and the write lands.
#include "invoices/company_record.h"
#include "shell/billing_management.h"
#include "support/failing_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/month_invoices_probe.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

struct Failure {
  const char* name;
  RegisterOutcome outcome;
  const char* reason;  // what the dialog must say
};

const Failure kFailures[] = {
    {"locked", RegisterOutcome::unavailable, "le registre est verrouillé par un autre programme"},
    {"read-only", RegisterOutcome::refused,
     "le registre ne peut pas être modifié : le fichier ou son dossier est en lecture seule"},
    {"moved away", RegisterOutcome::failed,
     "le fichier du registre est introuvable : il a peut-être été déplacé ou supprimé"},
    {"not a register", RegisterOutcome::failed, "le fichier n'est pas une base de données SQLite"},
    {"disk full", RegisterOutcome::failed, "le disque est plein"},
    {"changed elsewhere", RegisterOutcome::conflict, "ailleurs"},
};

// The problem dialog on screen, whichever window showed it.
ProblemDialog* shown_problem() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<ProblemDialog*>(window); dialog && dialog->get_visible())
      return dialog;
  return nullptr;
}

std::string texts_of(Gtk::Window& window) {
  std::string text;
  for (const std::string& line : label_texts(window)) text += line + "\n";
  return text;
}

bool offers_retry(ProblemDialog& dialog) {
  for (Gtk::Button* button : find_all<Gtk::Button>(dialog))
    if (button->get_visible() && button->get_label() == "_Réessayer") return true;
  return false;
}

class WindowFailuresTest : public testing::Test {
 public:
  WindowFailuresTest() : cwd(dir.path()) {}

  void start() {
    GlibCapture quiet;
    {
      SqliteRegister seed{std::string("default_customer.db")};
      ASSERT_EQ(seed.create(), 0);
      ASSERT_TRUE(seed.write_company({}, sample_company().to_fields()).done());
      for (const char* name : {"Alpha Café", "Beta Librairie"}) {
        CustomerDataCustomer tenant = sample_tenant(name);
        tenant.AccountingCoding = std::string("411") + name[0];
        tenant.RentReview = "Avril";
        ASSERT_TRUE(seed.add_tenant(tenant).done());
      }
    }
    window = std::make_unique<BillingManagement>();
    probe = std::make_unique<BillingManagementProbe>(*window);
    auto failing = std::make_unique<FailingRegister>(std::string("default_customer.db"));
    shared = failing.get();
    probe->use_register(std::move(failing));
    window->show_all();
    drain_events();
  }

  TenantRow row_named(const std::string& name) {
    std::vector<TenantRow> rows;
    EXPECT_TRUE(shared->read_tenants(rows).done());
    for (const TenantRow& row : rows)
      if (row.record.CompanyName == name) return row;
    ADD_FAILURE() << "no tenant " << name;
    return {};
  }

  TempDir dir;
  WorkingDirectory cwd;
  std::unique_ptr<BillingManagement> window;
  std::unique_ptr<BillingManagementProbe> probe;
  FailingRegister* shared = nullptr;
};

// One window's write: how to open it, how to make it write, whether the
// write landed.
struct Writer {
  const char* name;
  bool conflicts;  // a write that can find its row changed elsewhere
  std::function<void(WindowFailuresTest&)> open;
  std::function<void(WindowFailuresTest&)> write;
  std::function<bool(WindowFailuresTest&)> landed;
};

}  // namespace

TEST_F(WindowFailuresTest, EveryFailureOfEveryWindowIsToldAsItselfAndTheNextSuccessClearsIt) {
  const Writer writers[] = {
      {"add", false,
       [](WindowFailuresTest& t) {
         t.probe->item("Ajouter Locataire").activate();
         t.probe->add().entry_company_name.set_text("Gamma Presse");
       },
       [](WindowFailuresTest& t) { t.probe->add().button_save.clicked(); },
       [](WindowFailuresTest& t) {
         return query("default_customer.db",
                      "SELECT count(*) FROM Customer WHERE CompanyName='Gamma Presse'") ==
                    Rows{{"1"}} &&
                !t.probe->add().get_visible();
       }},
      {"edit", true,
       [](WindowFailuresTest& t) {
         const TenantRow alpha = t.row_named("Alpha Café");
         t.probe->edit().show_edit_customer(alpha.record, alpha.identity);
         t.probe->edit().entry_phone_number.set_text("09 87");
       },
       [](WindowFailuresTest& t) { t.probe->edit().button_save.clicked(); },
       [](WindowFailuresTest&) {
         return query("default_customer.db",
                      "SELECT PhoneNumber FROM Customer WHERE CompanyName='Alpha Café'") ==
                Rows{{"09 87"}};
       }},
      {"delete", true,
       [](WindowFailuresTest& t) { t.probe->item("Suppression Locataire").activate(); },
       [](WindowFailuresTest& t) {
         auto* list = find_first<Gtk::TreeView>(t.probe->remove());
         if (list->get_selection()->count_selected_rows() == 0) click_row(*list, 1);
         t.probe->remove().button_delete.clicked();
         if (Gtk::MessageDialog* question = t.probe->remove().question_shown())
           question->response(CustomerDeleteCustomer::kConfirmDelete);
       },
       [](WindowFailuresTest&) {
         return query("default_customer.db",
                      "SELECT count(*) FROM Customer WHERE CompanyName='Beta Librairie'") ==
                Rows{{"0"}};
       }},
      {"company", true,
       [](WindowFailuresTest& t) {
         t.probe->item("Modification donnée").activate();
         t.probe->company().entries[static_cast<std::size_t>(
             CompanyRecord::field("phone") - CompanyRecord::fields.data())].set_text("03 81 00 00 00");
       },
       [](WindowFailuresTest& t) { t.probe->company().button_save.clicked(); },
       [](WindowFailuresTest& t) {
         CompanyFields fields;
         bool exists = false;
         t.shared->read_company(fields, exists);
         return fields["phone"] == "03 81 00 00 00" && !t.probe->company().get_visible();
       }},
      {"invoices", false,
       [](WindowFailuresTest& t) {
         t.probe->month_invoices().today = [] { return CalendarDate{2027, 3, 25}; };
         t.probe->month_invoices().show_month(4, 2027);
         drain_events();
       },
       [](WindowFailuresTest& t) {
         if (t.probe->month_invoices().save_pdf("Factures-2027-04.pdf")) wait_for_save(t.probe->month_invoices());
       },
       [](WindowFailuresTest&) {
         return std::filesystem::exists("Factures-2027-04.pdf") &&
                query("default_customer.db", "SELECT count(*) FROM Invoice") == Rows{{"2"}};
       }},
      {"e-invoices", false,
       [](WindowFailuresTest& t) {
         MonthInvoicesWindow& w = t.probe->month_invoices();
         w.today = [] { return CalendarDate{2027, 3, 25}; };
         w.buyer_of = [](const Invoice& invoice) {
           EInvoiceBuyer buyer = buyer_from_invoice(invoice);
           buyer.siren = "552100554";
           buyer.town = "Lyon";
           return buyer;
         };
         w.show_month(4, 2027);
         drain_events();
       },
       [](WindowFailuresTest& t) {
         if (t.probe->month_invoices().save_einvoices(".")) wait_for_save(t.probe->month_invoices());
       },
       [](WindowFailuresTest&) {
         return std::filesystem::exists("2027-0001 Alpha Café.pdf") &&
                std::filesystem::exists("2027-0002 Beta Librairie.pdf") &&
                query("default_customer.db", "SELECT count(*) FROM Invoice") == Rows{{"2"}};
       }},
  };
  const std::size_t kinds = std::size(kFailures);
  for (const Writer& writer : writers) {
    for (std::size_t first = 0; first < kinds; ++first) {
      if (kFailures[first].outcome == RegisterOutcome::conflict && !writer.conflicts) continue;
      // Then a different failure, of another kind.
      std::size_t second = (first + 1) % kinds;
      if (kFailures[second].outcome == RegisterOutcome::conflict && !writer.conflicts)
        second = (second + 1) % kinds;
      SCOPED_TRACE(std::string(writer.name) + ": " + kFailures[first].name + ", then " +
                   kFailures[second].name);
      window.reset();
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(entry.path());
      start();
      writer.open(*this);
      for (std::size_t kind : {first, second}) {
        const Failure& failure = kFailures[kind];
        shared->fail_next(failure.outcome, failure.reason);
        GlibCapture capture;
        writer.write(*this);
        drain_events();
        ProblemDialog* told = shown_problem();
        ASSERT_NE(told, nullptr) << failure.name << " was not told";
        const std::string said = texts_of(*told);
        EXPECT_NE(said.find(failure.reason), std::string::npos) << said;
        EXPECT_EQ(offers_retry(*told), failure.outcome == RegisterOutcome::unavailable) << said;
        EXPECT_FALSE(writer.landed(*this));
        told->response(Gtk::RESPONSE_CLOSE);
        drain_events();
      }
      GlibCapture capture;
      writer.write(*this);
      drain_events();
      EXPECT_EQ(shown_problem(), nullptr);
      EXPECT_TRUE(writer.landed(*this));
    }
  }
}
