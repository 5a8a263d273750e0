// "Avoir" on a register file of its own: what the invoice still holds, a
// refusal naming its field, the credit note issued and saved as a PDF read
// back, and a save over the register refused.
#include "billing/billing_type.h"
#include "invoices/month_invoices.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "windows/credit_note_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

// Runs the credit note window against a fresh SQLite register in a temporary folder, filled
// through the billing code rather than by hand. A test writes the company, adds tenants, issues
// the invoices of a month, and only then hands the register to the window, since the window has
// nothing to offer until invoices exist. Widgets are then driven directly, with drain_events after
// each step so that pending handlers run before anything is read. Results are checked from three
// sides: the window's labels and buttons, the rows in the database file, and the text taken back
// out of the PDF. The probe reaches the window's problem dialog for the refusal check.
struct CreditNoteWindowProbe {
  static ProblemDialog& problem(CreditNoteWindow& w) { return w.problem_dialog; }
};

namespace {

// Turns the no-break space and the narrow no-break space into plain spaces, so that an amount such
// as 1 320,00 € can be expected with ordinary spaces. Each pass removes one occurrence and puts
// back text that holds neither, so the inner loop ends.
std::string normalised(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, space.size(), " ");
  return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Opened from a tenant (the situation's "Avoir…"): every invoice of its
// account and none of another's, the newest first, each one chosen shown.
TEST(CreditNoteWindowTest, FromATenantItOffersTheInvoicesOfItsAccountNewestFirst) {
  TempDir dir;
  GlibCapture quiet;
  SqliteRegister shared{Text(dir.file("registre.db"))};
  ASSERT_EQ(shared.create(), 0);
  ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  for (const auto& [name, code] : {std::pair<const char*, const char*>{"Beta Librairie", "411BETA"},
                                   {"Gamma Optique", "411GAMMA"}}) {
    CustomerDataCustomer tenant = sample_tenant(name);
    tenant.AccountingCoding = code;
    tenant.RentPeriodicity = "Mensuelle";
    tenant.RentReview = billing_labels::months_fr[0];
    tenant.AnnualRentPreTax = "12000";
    ASSERT_TRUE(shared.add_tenant(tenant).done());
  }
  CustomerDataCustomer without = sample_tenant("Delta Sans Facture");
  without.AccountingCoding = "411DELTA";
  // April: 0001 Beta, 0002 Gamma; May: 0003 Beta, 0004 Gamma.
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2027, CalendarDate{2027, 4, 2}).done());
  ASSERT_TRUE(issue_month_invoices(shared, 5, 2027, CalendarDate{2027, 5, 2}).done());

  CreditNoteWindow window;
  window.set_register(shared);
  window.show_for_tenant("411BETA");
  drain_events();
  std::vector<std::string> offered;
  // Read before the walk below, which moves the selection: the window must have opened on the
  // newest invoice, row 0.
  const int active = window.combo_invoice.get_active_row_number();
  // The row count is not asked for: rows are chosen one after the other until the combo no longer
  // reports the row just set, which happens one past the last. An empty combo stops at row 0 and
  // leaves the list empty.
  for (int row = 0;; ++row) {
    window.combo_invoice.set_active(row);
    if (window.combo_invoice.get_active_row_number() != row) break;
    offered.push_back(window.combo_invoice.get_active_id());
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"2027-0003", "2027-0001"}));
  EXPECT_EQ(active, 0);
  // The walk ended past the last row, so an invoice has to be chosen again before the label can be
  // read.
  window.combo_invoice.set_active_id("2027-0001");
  drain_events();
  EXPECT_TRUE(contains(window.label_invoice.get_text(), "Facture n° 2027-0001 — Beta Librairie"))
      << window.label_invoice.get_text();
  EXPECT_TRUE(window.button_issue.get_sensitive());

  // No issued invoice bears this code. The same window is reused, so the text and the enabled
  // button left by Beta must both give way.
  window.show_for_tenant("411DELTA");
  drain_events();
  EXPECT_EQ(window.label_holds.get_text(), "Ce locataire n'a aucune facture émise.");
  EXPECT_FALSE(window.button_issue.get_sensitive());
}

