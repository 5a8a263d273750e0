// "Paiement reçu", "Situation des locataires" and the receipts, on a
// register file of their own holding two issued invoices of one tenant.
#include "invoices/invoice_rule.h"
#include "invoices/invoice_text.h"
#include "payments/account_records.h"
#include "support/failing_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/main_loop.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "windows/payment_window.h"
#include "windows/situation_window.h"

#include <gtest/gtest.h>
#include <gtkmm/liststore.h>

namespace {

const CalendarDate kToday{2027, 7, 20};

std::string normalised(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

CustomerDataCustomer tenant_without_invoices() {
  CustomerDataCustomer beta = sample_tenant("Beta Fleurs");
  beta.AccountingCoding = "411BETA";
  return beta;
}

// Alpha Café (411ALPHA): 2027-0001 for April to June, due 01/04/2027, and
// 2027-0002 for July to September, due 01/07/2027, 4 860,00 € each
// (3 750,00 € of rent and 300,00 € of provisions, 20 % of VAT); Beta
// Fleurs (411BETA) has none.
class PaymentWindows : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.path() + "/registre.db";
    shared = std::make_unique<FailingRegister>(Text(path));
    ASSERT_EQ(shared->create(), 0);
    ASSERT_TRUE(shared->add_tenant(sample_tenant()).done());
    ASSERT_TRUE(shared->add_tenant(tenant_without_invoices()).done());
    std::vector<JournalRequest> requests;
    for (const auto& [month, issued] : {std::pair<int, CalendarDate>{4, {2027, 3, 25}}, {7, {2027, 6, 25}}}) {
      const InvoiceOutcome made = make_invoice(sample_tenant(), sample_company(), month, 2027, issued);
      ASSERT_TRUE(made.invoice);
      requests.push_back(journal_request(*made.invoice));
    }
    for (const JournalRequest& request : requests) {
      std::vector<JournalEntry> issued;
      ASSERT_TRUE(shared->issue_invoices(request.year ? request.year : 2027, {request}, issued).done());
    }
    window.today = [] { return kToday; };
    window.set_register(*shared);
  }

  // What is stored, as the register reads it.
  std::vector<Payment> stored() {
    std::vector<Payment> payments;
    std::vector<PaymentReversal> reversals;
    EXPECT_TRUE(shared->read_payments(payments, reversals).done());
    return payments;
  }

  void type(const std::string& code, const std::string& amount, const std::string& invoice = "") {
    window.choose_tenant(code);
    window.entry_amount.set_text(amount);
    for (int i = 0; i < 8; ++i) {
      window.combo_invoice.set_active(i);
      if (window.chosen_invoice() == invoice) break;
    }
    drain_events();
  }

  GlibCapture capture;
  TempDir dir;
  std::string path;
  std::unique_ptr<FailingRegister> shared;
  PaymentWindow window;
};

