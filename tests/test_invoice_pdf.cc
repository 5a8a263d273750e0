#include "invoices/invoice_page.h"
#include "invoices/invoice_pdf.h"
#include "invoices/invoice_text.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// pdftotext gives the no-break spaces back as they were printed.
std::string normalised(std::string text) {
  for (const char* space : {"\u00a0", "\u202f"}) {
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, std::string(space).size(), " ");
  }
  return text;
}

std::vector<std::string> pdf_pages(const std::string& path) {
  std::string text = normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\f', start)) != std::string::npos; start = at + 1)
    pages.push_back(text.substr(start, at - start));
  return pages;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string artefacts() {
  const std::string dir = std::string(ARTIFACTS_DIR);
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

}  // namespace

TEST(InvoicePdf, EverythingIsOnThePage) {
  TempDir dir;
  const std::string path = dir.file("Factures-2027-04.pdf");
  const Invoice zero = [] {
    Invoice i = *make_invoice(sample_tenant("Beta Librairie"), sample_company("0"), 4, 2027,
                              CalendarDate{2027, 3, 25}).invoice;
    i.number = "2027-0003";
    return i;
  }();
  std::string error;
  ASSERT_TRUE(write_invoices_pdf(path, {sample_invoice("2027-0001"), sample_invoice(""), zero}, error)) << error;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"Factures-2027-04.pdf"});
  EXPECT_TRUE(contains(command_output(std::string(PDFINFO) + " '" + path + "'"), "595.28 x 841.89 pts (A4)"));

  const auto pages = pdf_pages(path);
  ASSERT_EQ(pages.size(), 3u);
  const std::string& first = pages[0];
  for (const char* expected : {
           "Avis d'échéance / Facture n° 2027-0001", "SCI des Tilleuls",
           "Société civile immobilière au capital de", "3 rue des Lilas", "69003 Lyon",
           "SIRET : 73282932000074", "N° TVA intracommunautaire : FR44732829320",
           "Alpha Café", "Mme Durand", "10 place Bellecour", "2e étage", "69002",
           "Locaux loués : 12 quai Saint-Antoine, Lyon", "Code Comptable : 411ALPHA",
           "Date d'émission : 25/03/2027", "Période : du 01/04/2027 au 30/06/2027",
           "Échéance : 01/04/2027", "Loyer du 01/04/2027 au 30/06/2027", "3 750,00 €",
           "Provisions pour charges", "300,00 €", "Total HT", "4 050,00 €",
           "TVA 20 %", "810,00 €", "Total TTC", "4 860,00 €", "Titulaire : SCI des Tilleuls",
           "Banque : Banque Une", "IBAN : FR76 3000 6000 0112 3456 7890 189", "BIC : BNPAFRPP",
           "Pénalités de retard : trois fois le taux d'intérêt légal",
           "Indemnité forfaitaire pour frais de recouvrement : 40 €",
           "Pas d'escompte pour paiement anticipé"})
    EXPECT_TRUE(contains(first, expected)) << expected << "\n" << first;
  EXPECT_FALSE(contains(first, "PROJET"));
  EXPECT_FALSE(contains(first, "TVA non applicable"));

  EXPECT_TRUE(contains(pages[1], "PROJET")) << pages[1];
  EXPECT_FALSE(contains(pages[1], "n° 2027")) << pages[1];
  EXPECT_TRUE(contains(pages[1], "4 860,00 €"));

  EXPECT_TRUE(contains(pages[2], "Avis d'échéance / Facture n° 2027-0003"));
  EXPECT_TRUE(contains(pages[2], "TVA non applicable, article 261 D 2° du CGI")) << pages[2];
  EXPECT_TRUE(contains(pages[2], "Net à payer"));
  EXPECT_FALSE(contains(pages[2], "TVA 20 %"));
  EXPECT_FALSE(contains(pages[2], "Total TTC"));

  // Pictures to look at, kept beside the build.
  const std::string prefix = artefacts() + "/invoice";
  EXPECT_EQ(std::system((std::string(PDFTOPPM) + " -png -r 80 '" + path + "' '" + prefix + "'").c_str()), 0);
  EXPECT_EQ(access((prefix + "-1.png").c_str(), R_OK), 0);
  EXPECT_EQ(access((prefix + "-2.png").c_str(), R_OK), 0);
}

