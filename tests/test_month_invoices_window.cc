// "Factures du mois" in the main window, on a register file of its own:
// the month listed, saved as PDF, printed, refused, and its journal.
#include "billing/billing_type.h"
#include "customer/sqlite_handles.h"
#include "payments/credit_note_issue.h"
#include "register/sqlite_register.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/month_invoices_probe.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <glib/gstdio.h>
#include <filesystem>
#include <memory>

namespace {

const CalendarDate kToday{2027, 3, 25};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string normalised(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

std::string pdf_text(const std::string& path) {
  return normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// Runs the main loop until `done` or `seconds` have gone by.
bool loop_until(const std::function<bool()>& done, double seconds = 20) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done() && g_get_monotonic_time() < end) {
    drain_events();
    g_usleep(5000);
  }
  return done();
}

// Accepts the name a save dialog proposes, in the folder it proposes,
// once the dialog has read that folder (an answer before is ignored).
// Once only: the dialog checks an accepted name in the background, and a
// second "Enregistrer" would find the file just written and ask whether to
// replace it.
void accept_file_when_asked(std::string& name, std::string& folder) {
  auto accepted = std::make_shared<bool>(false);
  answer_when_shown([&name, &folder, accepted](Gtk::Window& shown) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&shown);
    if (!chooser) return false;
    if (*accepted) return true;
    name = chooser->get_current_name();
    folder = chooser->get_current_folder();
    if (name.empty() || chooser->get_filename() != folder + "/" + name) return false;
    chooser->response(Gtk::RESPONSE_ACCEPT);
    return *accepted = true;
  });
}

class MonthInvoicesWindowTest : public testing::Test {
 protected:
  MonthInvoicesWindowTest() : cwd(dir.path()) {}

  void SetUp() override {
    GlibCapture quiet;
    SqliteRegister seed{std::string("default_customer.db")};
    ASSERT_EQ(seed.create(), 0);
    ASSERT_TRUE(seed.write_company({}, sample_company().to_fields()).done());
    CustomerDataCustomer beta = sample_tenant("Beta Librairie");
    beta.AccountingCoding = "411BETA";
    beta.RentPeriodicity = "Mensuelle";
    beta.AnnualRentPreTax = "12000";
    CustomerDataCustomer gamma = sample_tenant("Gamma Presse");
    gamma.AccountingCoding = "411GAMMA";
    gamma.AnnualRentPreTax = "douze mille";
    CustomerDataCustomer delta = sample_tenant("Delta Fleurs");
    delta.AccountingCoding = "411DELTA";
    delta.RentReview = "FEBRUARY";
    for (CustomerDataCustomer tenant : {sample_tenant(), beta, gamma, delta}) {
      // The form's words: the store writes them as the register keeps them.
      const int review = billing_labels::position_of(tenant.RentReview->c_str(), billing_labels::months_stored);
      tenant.RentReview = billing_labels::months_fr[review];
      ASSERT_TRUE(seed.add_tenant(tenant).done());
    }
  }

  // The main window, its "Factures du mois" issuing on kToday.
  void start() {
    GlibCapture quiet;
    window = std::make_unique<BillingManagement>();
    window->show_all();
    probe = std::make_unique<BillingManagementProbe>(*window);
    probe->month_invoices().today = [] { return kToday; };
    drain_events();
  }

  MonthInvoicesWindow& invoices() { return probe->month_invoices(); }
  MonthInvoicesProbe month() { return MonthInvoicesProbe(invoices()); }

  // "Aperçu Factures" opens the current month, March: April is chosen.
  void open_april() {
    probe->item("Aperçu Factures").activate();
    invoices().month_chooser.combo_month.set_active(3);
    drain_events();
  }

  int journal_rows() {
    if (query("default_customer.db", "SELECT count(*) FROM sqlite_master WHERE name='Invoice'") ==
        Rows{{"0"}})
      return 0;
    return std::stoi(query("default_customer.db", "SELECT count(*) FROM Invoice")[0][0]);
  }

  std::vector<std::string> problem_texts() { return label_texts(month().problem()); }

  TempDir dir;
  WorkingDirectory cwd;
  std::unique_ptr<BillingManagement> window;
  std::unique_ptr<BillingManagementProbe> probe;
};

// The chooser changes folder once it has looked the folder up, and asking
// again meanwhile starts the look-up over: on a loaded machine it would
// never end. Asked again only after a second.
bool go_to_folder(Gtk::FileChooser& chooser, const std::string& folder, gint64& asked) {
  if (chooser.get_current_folder() == folder) return true;
  if (g_get_monotonic_time() - asked > 1'000'000) {
    chooser.set_current_folder(folder);
    asked = g_get_monotonic_time();
  }
  return false;
}

}  // namespace

