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

// Reads a cell as text. The outer conversion turns the row's proxy into a string that can be
// compared. The row must exist, as it is not checked here.
std::string text_at(const Glib::RefPtr<Gtk::ListStore>& store, int row, const Gtk::TreeModelColumn<Glib::ustring>& c) {
  return Glib::ustring(store->children()[row][c]);
}

}  // namespace

TEST(StatementImportWindowTest, AMatchedCreditIsRecordedOnceAndTheDebitNever) {
  TempDir dir;
  // Declared before the window, so it is destroyed after it: the window closes while its directory
  // is still the current one.
  WorkingDirectory cwd(dir.path());
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  // The program's own register, so what the test writes here is what the import window reads.
  TenantRegister& shared = probe.tenant_register();
  ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  CustomerDataCustomer tenant = sample_tenant("Alpha Café");
  tenant.AccountingCoding = "ALPHA";
  ASSERT_TRUE(shared.add_tenant(tenant).done());
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2026, CalendarDate{2026, 3, 25}).done());
  std::optional<AccountBook> book;
  ASSERT_TRUE(read_account_book(shared, book).done());
  // A copy, not a reference into the book: the book is filled again further down, and invoice must
  // stay valid until then.
  const AccountState before = book->account("ALPHA").state();
  ASSERT_EQ(before.invoices.size(), 1u);
  const InvoiceBalance& invoice = before.invoices[0];

  const std::string path = dir.file("releve.csv");
  // The label carries the invoice number and the amount is the whole invoice, so the credit is
  // matched outright and its payment brings the balance to zero.
  write_file(path, "Date;Libellé;Montant\r\n05/04/2026;VIR FACTURE " + invoice.number + ";" +
                       format_amount_plain(invoice.amount) + "\r\n06/04/2026;FRAIS;-8,50\r\n");
  probe.item("Importer un relevé bancaire…").activate();
  StatementImportWindow& w = probe.statement_import();
  EXPECT_TRUE(w.get_visible());
  EXPECT_EQ(w.get_title(), "Importer un relevé bancaire");
  w.entry_file.set_text(path);
  // clicked() runs the button's handler before it returns, so the lists can be checked at once
  // without a main loop.
  w.button_read.clicked();
  ASSERT_EQ(w.credits->children().size(), 1u) << w.label_message.get_text();
  ASSERT_EQ(w.debits->children().size(), 1u);
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "rapproché");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.tenant), "ALPHA");
  // A matched credit comes ticked, so the user can confirm it as it stands.
  EXPECT_TRUE(bool(w.credits->children()[0][w.columns.chosen]));
  EXPECT_EQ(text_at(w.debits, 0, w.columns.status), "débit");
  w.button_confirm.clicked();
  // The message counts payments; the debit, stored in the same go, is not in the number.
  EXPECT_EQ(w.label_message.get_text(), "1 paiement enregistré.");
  ASSERT_TRUE(read_account_book(shared, book).done());
  EXPECT_EQ(book->account("ALPHA").state().balance(), 0);
  ASSERT_EQ(book->account("ALPHA").payments().size(), 1u);

  // The same file in the same window: both lines are now known from the register.
  w.button_read.clicked();
  ASSERT_EQ(w.credits->children().size(), 1u);
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "déjà importé");
  EXPECT_EQ(text_at(w.debits, 0, w.columns.status), "déjà importé");
  // With no new line left to record, the button is disabled and a second payment cannot be asked
  // for.
  EXPECT_FALSE(w.button_confirm.get_sensitive());
  ASSERT_TRUE(read_account_book(shared, book).done());
  EXPECT_EQ(book->account("ALPHA").payments().size(), 1u);
}