namespace {

// The page's texts in the order they are drawn, every run of spaces and
// line ends one space: a phrase wrapped over lines reads whole.
std::vector<std::string> flowed_pages(const std::string& path) {
  const std::string raw = normalised(command_output(std::string(PDFTOTEXT) + " -raw '" + path + "' -"));
  std::vector<std::string> pages(1);
  for (char c : raw) {
    if (c == '\f') {
      pages.emplace_back();
    } else if (c == ' ' || c == '\n' || c == '\t') {
      if (!pages.back().empty() && pages.back().back() != ' ') pages.back() += ' ';
    } else {
      pages.back() += c;
    }
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

}  // namespace

// The page case by case: at a rate of VAT and at none, short and long
// names, optional fields left empty, issued late. What it says is read back
// from the PDF; that nothing is cut is read from the drawing itself: every
// text inside the page's text area, and Pango's word that none was
// ellipsized.
TEST(InvoicePdf, EachMentionIsOnThePageOrLeftOutForItsReason) {
  const std::string long_name =
      "Société Civile Immobilière des Grands Entrepôts Frigorifiques du Port Édouard Herriot de Lyon";
  const std::string long_address =
      "Zone industrielle des Entrepôts Frigorifiques, bâtiment C, quai numéro 14, allée des Tilleuls";
  struct Case {
    const char* what;
    const char* rate;
    std::string name;
    std::string address;
    bool optional_fields;
    bool debits;
    const char* term;
    CalendarDate issued;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const CalendarDate before{2027, 3, 25};
  const std::vector<std::string> identity = {
      "SCI des Tilleuls", "Société civile immobilière au capital de 1 000,00 €", "SIRET : 73282932000074",
      "RCS Lyon 732 829 320", "N° TVA intracommunautaire : FR44732829320",
      "Prestation de services : location de locaux", "Pénalités de retard", "Indemnité forfaitaire"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), identity.begin(), identity.end());
    return more;
  };
  const std::vector<Case> cases = {
      {"20 %", "20", "Alpha Café", "10 place Bellecour", true, false, nullptr, before,
       with({"Alpha Café", "10 place Bellecour", "Locaux loués : 12 quai Saint-Antoine, Lyon",
             "Code Comptable : 411ALPHA", "Échéance : 01/04/2027",
             "À régler au plus tard le 01/04/2027, par virement sur le compte :", "TVA 20 % 810,00 €",
             "Total TTC 4 860,00 €"}),
       {"Code IBAN", "TVA non applicable", "débits", "réception", "…"}},
      {"20 %, VAT on debits", "20", "Alpha Café", "10 place Bellecour", true, true, nullptr, before,
       with({"Option pour le paiement de la taxe d'après les débits"}), {"…"}},
      {"0 %", "0", "Alpha Café", "10 place Bellecour", true, true, nullptr, before,
       with({"TVA non applicable, article 261 D 2° du CGI", "Net à payer 4 050,00 €"}),
       {"261 D 1°", "TVA 20 %", "Total TTC", "débits", "Code IBAN", "…"}},
      {"long names", "20", long_name, long_address, true, false, nullptr, before,
       with({long_name, long_address}), {"…"}},
      {"long names at 0 %", "0", long_name + " " + long_name, long_address + " " + long_address, true,
       false, nullptr, before, with({long_name + " " + long_name, long_address + " " + long_address}), {"…"}},
      {"a town in Arabic, an emoji", "20", "مقهى الياسمين ☕", "شارع الملك فيصل، الرياض 🏢", true, false,
       nullptr, before, identity, {"…"}},
      {"optional fields empty", "20", "Alpha Café", "10 place Bellecour", false, false, nullptr, before,
       with({"Alpha Café"}), {"Locaux loués", "Code Comptable", "…"}},
      // 05/04 + 30 days: 25 more in April, 5 in May.
      {"issued late, 30 days", "20", "Alpha Café", "10 place Bellecour", true, false, "30",
       CalendarDate{2027, 4, 5},
       with({"Date d'émission : 05/04/2027", "Échéance : 05/05/2027",
             "À régler au plus tard le 05/05/2027"}),
       {"Échéance : 01/04/2027", "réception", "…"}},
      {"issued late, on receipt", "20", "Alpha Café", "10 place Bellecour", true, false, nullptr,
       CalendarDate{2027, 4, 2},
       with({"Échéance : 02/04/2027 (à réception)", "À régler à réception, le 02/04/2027"}),
       {"Échéance : 01/04/2027", "…"}},
  };
  std::vector<Invoice> invoices;
  for (const Case& c : cases) {
    CompanyRecord company = sample_company(c.rate);
    if (c.debits) company.vat_on_debits = std::string(CompanyRecord::kChosen);
    if (c.term) company.payment_term_days = std::string(c.term);
    CustomerDataCustomer tenant = sample_tenant(c.name);
    tenant.TenantAddress = c.address;
    if (!c.optional_fields) {
      tenant.RentedPropertyAddress = "";
      tenant.AccountingCoding.reset();
      tenant.ResponsibleName = "";
    }
    const InvoiceOutcome out = make_invoice(tenant, company, 4, 2027, c.issued);
    ASSERT_EQ(out.kind, InvoiceOutcomeKind::invoiced) << c.what << ": " << out.reason;
    invoices.push_back(*out.invoice);
    invoices.back().number = "2027-000" + std::to_string(invoices.size());
  }
  TempDir dir;
  const std::string path = dir.file("cases.pdf");
  std::string error;
  ASSERT_TRUE(write_invoices_pdf(path, invoices, error)) << error;
  const auto pages = flowed_pages(path);
  ASSERT_EQ(pages.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (const std::string& text : cases[i].present)
      EXPECT_TRUE(contains(pages[i], text)) << cases[i].what << ": " << text << "\n" << pages[i];
    for (const std::string& text : cases[i].absent)
      EXPECT_FALSE(contains(pages[i], text)) << cases[i].what << ": " << text << "\n" << pages[i];

    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(surface);
    {
      InvoicePainter painter(cr);
      painter.keep_boxes(true);
      painter.draw(invoices[i], 1.0);
      bool name_drawn = false;
      for (const PageBox& box : painter.last_boxes()) {
        name_drawn = name_drawn || box.text == cases[i].name;
        EXPECT_FALSE(box.ellipsized) << cases[i].what << ": " << box.text;
        EXPECT_GE(box.x, invoice_page::kMargin - 0.5) << cases[i].what << ": " << box.text;
        EXPECT_LE(box.x + box.width, invoice_page::kWidth - invoice_page::kMargin + 0.5)
            << cases[i].what << ": " << box.text;
        EXPECT_LE(box.y + box.height, invoice_page::kHeight - invoice_page::kMargin + 0.5)
            << cases[i].what << ": " << box.text;
      }
      EXPECT_TRUE(name_drawn) << cases[i].what;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

TEST(InvoicePdf, LongTextsStayOnThePageAndApart) {
  TempDir dir;
  const std::string path = dir.file("long.pdf");
  const Invoice invoice = long_texts_invoice();
  std::string error;
  ASSERT_TRUE(write_invoices_pdf(path, {invoice}, error)) << error;
  EXPECT_EQ(std::system((std::string(PDFTOPPM) + " -png -r 80 '" + path + "' '" + artefacts() + "/long'").c_str()), 0);

  // Every word poppler finds lies within the page's margins.
  const std::string boxes = command_output(std::string(PDFTOTEXT) + " -bbox '" + path + "' -");
  std::istringstream in(boxes);
  std::string line;
  int words = 0;
  while (std::getline(in, line)) {
    double x_min, y_min, x_max, y_max;
    const auto at = line.find("<word xMin=");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                          &x_min, &y_min, &x_max, &y_max), 4) << line;
    ++words;
    EXPECT_GE(x_min, invoice_page::kMargin - 1) << line;
    EXPECT_LE(x_max, invoice_page::kWidth - invoice_page::kMargin + 1) << line;
    EXPECT_GE(y_min, invoice_page::kMargin - 12) << line;
    EXPECT_LE(y_max, invoice_page::kHeight - invoice_page::kMargin + 1) << line;
  }
  EXPECT_GT(words, 50);
  const std::string text = normalised(command_output(std::string(PDFTOTEXT) + " -layout '" + path + "' -"));
  EXPECT_TRUE(contains(text, "2027-123456"));
  EXPECT_TRUE(contains(text, "IBAN : FR76 3000 6000 0112 3456 7890 189"));
  EXPECT_TRUE(contains(text, "Pénalités de retard"));
  EXPECT_TRUE(contains(text, "Période partielle"));
  // Amounts shrink to their column but are never broken across lines.
  for (const InvoiceLine& row : invoice.lines)
    EXPECT_TRUE(contains(text, normalised(format_amount(row.pre_tax)))) << format_amount(row.pre_tax) << "\n" << text;
  for (Cents amount : {invoice.pre_tax, invoice.vat, invoice.with_tax})
    EXPECT_TRUE(contains(text, normalised(format_amount(amount)))) << format_amount(amount);

  // Pango's own extents: inside the margins, and no two texts overlap.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(surface);
  InvoicePainter painter(cr);
  painter.keep_boxes(true);
  painter.draw(invoice, 1.0);
  const auto& placed = painter.last_boxes();
  EXPECT_LT(painter.last_font_scale(), 1.0);  // this one had to shrink
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const PageBox& a = placed[i];
    EXPECT_FALSE(a.ellipsized) << a.text.substr(0, 40);
    EXPECT_GE(a.x, invoice_page::kMargin - 0.5) << a.text.substr(0, 40);
    EXPECT_LE(a.x + a.width, invoice_page::kWidth - invoice_page::kMargin + 0.5) << a.text.substr(0, 40);
    EXPECT_GE(a.y, invoice_page::kMargin - 0.5);
    EXPECT_LE(a.y + a.height, invoice_page::kHeight - invoice_page::kMargin + 0.5) << a.text.substr(0, 40);
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const PageBox& b = placed[j];
      const bool apart = a.x + a.width <= b.x + 0.01 || b.x + b.width <= a.x + 0.01 ||
                         a.y + a.height <= b.y + 0.01 || b.y + b.height <= a.y + 0.01;
      EXPECT_TRUE(apart) << a.text.substr(0, 40) << " / " << b.text.substr(0, 40);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // An ordinary page needs no shrinking.
  cairo_surface_t* other = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* ocr = cairo_create(other);
  {
    InvoicePainter p(ocr);
    p.draw(sample_invoice(), 1.0);
    EXPECT_EQ(p.last_font_scale(), 1.0);
  }
  cairo_destroy(ocr);
  cairo_surface_destroy(other);
}

namespace {

struct Picture {
  int dark_top = 0;  // dark pixels in the top fifth
  int reddish = 0;   // pixels the watermark tints
};

Picture picture_of(const Invoice& invoice, const std::string& png) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 298, 421);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  draw_invoice_page(cr, invoice, 0.5);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  Picture seen;
  for (int y = 0; y < 421; ++y)
    for (int x = 0; x < 298; ++x) {
      const unsigned char* px = data + y * stride + x * 4;  // B, G, R
      if (px[0] < 128 && px[1] < 128 && px[2] < 128 && y < 84) ++seen.dark_top;
      if (px[2] > px[1] + 20) ++seen.reddish;
    }
  cairo_surface_write_to_png(surface, png.c_str());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return seen;
}

}  // namespace