// "Aperçu Factures": the current month, its invoices, the tenants left out,
// the totals and the page of the first invoice, a draft; nothing issued.
TEST_F(MonthInvoicesWindowTest, AperçuFacturesListsTheCurrentMonthAndDrawsItsFirstPage) {
  start();
  GlibCapture capture;
  probe->month_invoices().today = [] { return CalendarDate{2027, 4, 2}; };
  open_april();
  MonthInvoicesWindow& w = invoices();
  EXPECT_TRUE(w.get_visible());
  EXPECT_EQ(w.get_title(), "Factures du mois");
  EXPECT_EQ(w.get_transient_for(), window.get());
  EXPECT_EQ(w.month_chooser.combo_month.get_active_text(), "Avril");
  EXPECT_EQ(w.month_chooser.spin_year.get_value_as_int(), 2027);
  EXPECT_EQ(month().invoice_rows(),
            (std::vector<std::vector<std::string>>{
                {"Alpha Café", "du 01/04/2027 au 30/06/2027", "4\u00a0050,00\u00a0€", "810,00\u00a0€",
                 "4\u00a0860,00\u00a0€", "à émettre"},
                {"Beta Librairie", "du 01/04/2027 au 30/04/2027", "1\u00a0100,00\u00a0€",
                 "220,00\u00a0€", "1\u00a0320,00\u00a0€", "à émettre"}}));
  ASSERT_EQ(month().left_out_rows().size(), 1u);
  EXPECT_EQ(month().left_out_rows()[0][0], "Gamma Presse");
  EXPECT_TRUE(contains(month().left_out_rows()[0][1], "« Loyer base Annuel H.T »"));
  EXPECT_EQ(month().left_out_caption(),
            "Sans facture en Avril 2027 : 1 locataire écarté, 1 non facturé ce mois-ci");
  EXPECT_EQ(w.label_totals.get_text(),
            "2 factures : 5\u00a0150,00\u00a0€ HT, 1\u00a0030,00\u00a0€ de TVA, 6\u00a0180,00\u00a0€ "
            "TTC (0 émise, 2 à émettre)");
  EXPECT_EQ(w.label_notice.get_text(), "");
  EXPECT_EQ(month().selected(), 0);
  ASSERT_TRUE(w.page_shown());
  EXPECT_TRUE(w.page_shown()->is_draft());
  EXPECT_EQ(w.page_shown()->tenant.company, "Alpha Café");
  EXPECT_EQ(w.page_shown()->issue_date, (CalendarDate{2027, 4, 2}));

  // The page is drawn in the window, scaled to fit.
  bool drawn = false;
  auto seen = w.page_view.signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) { return drawn = true, false; }, false);
  w.page_view.queue_draw();
  EXPECT_TRUE(loop_until([&] { return drawn; }, 5));
  seen.disconnect();

  month().select(1);
  EXPECT_EQ(w.page_shown()->tenant.company, "Beta Librairie");

  // Another month: its own list; previewing issues nothing, prints nothing.
  w.month_chooser.combo_month.set_active(4);  // May
  EXPECT_EQ(month().invoice_rows().size(), 2u);  // Beta, and Delta reviewed in February
  EXPECT_EQ(month().invoice_rows()[1][0], "Delta Fleurs");
  w.month_chooser.spin_year.set_value(2028);
  EXPECT_EQ(month().invoice_rows()[0][1], "du 01/05/2028 au 31/05/2028");
  EXPECT_EQ(journal_rows(), 0);
  EXPECT_EQ(capture.out, "");

  w.button_close.clicked();
  EXPECT_FALSE(w.get_visible());
}

// Saved as PDF: issued first, then written; the list shows the numbers; a
// second save reprints the same pages.
TEST_F(MonthInvoicesWindowTest, SavingThePdfIssuesTheMonthAndASecondSaveReprintsIt) {
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  std::string chosen_name, chosen_folder;
  accept_file_when_asked(chosen_name, chosen_folder);
  GlibCapture capture;
  w.button_save_pdf.clicked();
  const std::string first = dir.file("Factures-2027-04.pdf");
  ASSERT_TRUE(loop_until([&] { return exists(first) && !w.saving(); }));
  EXPECT_EQ(chosen_name, "Factures-2027-04.pdf");
  EXPECT_EQ(chosen_folder, dir.path());
  EXPECT_EQ(capture.take_out(),
            "PDF enregistré : " + first + " (Avril 2027, 2 factures, 2 numérotées)\n");
  EXPECT_EQ(journal_rows(), 2);
  EXPECT_EQ(month().invoice_rows()[0][5], "2027-0001");
  EXPECT_EQ(month().invoice_rows()[1][5], "2027-0002");
  EXPECT_TRUE(contains(w.label_totals.get_text(), "(2 émises, 0 à émettre)"));
  EXPECT_EQ(w.label_notice.get_text(),
            "2 factures enregistrées dans « " + first +
                " » (2 numérotées maintenant : 2027-0001 à 2027-0002).");
  // Beta stays selected from March, where it was alone; its page is now
  // the issued one.
  EXPECT_EQ(month().selected(), 1);
  ASSERT_TRUE(w.page_shown());
  EXPECT_EQ(w.page_shown()->number, "2027-0002");

  const std::string text = pdf_text(first);
  for (const char* expected :
       {"Avis d'échéance / Facture n° 2027-0001", "Avis d'échéance / Facture n° 2027-0002",
        "Alpha Café", "Beta Librairie", "4 860,00 €", "1 320,00 €", "Date d'émission : 25/03/2027",
        "IBAN : FR76 3000 6000 0112 3456 7890 189", "SIRET : 73282932000074",
        "Pénalités de retard : trois fois le taux d'intérêt légal",
        "Indemnité forfaitaire pour frais de recouvrement : 40 €"})
    EXPECT_TRUE(contains(text, expected)) << expected << "\n" << text;
  EXPECT_FALSE(contains(text, "PROJET"));
  EXPECT_FALSE(contains(text, "Gamma"));

  // A day later, a rent changed: the issued pages come back unchanged.
  probe->month_invoices().today = [] { return CalendarDate{2027, 3, 26}; };
  {
    GlibCapture quiet;
    exec_sql("default_customer.db", "UPDATE Customer SET AnnualRentPreTax='30000' WHERE CompanyName='Beta Librairie'");
  }
  const std::string second = dir.file("reprint.pdf");
  ASSERT_TRUE(w.save_pdf(second));
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_EQ(pdf_text(second), text);
  EXPECT_EQ(journal_rows(), 2);
  EXPECT_TRUE(contains(w.label_notice.get_text(), "aucune nouvelle, toutes réimprimées à l'identique"));
}