TEST_F(PaymentWindows, TheAllocationShownBeforeSavingIsTheOneStored) {
  window.show_payment();
  struct Case {
    const char* what;
    std::string code, amount, invoice;
    bool reverse_first_payment;
    std::string shown;
    std::vector<std::pair<std::string, Cents>> on_invoices;  // once stored
  };
  const std::vector<Case> cases = {
      {"exact", "411ALPHA", "4 860,00", "", false, "Répartition : 4 860,00 € sur la facture 2027-0001.",
       {{"2027-0001", 486000}}},
      {"partial, then the rest of the oldest first", "411ALPHA", "1000", "", false,
       "Répartition : 1 000,00 € sur la facture 2027-0002.", {{"2027-0002", 100000}}},
      {"chosen invoice", "411ALPHA", "500,00", "2027-0002", false,
       "Répartition : 500,00 € sur la facture 2027-0002.", {{"2027-0002", 50000}}},
      {"a reversal opens the oldest again", "411ALPHA", "100,00", "", true,
       "Répartition : 100,00 € sur la facture 2027-0001.", {{"2027-0001", 10000}}},
      {"over-payment", "411ALPHA", "10 000,00", "", false,
       "Répartition : 3 760,00 € sur la facture 2027-0001 ; 4 360,00 € sur la facture 2027-0002 ; "
       "1 880,00 € au crédit du compte, pour les prochaines factures.",
       {{"2027-0001", 376000}, {"2027-0002", 436000}}},
      {"a tenant without invoices", "411BETA", "250", "", false,
       "Répartition : Ce locataire n'a aucune facture : le paiement de 250,00 € reste au crédit de son "
       "compte, pour ses prochaines factures.",
       {}},
  };
  std::size_t recorded = 0;
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    if (one.reverse_first_payment) {
      window.choose_tenant("411ALPHA");
      window.combo_recorded.set_active(0);
      window.entry_reversal_date.set_text("20/07/2027");
      window.entry_reversal_reason.set_text("virement rejeté par la banque");
      window.button_reverse.clicked();
      EXPECT_NE(normalised(window.label_message.get_text()).find("Paiement n° 1 annulé"), std::string::npos)
          << window.label_message.get_text();
    }
    type(one.code, one.amount, one.invoice);
    EXPECT_EQ(normalised(window.label_allocation.get_text()), one.shown);
    window.button_record.clicked();
    drain_events();
    const std::vector<Payment> now = stored();
    ASSERT_EQ(now.size(), ++recorded) << window.label_message.get_text();
    const Payment& last = now.back();
    EXPECT_EQ(last.tenant_code, one.code);
    EXPECT_EQ(last.date, kToday);
    EXPECT_EQ(last.chosen_invoice, one.invoice);
    // What the account now says the payment settled.
    std::optional<AccountBook> book;
    ASSERT_TRUE(read_account_book(*shared, book).done());
    std::vector<std::pair<std::string, Cents>> settled;
    for (const Settlement& part : book->account(one.code).state().settlements)
      if (part.payment_id == last.id) settled.emplace_back(part.invoice_number, part.amount);
    EXPECT_EQ(settled, one.on_invoices);
  }
}

TEST_F(PaymentWindows, EachRefusalNamesItsFieldAndStoresNothing) {
  window.show_payment();
  struct Case {
    std::string code, date, amount;
    const char* field;
  };
  for (const Case& one : {Case{"", "20/07/2027", "100", "« Locataire »"},
                          Case{"411ALPHA", "31/02/2027", "100", "« Date »"},
                          Case{"411ALPHA", "2027-07-20", "100", "« Date »"},
                          Case{"411ALPHA", "20/07/2027", "", "« Montant »"},
                          Case{"411ALPHA", "20/07/2027", "0", "« Montant »"},
                          Case{"411ALPHA", "20/07/2027", "-50", "« Montant »"},
                          Case{"411ALPHA", "20/07/2027", "1e3", "« Montant »"},
                          Case{"411ALPHA", "20/07/2027", "beaucoup", "« Montant »"}}) {
    SCOPED_TRACE(one.date + " " + one.amount);
    window.show_payment(one.code);
    window.entry_date.set_text(one.date);
    window.entry_amount.set_text(one.amount);
    window.button_record.clicked();
    const std::string said = window.label_message.get_text();
    EXPECT_EQ(said.rfind("Le paiement n'a pas été enregistré. ", 0), 0u) << said;
    EXPECT_NE(said.find(one.field), std::string::npos) << said;
    EXPECT_EQ(window.entry_amount.get_text(), one.amount);
  }
  EXPECT_TRUE(stored().empty());
}