TEST(StatementImportWindowTest, TheLayoutChosenIsKeptForItsAccountAndTheUserChoosesWhoPaid) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  TenantRegister& shared = probe.tenant_register();
  ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  for (const char* code : {"ALPHA", "BETA"}) {
    CustomerDataCustomer tenant = sample_tenant(std::string("Société ") + code);
    tenant.AccountingCoding = code;
    ASSERT_TRUE(shared.add_tenant(tenant).done());
  }
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2026, CalendarDate{2026, 3, 25}).done());
  std::optional<AccountBook> book;
  ASSERT_TRUE(read_account_book(shared, book).done());
  const std::string beta = book->account("BETA").state().invoices.at(0).number;

  const std::string path = dir.file("releve.csv");
  // Five columns separated by commas, with the amount quoted because it holds a comma itself.
  write_file(path, "Réf,Date,Libellé,Débit,Crédit\r\nB1,05/04/2026,VIR INCONNU,,\"99,00\"\r\n");
  probe.item("Importer un relevé bancaire…").activate();
  StatementImportWindow& w = probe.statement_import();
  EXPECT_EQ(w.combo_separator.get_active_id(), ";");
  // The second entry is account 2. It is chosen before the fields are set because changing the
  // account loads its kept layout into them, which would overwrite the choices below.
  w.combo_account.set_active(1);
  w.entry_file.set_text(path);
  w.combo_separator.set_active_id(",");
  // The window counts columns from one, unlike CsvColumns: Réf is 1, Date 2, and Crédit 5.
  w.spin_date.set_value(2);
  w.spin_label.set_value(3);
  // "split" takes the amount from separate debit and credit columns, where "signed" reads a single
  // one.
  w.combo_amount_kind.set_active_id("split");
  w.spin_debit.set_value(4);
  w.spin_credit.set_value(5);
  w.spin_reference.set_value(1);
  w.button_read.clicked();
  ASSERT_EQ(w.credits->children().size(), 1u) << w.label_message.get_text();
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "non rapproché");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.reason), "aucune facture reconnue");
  // An unmatched credit is not ticked, since there is no tenant to record it for.
  EXPECT_FALSE(bool(w.credits->children()[0][w.columns.chosen]));
  EXPECT_FALSE(w.combo_tenant.get_sensitive());  // nothing selected yet

  // The tenant list acts on the selected credit, so selecting the row is what enables it.
  w.list_credits.get_selection()->select(w.credits->children()[0]);
  ASSERT_TRUE(w.combo_tenant.get_sensitive());
  EXPECT_EQ(w.combo_tenant.get_active_id(), "");
  // Invoices are offered once a tenant is chosen, as they are that tenant's own.
  EXPECT_FALSE(w.combo_invoice.get_sensitive());
  // Setting the entry fires its change handler, which updates the selected row: tenant, status and
  // reason change and the line becomes ticked.
  w.combo_tenant.set_active_id("BETA");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.tenant), "BETA");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.status), "à confirmer");
  EXPECT_EQ(text_at(w.credits, 0, w.columns.reason), "locataire choisi : Société BETA");
  EXPECT_TRUE(bool(w.credits->children()[0][w.columns.chosen]));
  ASSERT_TRUE(w.combo_invoice.get_sensitive());
  w.combo_invoice.set_active_id(beta);
  EXPECT_EQ(text_at(w.credits, 0, w.columns.invoice), beta);
  w.button_confirm.clicked();
  EXPECT_EQ(w.label_message.get_text(), "1 paiement enregistré.");
  ASSERT_TRUE(read_account_book(shared, book).done());
  ASSERT_EQ(book->account("BETA").payments().size(), 1u);
  EXPECT_EQ(book->account("BETA").payments()[0].amount, 9900);
  // The account chosen in the window is stored with the payment, as its number and not its
  // position in the list.
  EXPECT_EQ(book->account("BETA").payments()[0].account, 2);
  EXPECT_EQ(book->account("BETA").payments()[0].chosen_invoice, beta);
  EXPECT_TRUE(book->account("ALPHA").payments().empty());

  // In the next run of the program, account 2's layout is the one read;
  // account 1's the usual.
  window.reset();
  // probe refers to the window just destroyed, so from here on the test goes through next_probe.
  auto next = std::make_unique<BillingManagement>();
  BillingManagementProbe next_probe(*next);
  next_probe.item("Importer un relevé bancaire…").activate();
  StatementImportWindow& again = next_probe.statement_import();
  EXPECT_EQ(again.combo_separator.get_active_id(), ";");
  // Choosing account 2 fills the fields with the layout stored for it by the first run, in the
  // same numbering the user typed.
  again.combo_account.set_active(1);
  EXPECT_EQ(again.combo_separator.get_active_id(), ",");
  EXPECT_EQ(again.combo_amount_kind.get_active_id(), "split");
  EXPECT_EQ(again.spin_date.get_value_as_int(), 2);
  EXPECT_EQ(again.spin_credit.get_value_as_int(), 5);
  EXPECT_EQ(again.spin_reference.get_value_as_int(), 1);
  // Going back to account 1 must restore the defaults in the fields, so that one account's layout
  // does not carry over to another.
  again.combo_account.set_active(0);
  EXPECT_EQ(again.combo_separator.get_active_id(), ";");
  EXPECT_EQ(again.combo_amount_kind.get_active_id(), "signed");
  // Zero in the window means that the file has no reference column.
  EXPECT_EQ(again.spin_reference.get_value_as_int(), 0);
}