// No company record: every draft is previewed; issuing is refused with
// where to fill it, before any file is asked for, and nothing is numbered.
TEST_F(MonthInvoicesWindowTest, WithoutACompanyTheMonthIsPreviewedButNotIssued) {
  {
    GlibCapture quiet;
    exec_sql("default_customer.db", "DELETE FROM Company");
  }
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  EXPECT_EQ(month().invoice_rows().size(), 2u);
  ASSERT_TRUE(w.page_shown());
  EXPECT_TRUE(w.page_shown()->is_draft());
  EXPECT_TRUE(contains(w.label_notice.get_text(), "la société n'est pas renseignée"))
      << w.label_notice.get_text();
  EXPECT_TRUE(contains(w.label_notice.get_text(), "Société > Modification donnée"));

  bool asked = false;
  answer_when_shown([&](Gtk::Window& shown) {
    if (!dynamic_cast<Gtk::FileChooserDialog*>(&shown)) return false;
    asked = true;
    static_cast<Gtk::Dialog&>(shown).response(Gtk::RESPONSE_CANCEL);
    return true;
  }, 1);
  w.button_save_pdf.clicked();
  run_main_loop_for(200);
  EXPECT_FALSE(asked);
  ASSERT_TRUE(month().problem().get_visible());
  EXPECT_EQ(problem_texts()[0], "Les factures n'ont pas été émises.");
  EXPECT_TRUE(contains(problem_texts()[1], "Société > Modification donnée")) << problem_texts()[1];
  month().problem().response(Gtk::RESPONSE_CLOSE);

  EXPECT_FALSE(w.save_pdf(dir.file("x.pdf")));
  EXPECT_FALSE(exists(dir.file("x.pdf")));
  EXPECT_FALSE(w.print(Gtk::PRINT_OPERATION_ACTION_EXPORT, dir.file("y.pdf")));
  EXPECT_FALSE(exists(dir.file("y.pdf")));
  month().problem().response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(journal_rows(), 0);
}

// Another program holds the register's lock: nothing is numbered, nothing
// written, and "Réessayer" does it all once the lock is gone.
TEST_F(MonthInvoicesWindowTest, ALockedRegisterIsToldWithRéessayerAndNoNumberIsUsed) {
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open("default_customer.db", &raw), SQLITE_OK);
  Connection other(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string path = dir.file("Factures-2027-04.pdf");
  lock_wait::begin_action();
  // Read, then refused by the lock when it comes to issue.
  EXPECT_TRUE(w.save_pdf(path));
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_FALSE(exists(path));
  ASSERT_TRUE(month().problem().get_visible());
  EXPECT_EQ(problem_texts()[0], "Les factures n'ont pas été émises.");
  EXPECT_TRUE(contains(problem_texts()[1], "verrouillé")) << problem_texts()[1];
  EXPECT_TRUE(contains(problem_texts()[1], "Aucune facture n'a été numérotée"));
  Gtk::Widget* retry = month().problem().get_widget_for_response(ProblemDialog::kRetry);
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->get_visible());
  ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(journal_rows(), 0);

  month().problem().response(ProblemDialog::kRetry);
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(month().problem().get_visible());
  EXPECT_EQ(month().invoice_rows()[0][5], "2027-0001");
  EXPECT_TRUE(contains(pdf_text(path), "Facture n° 2027-0001"));
}

// The PDF cannot be written: no file, the invoices stay issued, and the
// next save prints them under the same numbers.
TEST_F(MonthInvoicesWindowTest, AFailedPdfWriteIsToldAndTheInvoicesStayIssued) {
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  w.save_pdf(dir.file("absent/Factures-2027-04.pdf"));
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_FALSE(exists(dir.file("absent")));
  ASSERT_TRUE(month().problem().get_visible());
  EXPECT_EQ(problem_texts()[0], "Le PDF n'a pas été enregistré.");
  EXPECT_TRUE(contains(problem_texts()[1], "dossier introuvable")) << problem_texts()[1];
  EXPECT_TRUE(contains(problem_texts()[1], "sous les mêmes numéros"));
  EXPECT_FALSE(month().problem().get_widget_for_response(ProblemDialog::kRetry)->get_visible());
  month().problem().response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(journal_rows(), 2);
  EXPECT_EQ(month().invoice_rows()[1][5], "2027-0002");

  ASSERT_TRUE(w.save_pdf(dir.file("Factures-2027-04.pdf")));
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_EQ(journal_rows(), 2);
  const std::string text = pdf_text(dir.file("Factures-2027-04.pdf"));
  EXPECT_TRUE(contains(text, "Facture n° 2027-0001"));
  EXPECT_TRUE(contains(text, "Facture n° 2027-0002"));
}