TEST(InvoicePage, TheScreenDrawsTheSamePageAtItsScale) {
  const Picture issued = picture_of(sample_invoice(), artefacts() + "/screen-half-scale.png");
  EXPECT_GT(issued.dark_top, 100);  // the title and the landlord, scaled down
  EXPECT_EQ(issued.reddish, 0);
  // A draft has "PROJET" across it.
  const Picture draft = picture_of(sample_invoice(""), artefacts() + "/screen-draft.png");
  EXPECT_GT(draft.reddish, 3000);
}

TEST(InvoicePdf, AFailedWriteLeavesNoFileAndSaysWhyInFrench) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(write_invoices_pdf(dir.file("missing/out.pdf"), {sample_invoice()}, error));
  EXPECT_TRUE(contains(error, "dossier introuvable")) << error;
  EXPECT_TRUE(contains(error, "n'a pas pu être écrit")) << error;
  EXPECT_FALSE(write_invoices_pdf(dir.file("none.pdf"), {}, error));
  EXPECT_TRUE(entries(dir.path()).empty());

  // No permission: as an ordinary user, root passes every permission.
  const std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  EXPECT_TRUE(run_unprivileged([&] {
    std::string why;
    return !write_invoices_pdf(locked + "/out.pdf", {sample_invoice()}, why) &&
           contains(why, "permission refusée");
  }));
  EXPECT_TRUE(entries(locked).empty());

  // The disk fills up halfway: a file-size limit makes every write past
  // 16 KiB fail as a full disk would, with no privilege needed.
  const std::string target = dir.file("full.pdf");
  write_file(target, "the previous file");
  std::vector<Invoice> many(40, sample_invoice());
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool written = write_invoices_pdf(target, many, why);
    _exit(!written && contains(why, "fichier trop grand pour ce disque") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(target), "the previous file");  // untouched
  std::vector<std::string> left = entries(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"full.pdf", "locked"}));

  // With room, the same pages replace it.
  ASSERT_TRUE(write_invoices_pdf(target, many, error)) << error;
  EXPECT_EQ(pdf_pages(target).size(), 40u);
}