TEST_F(PaymentWindows, AWriteTheRegisterRefusesIsToldWithItsReasonAndRetriedOnlyWhereItCanHelp) {
  struct Case {
    RegisterOutcome outcome;
    const char* reason;
    bool retry_offered;
  };
  std::size_t recorded = 0;
  for (const Case& one :
       {Case{RegisterOutcome::unavailable, "le registre est verrouillé par un autre programme", true},
        Case{RegisterOutcome::unavailable, "le serveur du registre est injoignable", true},
        Case{RegisterOutcome::refused, "le registre est ouvert en lecture seule", false}}) {
    SCOPED_TRACE(one.reason);
    window.show_payment("411ALPHA");
    window.entry_amount.set_text("100");
    shared->fail_next(one.outcome, one.reason);
    auto offered = std::make_shared<std::optional<bool>>();
    answer_when_shown([offered](Gtk::Window& shown) {
      auto* dialog = dynamic_cast<Gtk::MessageDialog*>(&shown);
      if (!dialog) return false;
      Gtk::Widget* retry = dialog->get_widget_for_response(ProblemDialog::kRetry);
      *offered = retry && retry->get_visible();
      dialog->response(**offered ? ProblemDialog::kRetry : Gtk::RESPONSE_CLOSE);
      return true;
    });
    window.button_record.clicked();
    EXPECT_NE(window.label_message.get_text().find(one.reason), std::string::npos);
    ASSERT_TRUE(wait_until([&] { return offered->has_value(); }, 3000));
    EXPECT_EQ(**offered, one.retry_offered);
    // Tried again only when asked, and then once.
    if (one.retry_offered) ++recorded;
    run_main_loop_for(100);
    EXPECT_EQ(stored().size(), recorded);
  }
}