// "Enregistrer les factures électroniques…": a folder is asked for, the
// month is issued, and each invoice that can be valid is written there as
// its Factur-X file; the others are listed with what is missing and where
// to fill it. Alpha Café has its billing details; Beta Librairie has none.
TEST_F(MonthInvoicesWindowTest, ElectronicInvoicesAreWrittenOnlyWhenValidAndTheOthersListed) {
  {
    GlibCapture quiet;
    SqliteRegister writer{std::string("default_customer.db")};
    std::vector<TenantRow> rows;
    ASSERT_TRUE(writer.read_tenants(rows).done());
    for (TenantRow& row : rows) {
      if (row.record.CompanyName != "Alpha Café") continue;
      TenantDetails details;
      details.town = "Lyon";
      details.siren = "552100554";
      ASSERT_TRUE(writer.update_tenant_and_details(row.identity, row.record, row.record,
                                                   std::nullopt, details)
                      .done());
    }
  }
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  const std::string folder = dir.file("électroniques");
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  gint64 folder_asked = 0;
  answer_when_shown([&folder, &folder_asked](Gtk::Window& shown) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&shown);
    if (!chooser) return false;
    if (!go_to_folder(*chooser, folder, folder_asked)) return false;
    chooser->response(Gtk::RESPONSE_ACCEPT);
    return true;
  });
  GlibCapture capture;
  w.button_save_einvoices.clicked();
  const std::string written = folder + "/2027-0001 Alpha Café.pdf";
  ASSERT_TRUE(loop_until([&] { return month().problem().get_visible(); }));
  EXPECT_TRUE(exists(written));
  EXPECT_FALSE(exists(folder + "/2027-0002 Beta Librairie.pdf"));
  EXPECT_EQ(journal_rows(), 2);  // both issued, as the PDF save does
  const std::string refused =
      "2027-0002 « Beta Librairie » : SIREN du locataire manquant (Locataires > Modification "
      "Locataire > Facturation) ; ville du locataire manquante (Locataires > Modification "
      "Locataire > Facturation)";
  EXPECT_EQ(capture.take_out(), "Factures électroniques enregistrées : " + folder +
                                    " (Avril 2027, 1 écrites, 1 non écrites)\nFacture électronique non écrite : " +
                                    refused + "\n");
  EXPECT_EQ(w.label_notice.get_text(), "1 facture électronique enregistrée dans « " + folder +
                                           " », 1 non écrite (à compléter : voir la liste).");
  EXPECT_EQ(problem_texts()[0], "Ces factures électroniques n'ont pas été écrites.");
  EXPECT_TRUE(contains(problem_texts()[1], refused)) << problem_texts()[1];
  month().problem().response(Gtk::RESPONSE_CLOSE);
  // Listed with the tenants left out, while April is shown.
  const std::vector<std::string> listed = {
      "Beta Librairie", "facture électronique 2027-0002 non écrite : SIREN du locataire manquant "
                        "(Locataires > Modification Locataire > Facturation) ; ville du locataire "
                        "manquante (Locataires > Modification Locataire > Facturation)"};
  const auto rows = month().left_out_rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), listed), rows.end());
  EXPECT_TRUE(contains(command_output("qpdf --list-attachments '" + written + "'"), "factur-x.xml"));

  // As the tenant record stands, and rents the landlord says carry no VAT.
  w.buyer_of = buyer_from_invoice;
  {
    GlibCapture quiet;
    CompanyRecord company = sample_company("0");
    company.rents_subject_to_vat = "non";
    SqliteRegister writer{std::string("default_customer.db")};
    CompanyFields stored;
    bool exists_now = false;
    ASSERT_TRUE(writer.read_company(stored, exists_now).done());
    ASSERT_TRUE(writer.write_company(stored, company.to_fields()).done());
  }
  const std::string may = dir.file("mai");
  ASSERT_EQ(g_mkdir(may.c_str(), 0700), 0);
  w.month_chooser.combo_month.set_active(4);
  drain_events();
  EXPECT_TRUE(w.save_einvoices(may));
  EXPECT_FALSE(w.save_einvoices(may)) << "once at a time";
  EXPECT_TRUE(loop_until([&] { return month().problem().get_visible(); }));
  EXPECT_FALSE(w.writing_einvoices());
  DIR* d = opendir(may.c_str());
  int files = 0;
  while (dirent* e = readdir(d)) files += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(w.label_notice.get_text(), "0 facture électronique enregistrée dans « " + may +
                                           " », 2 non écrites (à compléter : voir la liste). Les loyers ne "
                                           "sont pas soumis à la TVA : la facture électronique n'est pas "
                                           "obligatoire.");
  EXPECT_TRUE(contains(problem_texts()[1], "SIREN du locataire manquant")) << problem_texts()[1];
}