TEST(CreditNoteWindowTest, IssuesWhatTheInvoiceHoldsAtMostAndSavesItAsAPage) {
  TempDir dir;
  const std::string path = dir.file("registre.db");
  GlibCapture quiet;
  SqliteRegister shared{Text(path)};
  ASSERT_EQ(shared.create(), 0);
  ASSERT_TRUE(shared.write_company({}, sample_company().to_fields()).done());
  // A month of 12 000 € of rent and 1 200 € of provisions a year: 1 000 €
  // and 100 € before tax, 220 € of VAT, 1 320 € with tax.
  CustomerDataCustomer beta = sample_tenant("Beta Librairie");
  beta.AccountingCoding = "411BETA";
  beta.RentPeriodicity = "Mensuelle";
  beta.RentReview = billing_labels::months_fr[0];
  beta.AnnualRentPreTax = "12000";
  ASSERT_TRUE(shared.add_tenant(beta).done());
  ASSERT_TRUE(issue_month_invoices(shared, 4, 2027, CalendarDate{2027, 4, 2}).done());

  CreditNoteWindow window;
  window.set_register(shared);
  // The window's clock is replaced, so the note is dated 15 April 2027, after the invoice of 2
  // April, whatever day the test runs.
  window.today = [] { return CalendarDate{2027, 4, 15}; };
  window.show_for_invoice("2027-0001");
  drain_events();
  EXPECT_TRUE(contains(normalised(window.label_holds.get_text()), "Elle porte encore 1 320,00 € TTC"))
      << window.label_holds.get_text();
  // No note has been issued yet, so there is no page to save.
  EXPECT_FALSE(window.button_save_pdf.get_sensitive());

  window.radio_amount.set_active(true);
  // One cent more than the 1 320,00 € the invoice holds, the smallest amount that must be refused.
  window.entry_amount.set_text("1320,01");
  window.entry_reason.set_text("Remise commerciale");
  window.button_issue.clicked();
  drain_events();
  ProblemDialog& problem = CreditNoteWindowProbe::problem(window);
  ASSERT_TRUE(problem.get_visible());
  std::string said;
  for (const std::string& line : label_texts(problem)) said += normalised(line) + "\n";
  EXPECT_TRUE(contains(said, "« Montant » : l'avoir de 1 320,01 € dépasse ce que la facture 2027-0001 porte "
                             "encore (1 320,00 €)"))
      << said;
  problem.hide();
  // The one row is the invoice itself: the refused note left nothing behind.
  EXPECT_EQ(query(path, "SELECT count(*) FROM Invoice"), (Rows{{"1"}}));

  // 320 € with tax: 266,67 € before tax, 53,33 € of VAT; of the 266,67 €,
  // the rent's share 266,67 × 1 000 / 1 100 = 242,43 €, 24,24 € of provisions.
  window.entry_amount.set_text("320");
  window.button_issue.clicked();
  drain_events();
  ASSERT_TRUE(window.issued_page());
  // Credit notes share the invoices' numbering, so the note follows 2027-0001 directly, and the
  // refused attempt used up no number.
  EXPECT_EQ(window.issued_page()->number, std::optional<std::string>("2027-0002"));
  EXPECT_TRUE(contains(normalised(window.label_holds.get_text()), "Elle porte encore 1 000,00 € TTC"));
  // The invoice still holds 1 000,00 €, yet the button goes off once a note is out, so a second
  // click cannot issue another.
  EXPECT_FALSE(window.button_issue.get_sensitive());
  ASSERT_TRUE(window.button_save_pdf.get_sensitive());

  // Never over the register, whatever name leads to it; elsewhere, the
  // page as the invoice's is drawn.
  ASSERT_EQ(symlink(path.c_str(), dir.file("lien.pdf").c_str()), 0);
  EXPECT_FALSE(window.save_pdf(dir.file("lien.pdf")));
  problem.hide();
  // Asks the database file itself, since a page written through the link would have replaced its
  // contents.
  EXPECT_EQ(query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  // Given without an extension; the page is read back below from avoir.pdf.
  ASSERT_TRUE(window.save_pdf(dir.file("avoir")));
  const std::string text =
      normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + dir.file("avoir.pdf") + "' -"));
  for (const char* part : {"Avoir n° 2027-0002 sur la facture n° 2027-0001", "Motif : Remise commerciale",
                           "Beta Librairie", "-242,43 €", "-24,24 €", "-266,67 €", "-53,33 €", "-320,00 €"})
    EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
  // Nothing to pay on a credit note.
  std::string flowing;
  // The layout kept by pdftotext may break a sentence over several lines. Every whitespace
  // character becomes one space and is dropped if a space already ends the result, so a line end
  // followed by an indent counts as a single space.
  for (char c : text)
    if (!(std::isspace(static_cast<unsigned char>(c)) && !flowing.empty() && flowing.back() == ' '))
      flowing += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
  EXPECT_TRUE(contains(flowing, "Porté au crédit du locataire, en déduction de la facture n° 2027-0001.")) << text;
  EXPECT_FALSE(contains(text, "À régler")) << text;
}

}  // namespace