TEST_F(PaymentWindows, TheSituationShowsEveryTenantWithItsTotalsAndFollowsAnotherDesk) {
  KeptAccountBook book;
  book.today = [] { return kToday; };
  SituationWindow situation;
  situation.today = [] { return kToday; };
  book.set_register(*shared);
  situation.set_register(*shared, book);
  Payment paid;
  paid.tenant_code = "411ALPHA";
  paid.date = {2027, 4, 10};
  paid.amount = 486000;
  ASSERT_TRUE(shared->record_payment(paid).done());
  // Opened before the book was ever read: it says so, then fills in.
  situation.show_situation();
  EXPECT_EQ(situation.label_status.get_text(), "Calcul de la situation en cours…");
  ASSERT_TRUE(wait_until([&] { return situation.rows->children().size() == 2; }, 4000));
  shared->watch();

  auto rows = [&] {
    std::vector<std::vector<std::string>> shown;
    for (const auto& row : situation.rows->children())
      shown.push_back({Glib::ustring(row[situation.columns.company]), Glib::ustring(row[situation.columns.code]),
                       normalised(Glib::ustring(row[situation.columns.invoiced])),
                       normalised(Glib::ustring(row[situation.columns.paid])),
                       normalised(Glib::ustring(row[situation.columns.balance])),
                       Glib::ustring(row[situation.columns.oldest_due]),
                       Glib::ustring(row[situation.columns.days_late])});
    return shown;
  };
  auto totals = [&] {
    return std::vector<std::string>{normalised(situation.label_total_invoiced.get_text()),
                                    normalised(situation.label_total_paid.get_text()),
                                    normalised(situation.label_total_balance.get_text()),
                                    situation.label_total_oldest.get_text(), situation.label_total_days.get_text()};
  };
  // 2027-0002 due 01/07/2027 is unpaid on 20/07/2027: 19 days late.
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(rows(), (Rows{{"Alpha Café", "411ALPHA", "9 720,00 €", "4 860,00 €", "4 860,00 €", "01/07/2027", "19"},
                          {"Beta Fleurs", "411BETA", "0,00 €", "0,00 €", "0,00 €", "", ""}}));
  EXPECT_EQ(totals(), (std::vector<std::string>{"9 720,00 €", "4 860,00 €", "4 860,00 €", "01/07/2027", "19"}));
  situation.check_late_only.set_active(true);
  EXPECT_EQ(rows().size(), 1u);
  situation.check_late_only.set_active(false);
  // Issued in March and June, paid in April; July ends owing June's.
  EXPECT_EQ(situation.chart().months[2].invoiced, 486000);
  EXPECT_EQ(situation.chart().months[3].received, 486000);
  EXPECT_EQ(situation.chart().months[5].invoiced, 486000);
  EXPECT_EQ(situation.chart().months[6].owed, 486000);

  // Another desk pays July's invoice: shown without a click.
  SqliteRegister other{Text(path)};
  Payment elsewhere;
  elsewhere.tenant_code = "411ALPHA";
  elsewhere.date = {2027, 7, 15};
  elsewhere.amount = 486000;
  ASSERT_TRUE(other.record_payment(elsewhere).done());
  EXPECT_TRUE(wait_until([&] { return normalised(situation.label_total_paid.get_text()) == "9 720,00 €"; }, 4000));
  EXPECT_EQ(rows().front(),
            (std::vector<std::string>{"Alpha Café", "411ALPHA", "9 720,00 €", "9 720,00 €", "0,00 €", "", ""}));
  EXPECT_EQ(totals(), (std::vector<std::string>{"9 720,00 €", "9 720,00 €", "0,00 €", "", ""}));
  // A register handed anew (another one opened): nothing of the last one
  // stays in view while it is read.
  book.set_register(other);
  situation.show_situation();
  EXPECT_EQ(situation.label_status.get_text(), "Calcul de la situation en cours…");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(totals(), (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_TRUE(wait_until([&] { return rows().size() == 2; }, 4000));
  // The hooks not set yet: their buttons cannot be pressed.
  EXPECT_FALSE(situation.button_reminder.get_sensitive());
  EXPECT_FALSE(situation.button_credit_note.get_sensitive());
  EXPECT_FALSE(situation.button_payment.get_sensitive());
}

// The columns are as wide as a list that measures every row makes them.
TEST_F(PaymentWindows, TheSituationsColumnsAreAsWideAsTheirTextsMakeThem) {
  Payment over;
  over.tenant_code = "411BETA";
  over.date = {2027, 4, 10};
  over.amount = 123456789;  // a credit: a negative balance, the widest amount
  ASSERT_TRUE(shared->record_payment(over).done());
  KeptAccountBook book;
  book.set_register(*shared);
  SituationWindow situation;
  situation.today = [] { return kToday; };
  situation.set_register(*shared, book);
  ASSERT_TRUE(book.update_now().done());
  situation.show_situation();

  Gtk::Window plain;
  Gtk::TreeView view;
  Glib::RefPtr<Gtk::ListStore> store = Gtk::ListStore::create(situation.columns);
  const Gtk::TreeModelColumn<Glib::ustring>* columns[] = {
      &situation.columns.company, &situation.columns.code,       &situation.columns.invoiced,
      &situation.columns.paid,    &situation.columns.balance,    &situation.columns.oldest_due,
      &situation.columns.days_late};
  for (const auto& shown : situation.rows->children()) {
    Gtk::TreeModel::Row row = *store->append();
    for (const auto* column : columns) row[*column] = Glib::ustring(shown[*column]);
  }
  view.set_model(store);
  for (int number = 0; number < 7; ++number) {
    view.append_column(situation.list_situation.get_column(number)->get_title(), *columns[number]);
    float x = 0, y = 0;
    situation.list_situation.get_column_cell_renderer(number)->get_alignment(x, y);
    view.get_column_cell_renderer(number)->set_alignment(x, y);
    view.get_column(number)->set_resizable(true);
  }
  plain.add(view);
  plain.show_all();
  ASSERT_EQ(situation.rows->children().size(), 2u);
  ASSERT_TRUE(wait_until([&] { return view.get_column(0)->get_width() > 0 && situation.list_situation.get_column(0)->get_width() > 0; }));
  run_main_loop_for(100);
  // The last one takes what is left of the window.
  for (int number = 0; number < 6; ++number)
    EXPECT_EQ(situation.list_situation.get_column(number)->get_width(), view.get_column(number)->get_width())
        << situation.list_situation.get_column(number)->get_title();
}

// A read of the accounts that fails is told, the rows read before kept;
// opened again, the window reads again.
TEST_F(PaymentWindows, ASituationReadThatFailsKeepsTheRowsShownAndSaysSo) {
  struct FailingReads : SqliteRegister {
    using SqliteRegister::SqliteRegister;
    bool fail = false;
    RegisterResult read_payments_after(long long last_key, std::size_t limit, std::vector<Payment>& payments,
                                       std::vector<PaymentReversal>& reversals) override {
      if (fail) return RegisterResult::with(RegisterOutcome::unavailable, "le registre est verrouillé");
      return SqliteRegister::read_payments_after(last_key, limit, payments, reversals);
    }
  } reads{Text(path)};
  KeptAccountBook book;
  book.set_register(reads);
  SituationWindow situation;
  situation.today = [] { return kToday; };
  situation.set_register(reads, book);
  ASSERT_TRUE(book.update_now().done());
  situation.show_situation();
  ASSERT_EQ(situation.rows->children().size(), 2u);
  reads.fail = true;
  Payment paid;
  paid.tenant_code = "411ALPHA";
  paid.date = {2027, 4, 10};
  paid.amount = 486000;
  ASSERT_TRUE(reads.record_payment(paid).done());
  EXPECT_TRUE(wait_until(
      [&] {
        return situation.label_status.get_text() ==
               "Le registre n'a pas pu être lu : le registre est verrouillé. La liste montre la dernière lecture.";
      },
      4000));
  EXPECT_EQ(situation.rows->children().size(), 2u);
  EXPECT_EQ(normalised(situation.label_total_paid.get_text()), "0,00 €");
  reads.fail = false;
  situation.hide();
  situation.show_situation();
  EXPECT_TRUE(wait_until([&] { return normalised(situation.label_total_paid.get_text()) == "4 860,00 €"; }, 4000));
}

TEST_F(PaymentWindows, AReceiptTellsWhatWasPaidInFullOrInPart) {
  Payment first;
  first.tenant_code = "411ALPHA";
  first.date = {2027, 4, 2};
  first.amount = 300000;
  first.mode = PaymentMode::cheque;
  first.reference = "Chèque 0042";
  Payment second = first;
  second.date = {2027, 4, 9};
  second.amount = 200000;
  second.mode = PaymentMode::transfer;
  second.reference = "";
  ASSERT_TRUE(shared->record_payment(first).done());
  ASSERT_TRUE(shared->record_payment(second).done());
  // 5 000,00 € received: 4 860,00 € settle 2027-0001, 140,00 € go to 2027-0002.
  KeptAccountBook book;
  SituationWindow situation;
  situation.today = [] { return kToday; };
  situation.receipt_window.today = [] { return kToday; };
  book.set_register(*shared);
  situation.set_register(*shared, book);
  const RegisterResult read = book.update_now();
  ASSERT_TRUE(read.done()) << read.reason;
  ReceiptWindow& receipts = situation.receipt_window;
  situation.show_situation();
  // "Quittance…" on the tenant chosen in the list.
  situation.list_situation.get_selection()->select(situation.rows->children().begin());
  ASSERT_EQ(situation.chosen_code(), "411ALPHA");
  situation.button_receipt.clicked();
  ASSERT_TRUE(receipts.get_visible());
  ASSERT_EQ(receipts.combo_invoice.get_model()->children().size(), 2u);
  struct Case {
    std::string invoice;
    std::vector<std::string> said;
    std::vector<std::string> never;
  };
  const std::vector<Case> cases = {
      {"2027-0001",
       {"Quittance de loyer", "Facture n° 2027-0001", "du 01/04/2027 au 30/06/2027", "Total T.T.C", "4 860,00 €",
        "Le 02/04/2027, Chèque (Chèque 0042)", "3 000,00 €", "Le 09/04/2027, Virement", "1 860,00 €",
        "pour acquit", "SCI des Tilleuls", "Alpha Café", "Montant reçu"},
       {"Reste à payer", "partiel"}},
      {"2027-0002",
       {"Reçu de paiement partiel", "Facture n° 2027-0002", "du 01/07/2027 au 30/09/2027", "Le 09/04/2027, Virement",
        "140,00 €", "Reste à payer", "4 720,00 €"},
       {"pour acquit", "Quittance de loyer"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& one = cases[i];
    SCOPED_TRACE(one.invoice);
    // The latest invoice first.
    receipts.combo_invoice.set_active(static_cast<int>(cases.size() - 1 - i));
    ASSERT_TRUE(receipts.receipt());
    const std::string file = dir.path() + "/recu-" + one.invoice;
    ASSERT_TRUE(receipts.save_pdf(file));
    ASSERT_TRUE(wait_until([&] { return !receipts.saving(); }, 60000));
    const std::string text =
        normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + file + ".pdf' -"));
    for (const std::string& part : one.said) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    for (const std::string& part : one.never) EXPECT_EQ(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