// Printed through GTK, here straight into a PDF: the same pages, issued.
TEST_F(MonthInvoicesWindowTest, PrintingIssuesTheMonthAndDrawsTheSamePages) {
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  const std::string printed = dir.file("imprime.pdf");
  GlibCapture capture;
  ASSERT_TRUE(w.print(Gtk::PRINT_OPERATION_ACTION_EXPORT, printed));
  EXPECT_EQ(capture.take_out(), "Impression : Avril 2027, 2 factures, 2 numérotées\n");
  EXPECT_EQ(journal_rows(), 2);
  const std::string text = pdf_text(printed);
  const std::string info = command_output(std::string(PDFINFO) + " '" + printed + "'");
  EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 2) << info;
  EXPECT_TRUE(contains(text, "Avis d'échéance / Facture n° 2027-0001"));
  EXPECT_TRUE(contains(text, "Avis d'échéance / Facture n° 2027-0002"));
  ASSERT_TRUE(w.save_pdf(dir.file("saved.pdf")));
  ASSERT_TRUE(wait_for_save(w));
  EXPECT_EQ(pdf_text(dir.file("saved.pdf")), text);
}

namespace {

// The file printer's name, as the print dialog lists it.
gboolean take_file_printer(GtkPrinter* printer, gpointer name) {
  if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
  *static_cast<std::string*>(name) = gtk_printer_get_name(printer);
  return TRUE;
}

// The print dialog goes away as it answers: answered from the main loop,
// once the answer's caller is done with it.
void respond_later(Gtk::Window& dialog, int response) {
  struct Answer {
    GtkDialog* dialog;
    int response;
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        gtk_dialog_response(answer->dialog, answer->response);
        g_object_unref(answer->dialog);
        delete answer;
        return G_SOURCE_REMOVE;
      },
      new Answer{GTK_DIALOG(g_object_ref(dialog.gobj())), response});
}

}  // namespace

// "Imprimer Factures": the window and its print dialog at once. Cancelled,
// nothing is issued; printed to a file, the month is issued and printed.
TEST_F(MonthInvoicesWindowTest, ImprimerFacturesOpensTheWindowAndItsPrintDialog) {
  // The file printer alone: CUPS wants a system bus that the tests lack.
  GtkSettings* toolkit = gtk_settings_get_default();
  gchar* backends = nullptr;
  g_object_get(toolkit, "gtk-print-backends", &backends, nullptr);
  g_object_set(toolkit, "gtk-print-backends", "file", nullptr);
  struct Restore {
    GtkSettings* settings;
    gchar* backends;
    ~Restore() {
      g_object_set(settings, "gtk-print-backends", backends, nullptr);
      g_free(backends);
    }
  } restore{toolkit, backends};
  start();
  bool answered = false;
  answer_when_shown([&](Gtk::Window& shown) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(shown.gobj())) return false;
    if (answered) return true;
    // The current month, March: Beta alone is invoiced.
    EXPECT_TRUE(invoices().get_visible());
    EXPECT_EQ(month().invoice_rows().size(), 1u);
    respond_later(shown, GTK_RESPONSE_CANCEL);
    return answered = true;
  });
  probe->item("Imprimer Factures").activate();
  ASSERT_TRUE(loop_until([&] { return answered; }));
  run_main_loop_for(100);
  EXPECT_TRUE(invoices().get_visible());
  EXPECT_EQ(invoices().month_chooser.combo_month.get_active_text(), "Mars");
  EXPECT_EQ(journal_rows(), 0);

  // The file printer, told where to write; "Imprimer" once it is chosen.
  std::string printer;
  gtk_enumerate_printers(take_file_printer, &printer, nullptr, TRUE);
  ASSERT_FALSE(printer.empty());
  const std::string output = dir.file("dialogue.pdf");
  auto settings = Gtk::PrintSettings::create();
  settings->set_printer(printer);
  settings->set(GTK_PRINT_SETTINGS_OUTPUT_URI, Glib::filename_to_uri(output));
  settings->set(GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  month().print_settings() = settings;
  answered = false;
  answer_when_shown([&](Gtk::Window& shown) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(shown.gobj())) return false;
    GtkPrinter* selected = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(shown.gobj()));
    if (answered) return true;
    if (!selected || printer != gtk_printer_get_name(selected)) return false;
    respond_later(shown, GTK_RESPONSE_OK);
    return answered = true;
  });
  invoices().show_month(4, 2027);
  invoices().button_print.clicked();
  ASSERT_TRUE(loop_until([&] { return answered; }));
  ASSERT_TRUE(loop_until([&] { return exists(output); }));
  EXPECT_EQ(journal_rows(), 2);
  EXPECT_TRUE(contains(pdf_text(output), "Facture n° 2027-0002"));
}

TEST_F(MonthInvoicesWindowTest, TheJournalOfTheYearIsExportedForTheAccountant) {
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  // Nothing issued yet: said so, no file asked for.
  w.button_export_journal.clicked();
  ASSERT_TRUE(month().problem().get_visible());
  EXPECT_EQ(problem_texts()[0], "Le journal 2027 est vide.");
  month().problem().response(Gtk::RESPONSE_CLOSE);

  ASSERT_TRUE(w.save_pdf(dir.file("avril.pdf")));
  ASSERT_TRUE(wait_for_save(w));
  std::string chosen, folder;
  accept_file_when_asked(chosen, folder);
  GlibCapture capture;
  w.button_export_journal.clicked();
  ASSERT_TRUE(loop_until([&] { return exists(dir.file("Journal-2027.csv")) && !w.saving(); }));
  EXPECT_EQ(chosen, "Journal-2027.csv");
  const std::string csv = read_file(dir.file("Journal-2027.csv"));
  EXPECT_EQ(csv,
            "\xef\xbb\xbfNuméro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC\r\n"
            "2027-0001;25/03/2027;411ALPHA;Alpha Café;du 01/04/2027 au 30/06/2027;4050,00;810,00;4860,00\r\n"
            "2027-0002;25/03/2027;411BETA;Beta Librairie;du 01/04/2027 au 30/04/2027;1100,00;220,00;1320,00\r\n");
  EXPECT_EQ(capture.take_out(),
            "Journal exporté : " + dir.file("Journal-2027.csv") + " (2 factures de 2027)\n");

  EXPECT_FALSE(w.export_journal(dir.file("absent/j.csv")));
  ASSERT_TRUE(month().problem().get_visible());
  EXPECT_EQ(problem_texts()[0], "Le journal n'a pas été exporté.");
  month().problem().response(Gtk::RESPONSE_CLOSE);
}

