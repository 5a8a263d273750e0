/*
 * Builds the blocks that make up a letter: the landlord's head with the dated line, the addressee
 * and the signature. Each block holds cells placed as fractions of kContentWidth, and the date,
 * the addressee and the signature all start at 0.54 of it, which lines them up in one right-hand
 * column. letter_landlord passes the company's texts through displayable first; letter_head then
 * prints them as given.
 */
#include "invoices/letter_page.h"

#include "billing/display_text.h"

namespace invoice_page {

Run run(std::string text, double size, bool bold, Align align) {
  return Run{std::move(text), size, bold, align, 0, false};
}

// One cell over the full width; signature() relies on there being exactly this one.
Block paragraph(std::vector<Run> runs, double space_before) {
  Block b;
  b.space_before = space_before;
  b.cells.push_back(Cell{0, kContentWidth, std::move(runs)});
  return b;
}

// Fills just the fields letter_head prints; the others, such as the VAT number, keep their
// defaults.
InvoiceLandlord letter_landlord(const CompanyRecord& company) {
  InvoiceLandlord l;
  l.name = displayable(company.company_name);
  l.legal_form_and_capital = displayable(company.legal_form_and_capital);
  l.address = displayable(company.address);
  l.address_complement = displayable(company.address_complement);
  l.postal_code = displayable(company.postal_code);
  l.city = displayable(company.city);
  l.siret = displayable(company.siret);
  l.phone = displayable(company.phone);
  l.email = displayable(company.email);
  return l;
}

Block letter_head(const InvoiceLandlord& l, const CalendarDate& date, bool with_contact) {
  const double W = kContentWidth;
  Cell landlord{0, 0.54 * W, {}};
  // The name is printed even when empty; the other landlord lines are skipped, leaving no blank
  // line.
  landlord.runs.push_back(run(l.name, 12, true));
  for (const std::string* line : {&l.legal_form_and_capital, &l.address, &l.address_complement})
    if (!line->empty()) landlord.runs.push_back(run(*line, 9));
  const std::string town = joined(l.postal_code, l.city);
  if (!town.empty()) landlord.runs.push_back(run(town, 9));
  if (!l.siret.empty()) landlord.runs.push_back(run("SIRET : " + l.siret, 8.5));
  if (with_contact) {
    if (!l.phone.empty()) landlord.runs.push_back(run("Tél. : " + l.phone, 8.5));
    if (!l.email.empty()) landlord.runs.push_back(run("Courriel : " + l.email, 8.5));
  }
  // With the city Lyon the line starts "Lyon, le "; without a city, "Le ".
  Cell dated{0.54 * W, 0.46 * W, {run((l.city.empty() ? std::string("Le ") : l.city + ", le ") + date.french(), 9)}};
  Block head;
  head.cells = {landlord, dated};
  return head;
}

Block addressee(const std::string& name, const std::vector<std::string>& lines) {
  Cell to{0.54 * kContentWidth, 0.46 * kContentWidth, {run(name, 11, true)}};
  for (const std::string& line : lines)
    if (!line.empty()) to.runs.push_back(run(line, 9));
  Block b;
  b.space_before = 18;
  b.cells = {to};
  return b;
}

Block signature(const std::string& name, double space_before) {
  Block sign = paragraph({run(name, 10, true)}, space_before);
  // Moves the full-width cell into the right-hand column, 0.54 + 0.46 making up the whole width.
  sign.cells[0].x = 0.54 * kContentWidth;
  sign.cells[0].width = 0.46 * kContentWidth;
  return sign;
}

}  // namespace invoice_page
