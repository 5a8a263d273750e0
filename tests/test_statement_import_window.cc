// "Importer un relevé bancaire…" as the landlord meets it: a statement
// read, its credit matched and recorded, its debit apart, and the same
// file read again recording nothing.
#include "invoices/month_invoices.h"
#include "payments/account_records.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtest/gtest.h>

namespace {

std::string text_at(const Glib::RefPtr<Gtk::ListStore>& store, int row, const Gtk::TreeModelColumn<Glib::ustring>& c) {
  return Glib::ustring(store->children()[row][c]);
}

}  // namespace

TEST(StatementImportWindowTest, AMatchedCreditIsRecordedOnceAndTheDebitNever) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  TenantRegister& shared = probe.tenant_register();
  ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  CustomerDataCustomer tenant = sample_tenant("Alpha Café");
  tenant.AccountingCoding = "ALPHA";
  ASSERT_TRUE(shared.add_tenant(tenant).done());
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2026, CalendarDate{2026, 3, 25}).done());
  std::optional<AccountBook> book;
  ASSERT_TRUE(read_account_book(shared, book).done());
  const AccountState before = book->account("ALPHA").state();
  ASSERT_EQ(before.invoices.size(), 1u);
  const InvoiceBalance& invoice = before.invoices[0];

  const std::string path = dir.file("releve.csv");
  write_file(path, "Date;Libellé;Montant\r\n05/04/2026;VIR FACTURE " + invoice.number + ";" +
                       format_amount_plain(invoice.amount) + "\r\n06/04/2026;FRAIS;-8,50\r\n");
  probe.item("Importer un relevé bancaire…").activate();
  StatementImportWindow& w = probe.statement_import();
  EXPECT_TRUE(w.get_visible());
  EXPECT_EQ(w.get_title(), "Importer un relevé bancaire");
  w.entry_file.set_text(path);
  w.button_read.clicked();
  ASSERT_EQ(w.credits->children().size(), 1u) << w.label_message.get_text();
  ASSERT_EQ(w.debits->children().size(), 1u);
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "rapproché");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.tenant), "ALPHA");
  EXPECT_TRUE(bool(w.credits->children()[0][w.columns.chosen]));
  EXPECT_EQ(text_at(w.debits, 0, w.columns.status), "débit");
  w.button_confirm.clicked();
  EXPECT_EQ(w.label_message.get_text(), "1 paiement enregistré.");
  ASSERT_TRUE(read_account_book(shared, book).done());
  EXPECT_EQ(book->account("ALPHA").state().balance(), 0);
  ASSERT_EQ(book->account("ALPHA").payments().size(), 1u);

  w.button_read.clicked();
  ASSERT_EQ(w.credits->children().size(), 1u);
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "déjà importé");
  EXPECT_EQ(text_at(w.debits, 0, w.columns.status), "déjà importé");
  EXPECT_FALSE(w.button_confirm.get_sensitive());
  ASSERT_TRUE(read_account_book(shared, book).done());
  EXPECT_EQ(book->account("ALPHA").payments().size(), 1u);
}