// A tenant added by another program, and invoices issued by another: the
// open list follows without a click.
TEST_F(MonthInvoicesWindowTest, TheListFollowsChangesMadeElsewhere) {
  start();
  open_april();
  auto& shared = dynamic_cast<SqliteRegister&>(probe->tenant_register());
  {
    GlibCapture quiet;
    SqliteRegister other{std::string("default_customer.db")};
    CustomerDataCustomer added = sample_tenant("Aaron Primeurs");
    added.AccountingCoding = "411AARON";
    ASSERT_TRUE(other.add_tenant(added).done());
    lock_wait::begin_action();
    ASSERT_TRUE(issue_month_invoices(other, 4, 2027, kToday).done());
  }
  GlibCapture quiet;
  ASSERT_TRUE(shared.look_for_changes());
  drain_events();
  const auto rows = month().invoice_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "Aaron Primeurs");
  EXPECT_EQ(rows[0][5], "2027-0001");
  EXPECT_EQ(rows[2][5], "2027-0003");
  // The invoice shown stays the one that was selected, Beta's from March.
  ASSERT_TRUE(invoices().page_shown());
  EXPECT_EQ(invoices().page_shown()->tenant.company, "Beta Librairie");
  EXPECT_EQ(invoices().page_shown()->number, "2027-0003");
}

// The preview of a cell keeps its three lines and adds the period, the
// amount due and "Facture…", which opens the month on that invoice.
TEST_F(MonthInvoicesWindowTest, TheCellPreviewTellsTheAmountAndOpensTheMonthOnItsInvoice) {
  start();
  GlibCapture capture;
  // Beta Librairie, monthly: row 2; its April cell.
  static_cast<Gtk::Button*>(probe->grid().get_child_at(4, 2))->clicked();
  EXPECT_EQ(capture.take_out(), "");
  BillingBilling& preview = probe->billing();
  std::vector<std::string> shown;
  for (Gtk::Label* label : find_all<Gtk::Label>(preview))
    if (label->is_visible()) shown.push_back(label->get_text());
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Société Beta Librairie", "Facture de Avril", "Loyer Annuel HT 12000€",
                       "Période : du 01/04/2027 au 30/04/2027",
                       "Montant dû TTC : 1\u00a0320,00\u00a0€", "Facture…"}));
  preview.button_invoice.clicked();
  EXPECT_TRUE(invoices().get_visible());
  EXPECT_EQ(invoices().month_chooser.combo_month.get_active_text(), "Avril");
  EXPECT_EQ(month().selected(), 1);
  EXPECT_EQ(invoices().page_shown()->tenant.company, "Beta Librairie");

  // Gamma's rent cannot be read: its reason in place of the amount.
  static_cast<Gtk::Button*>(probe->grid().get_child_at(4, 4))->clicked();
  std::vector<std::string> lines = label_texts(preview);
  EXPECT_EQ(lines[0], "Société Gamma Presse");
  EXPECT_TRUE(contains(lines[4], "« Gamma Presse » : « Loyer base Annuel H.T »")) << lines[4];

  // Issued: the amount of the invoice issued, with its number.
  ASSERT_TRUE(invoices().save_pdf(dir.file("avril.pdf")));
  ASSERT_TRUE(wait_for_save(invoices()));
  static_cast<Gtk::Button*>(probe->grid().get_child_at(4, 2))->clicked();
  EXPECT_EQ(label_texts(preview)[4], "Montant dû TTC : 1\u00a0320,00\u00a0€ (facture n° 2027-0002)");
}

namespace {

// Chooses `path` in the save dialog that shows up next, as typed there.
void choose_file_when_asked(const std::string& path) {
  auto accepted = std::make_shared<gint64>(0);
  auto folder_asked = std::make_shared<gint64>(0);
  const std::string folder = Glib::path_get_dirname(path), name = Glib::path_get_basename(path);
  answer_when_shown([=](Gtk::Window& shown) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&shown);
    if (!chooser) return false;
    if (*accepted) {
      // The chooser looks the file up before it lets an answer through; on
      // a loaded machine that look-up is sometimes dropped: answered again.
      if (g_get_monotonic_time() - *accepted > 1'000'000) {
        chooser->response(Gtk::RESPONSE_ACCEPT);
        *accepted = g_get_monotonic_time();
      }
      return true;
    }
    go_to_folder(*chooser, folder, *folder_asked);
    if (chooser->get_current_name() != name) chooser->set_current_name(name);
    if (chooser->get_filename() != path) return false;
    chooser->response(Gtk::RESPONSE_ACCEPT);
    *accepted = g_get_monotonic_time();
    return true;
  });
}

}  // namespace

