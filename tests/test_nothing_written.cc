// What must not write: every way of looking, choosing, previewing and
// leaving without a change leaves the register's file as it was, byte for
// byte, and makes no table in it.
#include "register/sqlite_register.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtkmm/treeview.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class NothingWrittenTest : public testing::Test {
 protected:
  NothingWrittenTest() : cwd(dir.path()) {
    GlibCapture quiet;
    SqliteRegister seed{std::string("default_customer.db")};
    EXPECT_EQ(seed.create(), 0);
    for (const char* name : {"Alpha Café", "Beta Librairie"}) {
      CustomerDataCustomer tenant = sample_tenant(name);
      tenant.AccountingCoding = std::string("411") + name[0];
      tenant.RentReview = "Avril";
      EXPECT_TRUE(seed.add_tenant(tenant).done());
    }
  }
  TempDir dir;
  WorkingDirectory cwd;
};

TenantRow first_row(TenantRegister& shared) {
  std::vector<TenantRow> rows;
  shared.read_tenants(rows);
  return rows.at(0);
}

}  // namespace

TEST_F(NothingWrittenTest, LookingChoosingAndLeavingWithoutAChangeWriteNothing) {
  GlibCapture capture;
  BillingManagement window;
  BillingManagementProbe probe(window);
  window.show_all();
  drain_events();
  const struct {
    const char* name;
    std::function<void()> act;
  } looks[] = {
      {"an edit form opened, saved unchanged, closed",
       [&] {
         const TenantRow alpha = first_row(probe.tenant_register());
         probe.edit().show_edit_customer(alpha.record, alpha.identity);
         probe.edit().button_save.clicked();
         press_key(probe.edit(), GDK_KEY_Escape);
       }},
      {"Enter in a middle input of the add form",
       [&] {
         probe.item("Ajouter Locataire").activate();
         probe.add().entry_company_name.set_text("Gamma");
         probe.add().entry_company_name.grab_focus();
         press_key(probe.add(), GDK_KEY_Return);
         probe.add().entry_company_name.set_text("");
         press_key(probe.add(), GDK_KEY_Escape);
       }},
      {"a tenant chosen for deletion, then Annuler",
       [&] {
         probe.item("Suppression Locataire").activate();
         click_row(*find_first<Gtk::TreeView>(probe.remove()), 0);
         probe.remove().button_delete.clicked();
         if (Gtk::MessageDialog* question = probe.remove().question_shown())
           question->response(Gtk::RESPONSE_CANCEL);
         press_key(probe.remove(), GDK_KEY_Escape);
       }},
      {"the chooser searched and closed",
       [&] {
         probe.item("Modification Locataire").activate();
         probe.chooser().entry_search.set_text("alpha");
         drain_events();
         press_key(probe.chooser(), GDK_KEY_Escape);
       }},
      {"the company opened and closed",
       [&] {
         probe.item("Modification donnée").activate();
         press_key(probe.company(), GDK_KEY_Escape);
       }},
      {"the month's invoices previewed, another month chosen, closed",
       [&] {
         probe.item("Aperçu Factures").activate();
         probe.month_invoices().month_chooser.combo_month.set_active(3);
         drain_events();
         press_key(probe.month_invoices(), GDK_KEY_Escape);
       }},
      {"the manual and the about window",
       [&] {
         probe.item("Manuel").activate();
         probe.item("À propos").activate();
         drain_events();
         if (probe.about()) probe.about()->hide();
         if (probe.manual()) probe.manual()->hide();
       }},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    const std::string before = read_file("default_customer.db");
    look.act();
    drain_events();
    EXPECT_TRUE(read_file("default_customer.db") == before) << "the register was written";
    EXPECT_EQ(query("default_customer.db",
                    "SELECT count(*) FROM sqlite_master WHERE name IN ('Company', 'Invoice')"),
              (Rows{{"0"}}));
    EXPECT_FALSE(std::filesystem::exists("default_customer.db-journal"));
  }
}
