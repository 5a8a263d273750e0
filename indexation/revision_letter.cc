#include "indexation/revision_letter.h"

#include "billing/display_text.h"
#include "indexation/index_value.h"
#include "invoices/atomic_file.h"
#include "invoices/invoice_page.h"

#include <cairo-pdf.h>

using namespace invoice_page;

namespace {

Run run(std::string text, double size, bool bold = false, int max_lines = 3) {
  return Run{std::move(text), size, bold, Align::left, max_lines, false};
}

Block paragraph(std::vector<Run> runs, double space_before) {
  Block b;
  b.space_before = space_before;
  b.cells.push_back(Cell{0, kContentWidth, std::move(runs)});
  return b;
}

std::string index_text(IndexSeries series, const std::optional<IndexQuarter>& quarter, int hundredths) {
  std::string text = index_series_name(series);
  if (quarter) text += " " + quarter->label();
  return text + " : " + format_index_number(hundredths);
}

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<AtomicFile*>(closure);
  return file->write(reinterpret_cast<const char*>(data), length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

RevisionLetter make_revision_letter(const CompanyRecord& company, const CustomerDataCustomer& tenant,
                                    const LeaseClause& clause, const Revision& revision, const CalendarDate& date) {
  RevisionLetter letter;
  letter.landlord.name = displayable(company.company_name);
  letter.landlord.legal_form_and_capital = displayable(company.legal_form_and_capital);
  letter.landlord.address = displayable(company.address);
  letter.landlord.address_complement = displayable(company.address_complement);
  letter.landlord.postal_code = displayable(company.postal_code);
  letter.landlord.city = displayable(company.city);
  letter.landlord.siret = displayable(company.siret);
  letter.landlord.phone = displayable(company.phone);
  letter.landlord.email = displayable(company.email);
  letter.tenant.company = displayable(tenant.CompanyName);
  letter.tenant.contact = displayable(tenant.ResponsibleName);
  letter.tenant.address = displayable(tenant.TenantAddress);
  letter.tenant.address_complement = displayable(tenant.TenantAddressComplement);
  letter.tenant.postal_code = displayable(tenant.TenantPostalCode);
  letter.property_address = displayable(tenant.RentedPropertyAddress);
  letter.date = date;
  letter.clause = clause;
  letter.revision = revision;
  return letter;
}

std::string revision_formula(const Revision& r) {
  return format_amount(r.old_rent) + " × " + format_index_number(r.new_index) + " / " +
         format_index_number(r.current_index) + " = " + format_amount(r.uncapped_rent);
}

Model revision_letter_model(const RevisionLetter& letter) {
  const Revision& r = letter.revision;
  const double W = kContentWidth;
  Model model;

  Block head;
  Cell landlord{0, 0.54 * W, {}};
  const InvoiceLandlord& l = letter.landlord;
  landlord.runs.push_back(run(l.name, 12, true));
  for (const std::string* line : {&l.legal_form_and_capital, &l.address, &l.address_complement})
    if (!line->empty()) landlord.runs.push_back(run(*line, 9));
  const std::string town = l.postal_code.empty() ? l.city : l.city.empty() ? l.postal_code : l.postal_code + " " + l.city;
  if (!town.empty()) landlord.runs.push_back(run(town, 9));
  if (!l.siret.empty()) landlord.runs.push_back(run("SIRET : " + l.siret, 8.5));
  if (!l.phone.empty()) landlord.runs.push_back(run("Tél. : " + l.phone, 8.5));
  if (!l.email.empty()) landlord.runs.push_back(run("Courriel : " + l.email, 8.5));
  Cell dated{0.54 * W, 0.46 * W, {run((l.city.empty() ? std::string("Le ") : l.city + ", le ") + letter.date.french(), 9)}};
  head.cells = {landlord, dated};
  model.blocks.push_back(head);

  Block to;
  to.space_before = 18;
  Cell tenant{0.54 * W, 0.46 * W, {}};
  const InvoiceTenant& t = letter.tenant;
  tenant.runs.push_back(run(t.company, 11, true));
  for (const std::string* line : {&t.contact, &t.address, &t.address_complement, &t.postal_code})
    if (!line->empty()) tenant.runs.push_back(run(*line, 9));
  to.cells = {tenant};
  model.blocks.push_back(to);

  model.blocks.push_back(
      paragraph({run("Objet : révision annuelle du loyer au " + r.effective.french(), 11, true, 2)}, 26));
  if (!letter.property_address.empty())
    model.blocks.push_back(paragraph({run("Locaux loués : " + letter.property_address, 9.5)}, 6));
  model.blocks.push_back(paragraph({run("Madame, Monsieur,", 10)}, 18));

  std::vector<Run> clause;
  clause.push_back(run("Votre bail prévoit la révision annuelle du loyer selon l'indice " +
                           std::string(index_series_name(letter.clause.series)) + " publié par l'Insee, au " +
                           letter.clause.quarter_label() + " de chaque année.",
                       10));
  clause.push_back(run("Indice en cours : " + index_text(r.series, r.current_quarter, r.current_index), 10));
  clause.push_back(run("Nouvel indice : " + index_text(r.series, r.new_quarter, r.new_index) + ", " +
                           (r.new_index_published ? "publié le " + r.new_index_published->french()
                                                  : std::string("date de publication non connue, au plus tard le ") +
                                                        r.new_quarter.presumed_publication().french()),
                       10));
  model.blocks.push_back(paragraph(std::move(clause), 12));

  std::vector<Run> formula;
  formula.push_back(run("Loyer annuel H.T × nouvel indice / indice en cours :", 10));
  formula.push_back(run(revision_formula(r), 10, true, 2));
  if (r.capped)
    formula.push_back(run("Plafonnement PME : la variation annuelle de l'ILC retenue pour les trimestres " +
                              kCapFirstQuarter.label() + " à " + kCapLastQuarter.label() +
                              " est limitée à 3,5 %, sans rattrapage : " + format_amount(r.old_rent) +
                              " × 1,035 = " + format_amount(r.new_rent),
                          10));
  model.blocks.push_back(paragraph(std::move(formula), 12));

  model.blocks.push_back(paragraph({run("Nouveau loyer annuel H.T : " + format_amount(r.new_rent) +
                                            ", à compter du " + r.effective.french(),
                                        11, true, 2)},
                                   14));
  model.blocks.push_back(
      paragraph({run("Vos prochains avis d'échéance en tiendront compte. Nous vous prions d'agréer, Madame, "
                     "Monsieur, l'expression de nos salutations distinguées.",
                     10)},
                18));
  Block sign = paragraph({run(l.name, 10, true)}, 18);
  sign.cells[0].x = 0.54 * W;
  sign.cells[0].width = 0.46 * W;
  model.blocks.push_back(sign);
  return model;
}

bool write_revision_letters_pdf(const std::string& path, const std::vector<RevisionLetter>& letters,
                                std::string& error) {
  const std::string failed = "Le PDF « " + path + " » n'a pas pu être écrit : ";
  if (letters.empty()) {
    error = failed + "aucune lettre";
    return false;
  }
  AtomicFile file(path, 0666);
  if (!file.ok()) {
    error = failed + file.error();
    return false;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to_file, &file, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Velmora");
  cairo_t* cr = cairo_create(surface);
  {
    InvoicePainter painter(cr);
    for (const RevisionLetter& letter : letters) {
      painter.draw(revision_letter_model(letter), 1.0);
      cairo_show_page(cr);
      if (!file.ok() || cairo_status(cr) != CAIRO_STATUS_SUCCESS) break;
    }
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!file.ok() || status != CAIRO_STATUS_SUCCESS || !file.commit()) {
    error = failed + (file.error().empty() ? std::string(cairo_status_to_string(status)) : file.error());
    return false;
  }
  return true;
}