// No save writes over what the program holds: each way of saving, to the
// register, its journal, a copy kept before an upgrade and tenant.conf, each
// through a link named as that save names its files, and to the register
// by its own name. Each is refused with its reason, by the window that
// saves, and leaves the file as it was (a journal not made).
TEST_F(MonthInvoicesWindowTest, NoSaveWritesOverWhatTheProgramHolds) {
  GtkSettings* toolkit = gtk_settings_get_default();
  gchar* backends = nullptr;
  g_object_get(toolkit, "gtk-print-backends", &backends, nullptr);
  g_object_set(toolkit, "gtk-print-backends", "file", nullptr);
  struct Restore {
    GtkSettings* settings;
    gchar* backends;
    ~Restore() {
      g_object_set(settings, "gtk-print-backends", backends, nullptr);
      g_free(backends);
    }
  } restore{toolkit, backends};
  write_file(dir.file("default_customer.db.avant-v1"), "copie gardée");
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  std::string printer;
  gtk_enumerate_printers(take_file_printer, &printer, nullptr, TRUE);
  ASSERT_FALSE(printer.empty());
  // "Imprimer dans un fichier", the file named in the print dialog.
  const auto print_to = [&](const std::string& path) {
    auto settings = Gtk::PrintSettings::create();
    settings->set_printer(printer);
    settings->set(GTK_PRINT_SETTINGS_OUTPUT_URI, Glib::filename_to_uri(path));
    settings->set(GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    month().print_settings() = settings;
    auto answered = std::make_shared<bool>(false);
    answer_when_shown([printer, answered](Gtk::Window& shown) {
      if (!GTK_IS_PRINT_UNIX_DIALOG(shown.gobj())) return false;
      if (*answered) return true;
      GtkPrinter* selected =
          gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(shown.gobj()));
      if (!selected || printer != gtk_printer_get_name(selected)) return false;
      respond_later(shown, GTK_RESPONSE_OK);
      return *answered = true;
    });
    // The dialog's own question about a file already there: "Remplacer".
    answer_when_shown([](Gtk::Window& shown) {
      Gtk::Window* parent = shown.get_transient_for();
      if (!dynamic_cast<Gtk::MessageDialog*>(&shown) || !parent ||
          !GTK_IS_PRINT_UNIX_DIALOG(parent->gobj()))
        return false;
      static_cast<Gtk::Dialog&>(shown).response(Gtk::RESPONSE_ACCEPT);
      return true;
    }, 5);
    w.button_print.clicked();
  };
  const struct {
    const char* save;
    const char* extension;
    std::function<void(const std::string&)> run;
    ProblemDialog& dialog;
  } saves[] = {
      {"Enregistrer en PDF", ".pdf",
       [&w](const std::string& path) {
         w.save_pdf(path);
         wait_for_save(w);
       },
       month().problem()},
      {"Exporter le journal", ".csv",
       [&w](const std::string& path) {
         w.export_journal(path);
         wait_for_save(w);
       },
       month().problem()},
      {"Imprimer dans un fichier", ".pdf", print_to, month().problem()},
      {"Exporter en PDF", ".pdf",
       [&w](const std::string& path) { w.print(Gtk::PRINT_OPERATION_ACTION_EXPORT, path); },
       month().problem()},
      {"Sauver donnée", ".velmora-societe",
       [this](const std::string& path) { probe->save_company_file(path, sample_company()); },
       probe->problem()},
      {"Enregistrer Données Locataires", ".db",
       [this](const std::string& path) {
         choose_file_when_asked(path);
         probe->item("Enregistrer Données Locataires").activate();
       },
       probe->problem()},
  };
  const struct {
    const char* file;
    const char* why;
  } held[] = {
      {"default_customer.db", "le registre ouvert"},
      {"default_customer.db-journal", "(-journal)"},
      {"default_customer.db.avant-v1", "avant sa mise à jour"},
      {"tenant.conf", "tenant.conf"},
  };
  const auto contents = [this](const char* file) {
    return exists(dir.file(file)) ? read_file(dir.file(file)) : std::string("(absent)");
  };
  std::vector<std::string> before;
  for (const auto& h : held) before.push_back(contents(h.file));
  for (const auto& s : saves) {
    std::vector<std::pair<std::string, const char*>> destinations;
    for (const auto& h : held) {
      const std::string link = dir.file(std::string("lien-") + std::to_string(destinations.size()) +
                                        s.extension);
      std::filesystem::create_symlink(h.file, link);
      destinations.emplace_back(link, h.why);
    }
    if (std::string(s.extension) == ".db")
      destinations.emplace_back(dir.file("default_customer"), "le registre ouvert");
    for (const auto& [destination, why] : destinations) {
      SCOPED_TRACE(std::string(s.save) + " -> " + destination);
      GlibCapture quiet;
      s.run(destination);
      ASSERT_TRUE(wait_until([&] { return s.dialog.get_visible(); }, 5000));
      const std::string told = label_texts(s.dialog).at(1);
      EXPECT_TRUE(contains(told, "ne peut pas être écrit : ")) << told;
      EXPECT_TRUE(contains(told, why)) << told;
      s.dialog.response(Gtk::RESPONSE_CLOSE);
      drain_events();
      for (std::size_t i = 0; i < std::size(held); ++i)
        EXPECT_TRUE(contents(held[i].file) == before[i]) << held[i].file << " written over";
      if (destination != dir.file("default_customer")) {
        EXPECT_TRUE(std::filesystem::is_symlink(destination));
      }
    }
    for (const auto& [destination, why] : destinations) std::filesystem::remove(destination);
  }
  EXPECT_EQ(journal_rows(), 0);  // nothing issued for a PDF not written
  EXPECT_EQ(probe->tenant_count(), 4);
}

