#include "indexation/revision_letter.h"

#include "billing/display_text.h"
#include "indexation/index_value.h"
#include "invoices/invoice_page.h"
#include "invoices/invoice_pdf.h"
#include "invoices/letter_page.h"

using namespace invoice_page;

namespace {

// The letter cuts a text at three lines, its subject and figures at two.
Run two_lines(Run r) {
  r.max_lines = 2;
  return r;
}

std::string index_text(IndexSeries series, const std::optional<IndexQuarter>& quarter, int hundredths) {
  std::string text = index_series_name(series);
  if (quarter) text += " " + quarter->label();
  return text + " : " + format_index_number(hundredths);
}

}  // namespace

RevisionLetter make_revision_letter(const CompanyRecord& company, const CustomerDataCustomer& tenant,
                                    const LeaseClause& clause, const Revision& revision, const CalendarDate& date) {
  RevisionLetter letter;
  letter.landlord = letter_landlord(company);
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
  Model model;

  const InvoiceLandlord& l = letter.landlord;
  model.blocks.push_back(letter_head(l, letter.date));
  const InvoiceTenant& t = letter.tenant;
  model.blocks.push_back(addressee(t.company, {t.contact, t.address, t.address_complement, t.postal_code}));

  model.blocks.push_back(
      paragraph({two_lines(run("Objet : révision annuelle du loyer au " + r.effective.french(), 11, true))}, 26));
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
  formula.push_back(two_lines(run(revision_formula(r), 10, true)));
  if (r.capped)
    formula.push_back(run("Plafonnement PME : la variation annuelle de l'ILC retenue pour les trimestres " +
                              kCapFirstQuarter.label() + " à " + kCapLastQuarter.label() +
                              " est limitée à 3,5 %, sans rattrapage : " + format_amount(r.old_rent) +
                              " × 1,035 = " + format_amount(r.new_rent),
                          10));
  model.blocks.push_back(paragraph(std::move(formula), 12));

  model.blocks.push_back(paragraph({two_lines(run("Nouveau loyer annuel H.T : " + format_amount(r.new_rent) +
                                                      ", à compter du " + r.effective.french(),
                                                  11, true))},
                                   14));
  model.blocks.push_back(
      paragraph({run("Vos prochains avis d'échéance en tiendront compte. Nous vous prions d'agréer, Madame, "
                     "Monsieur, l'expression de nos salutations distinguées.",
                     10)},
                18));
  model.blocks.push_back(signature(l.name, 18));
  for (Block& block : model.blocks)
    for (Cell& cell : block.cells)
      for (Run& text : cell.runs)
        if (text.max_lines == 0) text.max_lines = 3;
  return model;
}

bool write_revision_letters_pdf(const std::string& path, const std::vector<RevisionLetter>& letters,
                                std::string& error) {
  return write_pages_pdf(
      path, letters.size(), [&](std::size_t i) { return revision_letter_model(letters[i]); }, "aucune lettre",
      error);
}
