// "Prélèvements…" as the landlord meets it: the month's invoice of a
// tenant with a mandate listed, the bank's file written beside the
// register, the invoice then marked and not offered again.
#include "invoices/month_invoices.h"
#include "register/tenant_details_write.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtest/gtest.h>

TEST(CollectionsWindowTest, TheMonthsInvoiceIsWrittenForTheBankAndMarked) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  TenantRegister& shared = probe.tenant_register();
  CompanyRecord company = sample_company();
  company.creditor_identifier = "FR72ZZZ123456";
  ASSERT_TRUE(shared.write_company({}, company.to_fields()).done());
  CustomerDataCustomer tenant = sample_tenant("Alpha Café");
  tenant.AccountingCoding = "ALPHA";
  ASSERT_TRUE(shared.add_tenant(tenant).done());
  std::vector<TenantRow> rows;
  ASSERT_TRUE(shared.read_tenants(rows).done());
  TenantDetails details;
  details.accounting_code = "ALPHA";
  details.mandate_reference = "RUM-ALPHA-1";
  details.mandate_signed = "15/01/2026";
  details.mandate_scheme = "CORE";
  details.debtor_iban = "FR7630004000031234567890143";
  ASSERT_EQ(normalise_details(details), std::nullopt);
  ASSERT_TRUE(shared.update_tenant_and_details(rows[0].identity, rows[0].record, rows[0].record, std::nullopt, details)
                  .done());
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2026, CalendarDate{2026, 3, 25}).done());

  CollectionsWindow& w = probe.collections();
  w.today = [] { return CalendarDate{2026, 3, 26}; };
  probe.item("Prélèvements…").activate();
  EXPECT_TRUE(w.get_visible());
  EXPECT_EQ(w.get_title(), "Prélèvements");
  w.combo_month.set_active(3);
  w.spin_year.set_value(2026);
  drain_events();
  ASSERT_EQ(w.rows->children().size(), 1u) << w.label_total.get_text();
  EXPECT_EQ(Glib::ustring(w.rows->children()[0][w.columns.company]), "Alpha Café");
  EXPECT_EQ(Glib::ustring(w.rows->children()[0][w.columns.scheme]), "CORE FRST");
  EXPECT_EQ(w.entry_collection_date.get_text(), "01/04/2026");
  EXPECT_TRUE(w.button_write.get_sensitive());

  ASSERT_TRUE(w.write_to(dir.file("avril")));
  EXPECT_TRUE(g_file_test(dir.file("avril.xml").c_str(), G_FILE_TEST_IS_REGULAR));
  const std::string printed = capture.take_out();
  EXPECT_NE(printed.find("Fichier de prelevements : " + dir.file("avril.xml")), std::string::npos) << printed;
  EXPECT_EQ(w.rows->children().size(), 0u);
  EXPECT_FALSE(w.button_write.get_sensitive());
  const std::string left = w.label_left_out.get_text();
  EXPECT_NE(left.find("prélèvement déjà demandé le 26/03/2026"), std::string::npos) << left;
}