// A credit note on one of the month's invoices gets its own Factur-X file
// beside them: type 381, naming the invoice it corrects.
TEST_F(MonthInvoicesWindowTest, TheMonthsCreditNotesAreWrittenAsElectronicInvoicesToo) {
  {
    GlibCapture quiet;
    SqliteRegister writer{std::string("default_customer.db")};
    std::vector<TenantRow> rows;
    ASSERT_TRUE(writer.read_tenants(rows).done());
    for (TenantRow& row : rows) {
      if (row.record.CompanyName != "Alpha Café") continue;
      TenantDetails details;
      details.town = "Lyon";
      details.siren = "552100554";
      ASSERT_TRUE(writer.update_tenant_and_details(row.identity, row.record, row.record,
                                                   std::nullopt, details)
                      .done());
    }
    ASSERT_TRUE(issue_month_invoices(writer, 4, 2027, kToday).done());
    const CreditNoteIssue note = issue_credit_note_on(writer, "2027-0001", false, "100", "Geste commercial", kToday);
    ASSERT_TRUE(note.done()) << note.result.reason;
    ASSERT_EQ(note.issued.number, "2027-0003");
  }
  start();
  open_april();
  MonthInvoicesWindow& w = invoices();
  const std::string folder = dir.file("avril");
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  GlibCapture quiet;
  ASSERT_TRUE(w.save_einvoices(folder));
  ASSERT_TRUE(wait_for_save(w));
  const std::string written = folder + "/2027-0003 Alpha Café.pdf";
  ASSERT_TRUE(exists(written));
  const std::string xml = command_output("qpdf --show-attachment=factur-x.xml '" + written + "'");
  EXPECT_TRUE(contains(xml, "<ram:TypeCode>381</ram:TypeCode>")) << xml;
  EXPECT_TRUE(contains(xml, "<ram:IssuerAssignedID>2027-0001</ram:IssuerAssignedID>")) << xml;
  EXPECT_TRUE(contains(xml, "<ram:GrandTotalAmount>100.00</ram:GrandTotalAmount>")) << xml;
  // Its page is the credit note's, and the list's invoices are unchanged.
  EXPECT_TRUE(contains(pdf_text(written), "Avoir n° 2027-0003 sur la facture n° 2027-0001"));
  EXPECT_TRUE(exists(folder + "/2027-0001 Alpha Café.pdf"));
  EXPECT_EQ(month().invoice_rows().size(), 2u);
}

// Beta Librairie, billed for January by the month, is made quarterly: its
// February is then covered by no invoice. The list says so, and the button
// invoices exactly those days.
TEST_F(MonthInvoicesWindowTest, TheDaysNoInvoiceCoversAreSaidAndInvoicedExactly) {
  {
    GlibCapture quiet;
    SqliteRegister writer{std::string("default_customer.db")};
    ASSERT_TRUE(issue_month_invoices(writer, 1, 2027, CalendarDate{2027, 1, 2}).done());
    std::vector<TenantRow> rows;
    ASSERT_TRUE(writer.read_tenants(rows).done());
    for (TenantRow& row : rows) {
      if (row.record.CompanyName != "Beta Librairie") continue;
      CustomerDataCustomer quarterly = row.record;
      quarterly.RentPeriodicity = "Trimestrielle";
      ASSERT_TRUE(writer.update_tenant(row.identity, row.record, quarterly).done());
    }
  }
  const int before = journal_rows();
  start();
  probe->item("Aperçu Factures").activate();
  MonthInvoicesWindow& w = invoices();
  w.month_chooser.combo_month.set_active(1);
  drain_events();
  const std::vector<std::string> said = {"Beta Librairie",
                                         "« Beta Librairie » : jours non facturés du 01/02/2027 au 28/02/2027"};
  auto rows = month().left_out_rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), said), rows.end());
  ASSERT_TRUE(w.button_bill_days.get_sensitive());
  GlibCapture capture;
  w.button_bill_days.clicked();
  drain_events();
  EXPECT_EQ(journal_rows(), before + 1);
  // 12 000 € a year, quarterly from April: the January quarter is 3 000 €
  // of rent and 300 € of provisions for 90 days; February's 28 of them,
  // 3 000 × 28 / 90 = 933,33 € and 300 × 28 / 90 = 93,33 €.
  EXPECT_EQ(query("default_customer.db",
                  "SELECT FirstDay, LastDay, PreTaxCents FROM Invoice WHERE CompanyName='Beta Librairie' "
                  "ORDER BY Year, Sequence DESC LIMIT 1"),
            (Rows{{"2027-02-01", "2027-02-28", std::to_string(93333 + 9333)}}));
  rows = month().left_out_rows();
  EXPECT_EQ(std::find(rows.begin(), rows.end(), said), rows.end());
  EXPECT_FALSE(w.button_bill_days.get_sensitive());
}
