#include "invoices/invoice_page_model.h"

#include "invoices/invoice_rule.h"

namespace invoice_page {

namespace {

// `max_lines` is what a page of the first form cut its texts at; today's
// page wraps every text on as many lines as it needs (see page_model).
Run run(std::string text, double size, bool bold = false, int max_lines = 2,
        Align align = Align::left) {
  return Run{std::move(text), size, bold, align, max_lines, false};
}

Run amount_run(std::string text, double size, bool bold) {
  return Run{std::move(text), size, bold, Align::right, 1, true};
}

// A labelled line, left out when there is nothing to say.
void add_labelled(Cell& cell, const char* label, const std::string& value, double size = 8.5) {
  if (!value.empty()) cell.runs.push_back(run(std::string(label) + value, size));
}

}  // namespace

std::string joined(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

Model page_model(const Invoice& invoice) {
  Model model;
  model.draft = invoice.is_draft();
  // An invoice issued on the first form of the page reprints on it.
  const bool first_form = invoice.page_form < 2;
  const double W = kContentWidth;

  Block title;
  if (invoice.is_credit_note())
    title.cells.push_back(Cell{0, W, {run((invoice.number ? "Avoir n° " + *invoice.number : std::string("Avoir (PROJET)")) +
                                              " sur la facture n° " + invoice.credited_number,
                                          14, true, 2)}});
  else
    title.cells.push_back(Cell{0, W, {run(invoice.number ? "Avis d'échéance / Facture n° " + *invoice.number
                                                         : std::string("Avis d'échéance / Facture (PROJET)"),
                                          14, true, 2)}});
  if (invoice.is_credit_note()) title.cells.back().runs.push_back(run("Motif : " + invoice.credit_reason, 9, false, 4));
  model.blocks.push_back(title);

  // Landlord on the left, the invoice's dates on the right.
  Block head;
  head.space_before = 10;
  Cell landlord{0, 0.54 * W, {}};
  const InvoiceLandlord& l = invoice.landlord;
  landlord.runs.push_back(run(l.name, 12, true, 3));
  if (!l.legal_form_and_capital.empty()) landlord.runs.push_back(run(l.legal_form_and_capital, 8.5, false, 2));
  if (!l.address.empty()) landlord.runs.push_back(run(l.address, 9, false, 3));
  if (!l.address_complement.empty()) landlord.runs.push_back(run(l.address_complement, 9, false, 2));
  const std::string town = joined(l.postal_code, l.city);
  if (!town.empty()) landlord.runs.push_back(run(town, 9, false, 2));
  add_labelled(landlord, "SIRET : ", l.siret);
  if (!l.rcs.empty()) landlord.runs.push_back(run(l.rcs, 8.5));
  add_labelled(landlord, "N° TVA intracommunautaire : ", l.vat_number);
  add_labelled(landlord, "Tél. : ", l.phone);
  add_labelled(landlord, "Courriel : ", l.email);
  Cell identity{0.54 * W, 0.46 * W, {}};
  identity.runs.push_back(run("Date d'émission : " + invoice.issue_date.french(), 8.5));
  identity.runs.push_back(run("Période : " + invoice.period_text, 8.5));
  if (!invoice.is_credit_note())
    identity.runs.push_back(run("Échéance : " + invoice.due_date.french() +
                                  (!first_form && invoice.due_on_receipt() ? " (à réception)" : ""),
                              8.5, true));
  head.cells = {landlord, identity};
  model.blocks.push_back(head);

  Block tenant;
  tenant.space_before = 18;
  Cell to{0.54 * W, 0.46 * W, {}};
  const InvoiceTenant& t = invoice.tenant;
  to.runs.push_back(run("Locataire", 8));
  to.runs.push_back(run(t.company, 11, true, 3));
  if (!t.contact.empty()) to.runs.push_back(run(t.contact, 9, false, 2));
  if (!t.address.empty()) to.runs.push_back(run(t.address, 9, false, 3));
  if (!t.address_complement.empty()) to.runs.push_back(run(t.address_complement, 9, false, 2));
  const std::string tenant_town = joined(t.postal_code, t.city);
  if (!tenant_town.empty()) to.runs.push_back(run(tenant_town, 9, false, 2));
  if (!t.country.empty()) to.runs.push_back(run(t.country, 9, false, 2));
  add_labelled(to, "SIREN : ", t.siren);
  add_labelled(to, "N° TVA intracommunautaire : ", t.vat_number);
  tenant.cells = {to};
  model.blocks.push_back(tenant);

  Block property;
  property.space_before = 18;
  Cell premises{0, W, {}};
  if (first_form) {
    premises.runs.push_back(run("Locaux loués : " + invoice.property_address, 9.5, false, 3));
    premises.runs.push_back(run("Code Comptable : " + invoice.accounting_code, 9.5, false, 2));
  } else {
    add_labelled(premises, "Locaux loués : ", invoice.property_address, 9.5);
    add_labelled(premises, "Code Comptable : ", invoice.accounting_code, 9.5);
  }
  if (!premises.runs.empty()) {
    property.cells = {premises};
    model.blocks.push_back(property);
  }

  // The lines: designation, then their amount before tax; the VAT is the
  // rate's, on the total, below.
  const bool vat = invoice.vat_rate != 0;
  // The first form gave each line its VAT and its amount with tax.
  const bool line_vat = first_form && vat;
  const double label_width = line_vat ? 0.46 * W : 0.70 * W;
  const double amount_width = line_vat ? 0.18 * W : 0.30 * W;
  const auto row = [&](const std::string& label, const std::vector<std::string>& amounts, bool bold) {
    Block b;
    b.cells.push_back(Cell{0, label_width, {run(label, 9, bold, 3)}});
    double x = label_width;
    for (const std::string& a : amounts) {
      b.cells.push_back(Cell{x, amount_width, {amount_run(a, 9, bold)}});
      x += amount_width;
    }
    return b;
  };
  const std::string rate = format_vat_rate(invoice.vat_rate);
  Block header = line_vat ? row("Désignation", {"Montant HT", "TVA " + rate, "Montant TTC"}, true)
                          : row("Désignation", {vat ? "Montant HT" : "Montant"}, true);
  header.space_before = 22;
  header.rule_above = true;
  header.rule_below = true;
  model.blocks.push_back(header);
  for (const InvoiceLine& line : invoice.lines) {
    Block b = line_vat ? row(line.label, {format_amount(line.pre_tax), format_amount(line.vat),
                                          format_amount(line.pre_tax + line.vat)},
                             false)
                       : row(line.label, {format_amount(line.pre_tax)}, false);
    b.space_before = 4;
    model.blocks.push_back(b);
  }

  // Totals, right-aligned under the amounts.
  const auto total = [&](const std::string& label, Cents amount, bool bold, bool rule) {
    Block b;
    b.space_before = rule ? 10 : 3;
    b.rule_above = rule;
    b.cells.push_back(Cell{0.46 * W, 0.32 * W, {run(label, 9.5, bold, 2, Align::right)}});
    b.cells.push_back(Cell{0.78 * W, 0.22 * W, {amount_run(format_amount(amount), 9.5, bold)}});
    return b;
  };
  if (vat) {
    model.blocks.push_back(total("Total HT", invoice.pre_tax, false, true));
    model.blocks.push_back(total("TVA " + rate, invoice.vat, false, false));
    model.blocks.push_back(total("Total TTC", invoice.with_tax, true, false));
  } else {
    model.blocks.push_back(total("Total HT", invoice.pre_tax, false, true));
    Block none;
    none.space_before = 3;
    // The exemption as the invoice was issued with it.
    std::string exemption = invoice_mentions::kNoVat;
    for (const std::string& m : invoice.mentions)
      if (invoice_mentions::is_exemption(m)) exemption = m;
    none.cells.push_back(Cell{0.30 * W, 0.70 * W, {run(exemption, 9.5, false, 2, Align::right)}});
    model.blocks.push_back(none);
    model.blocks.push_back(total("Net à payer", invoice.with_tax, true, false));
  }

  Block pay;
  pay.space_before = 22;
  Cell bank{0, W, {}};
  const InvoiceAccount& a = invoice.account;
  if (invoice.is_credit_note())
    // Nothing to pay: the amount comes off what the tenant owes.
    bank.runs.push_back(run("Porté au crédit du locataire, en déduction de la facture n° " +
                                invoice.credited_number + ".",
                            10, true, 3));
  else if (first_form)
    bank.runs.push_back(run("À régler au plus tard le " + invoice.due_date.french() +
                                ", par virement sur le compte (" + a.code + ") :",
                            10, true, 2));
  else
    bank.runs.push_back(run((invoice.due_on_receipt() ? "À régler à réception, le " : "À régler au plus tard le ") +
                                invoice.due_date.french() + ", par virement sur le compte :",
                            10, true, 2));
  if (!invoice.is_credit_note()) {
    if (a.iban.empty()) {
      bank.runs.push_back(run(first_form ? "Compte « " + a.code + " » non défini" : "Compte bancaire non défini", 9,
                              false, 2));
    } else {
      add_labelled(bank, "Titulaire : ", a.holder, 9);
      add_labelled(bank, "Banque : ", a.bank, 9);
      add_labelled(bank, "IBAN : ", a.iban, 9);
      add_labelled(bank, "BIC : ", a.bic, 9);
    }
  }
  pay.cells = {bank};
  model.blocks.push_back(pay);

  Block notes;
  notes.space_before = 22;
  notes.rule_above = true;
  Cell mentions{0, W, {}};
  for (const std::string& m : invoice.mentions) {
    // Already said beside the totals.
    if (!invoice_mentions::is_exemption(m)) mentions.runs.push_back(run(m, 7.5, false, 3));
  }
  notes.cells = {mentions};
  model.blocks.push_back(notes);
  // Today's page cuts nothing: a text wraps as far as it needs, and the
  // page shrinks before anything is lost.
  if (!first_form)
    for (Block& block : model.blocks)
      for (Cell& cell : block.cells)
        for (Run& r : cell.runs)
          if (!r.one_line) r.max_lines = 0;
  return model;
}

std::vector<std::string> page_texts(const Model& model) {
  std::vector<std::string> texts;
  for (const Block& b : model.blocks)
    for (const Cell& c : b.cells)
      for (const Run& r : c.runs) texts.push_back(r.text);
  if (model.draft) texts.push_back("PROJET");
  return texts;
}

}  // namespace invoice_page