// The buyer's billing details: its town after its postal code, its country,
// SIREN and VAT number under its address, each line only when given; an
// issued invoice keeps them as printed.
TEST(InvoicePdf, TheBuyerIsNamedWithItsTownCountrySirenAndVatNumber) {
  TenantDetails details;
  details.town = "Lyon 2e";
  details.country = "France";
  details.siren = "732829320";
  details.vat_number = "FR44732829320";
  TenantDetails town_only;
  town_only.town = "Villeurbanne";
  town_only.country = "";
  struct Case {
    const char* what;
    const TenantDetails* details;
    std::vector<std::string> shown, absent;
  };
  const Case cases[] = {
      {"every detail", &details,
       {"69002 Lyon 2e", "France", "SIREN : 732829320", "N° TVA intracommunautaire : FR44732829320"},
       {}},
      {"a town alone", &town_only, {"69002 Villeurbanne"}, {"SIREN", "France"}},
      {"no details", nullptr, {"69002"}, {"SIREN", "France", "Lyon 2e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invoice invoice = *make_invoice(sample_tenant(), sample_company(), 4, 2027,
                                    CalendarDate{2027, 3, 25}, c.details)
                           .invoice;
    invoice.number = "2027-0001";
    // Issued, then reprinted from what the journal keeps.
    Invoice reprinted;
    std::string error;
    ASSERT_TRUE(invoice_from_text(invoice_to_text(invoice), reprinted, error)) << error;
    reprinted.number = invoice.number;
    TempDir dir;
    const std::string path = dir.file("facture.pdf");
    ASSERT_TRUE(write_invoices_pdf(path, {reprinted}, error)) << error;
    const auto pages = flowed_pages(path);
    ASSERT_EQ(pages.size(), 1u);
    // The buyer's block, as drawn: from "Locataire" to the premises let.
    const std::size_t from = pages[0].find("Locataire "), to = pages[0].find("Locaux loués");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string buyer = pages[0].substr(from, to - from);
    for (const std::string& text : c.shown) EXPECT_TRUE(contains(buyer, text)) << text << "\n" << buyer;
    for (const std::string& text : c.absent) EXPECT_FALSE(contains(buyer, text)) << text << "\n" << buyer;
  }
}
