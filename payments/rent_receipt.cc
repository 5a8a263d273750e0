#include "payments/rent_receipt.h"

#include "invoices/invoice_pdf.h"
#include "invoices/invoice_text.h"
#include "invoices/letter_page.h"

using namespace invoice_page;

namespace {

// A label on the left, its amount on the right.
Block amount_row(const std::string& label, Cents amount, bool bold, double space_before = 2) {
  Block b;
  b.space_before = space_before;
  b.cells.push_back(Cell{0, 0.7 * kContentWidth, {run(label, 9.5, bold)}});
  Run figure = run(format_amount(amount), 9.5, bold, Align::right);
  figure.one_line = true;
  b.cells.push_back(Cell{0.7 * kContentWidth, 0.3 * kContentWidth, {figure}});
  return b;
}

}  // namespace

std::optional<RentReceipt> make_rent_receipt(const TenantAccount& account, const JournalEntry& entry,
                                             const CalendarDate& date, std::string& error) {
  RentReceipt receipt;
  if (!invoice_from_journal(entry, receipt.invoice, error)) {
    error = "la facture n° " + entry.number + " ne peut être lue : " + error;
    return std::nullopt;
  }
  const AccountState state = account.state();
  const InvoiceBalance* balance = state.invoice(entry.number);
  if (!balance || balance->paid <= 0) {
    error = "aucun paiement n'a encore été porté sur la facture n° " + entry.number;
    return std::nullopt;
  }
  for (const Settlement& part : state.settlements) {
    if (part.invoice_number != entry.number || part.payment >= account.payments().size()) continue;
    const Payment& paid = account.payments()[part.payment];
    receipt.payments.push_back(ReceiptPayment{paid.date, paid.mode, paid.reference, part.amount});
  }
  receipt.credited = balance->credited;
  receipt.received = balance->paid;
  receipt.remaining = balance->open();
  receipt.paid_in_full = receipt.remaining <= 0;
  receipt.date = date;
  return receipt;
}

Model rent_receipt_model(const RentReceipt& receipt) {
  const Invoice& invoice = receipt.invoice;
  Model model;

  const InvoiceLandlord& l = invoice.landlord;
  model.blocks.push_back(letter_head(l, receipt.date, false));
  const InvoiceTenant& t = invoice.tenant;
  model.blocks.push_back(
      addressee(t.company, {t.contact, t.address, t.address_complement, t.postal_code, t.city}));

  model.blocks.push_back(paragraph({run(receipt.title(), 16, true)}, 24));
  std::vector<Run> about;
  about.push_back(run("Facture n° " + invoice.number.value_or("") + " du " + invoice.issue_date.french(), 10));
  about.push_back(run("Période : " + invoice.period_text, 10));
  if (!invoice.property_address.empty()) about.push_back(run("Locaux loués : " + invoice.property_address, 10));
  if (!invoice.accounting_code.empty()) about.push_back(run("Code Comptable : " + invoice.accounting_code, 10));
  model.blocks.push_back(paragraph(std::move(about), 10));

  Block first_line = amount_row(invoice.lines.empty() ? std::string("Total H.T") : invoice.lines[0].label,
                                invoice.lines.empty() ? invoice.pre_tax : invoice.lines[0].pre_tax, false, 14);
  first_line.rule_above = true;
  model.blocks.push_back(first_line);
  for (std::size_t i = 1; i < invoice.lines.size(); ++i)
    model.blocks.push_back(amount_row(invoice.lines[i].label, invoice.lines[i].pre_tax, false));
  if (!invoice.lines.empty()) model.blocks.push_back(amount_row("Total H.T", invoice.pre_tax, false));
  model.blocks.push_back(amount_row("TVA " + format_vat_rate(invoice.vat_rate), invoice.vat, false));
  Block total = amount_row("Total T.T.C", invoice.with_tax, true);
  total.rule_below = true;
  model.blocks.push_back(total);
  if (receipt.credited > 0) model.blocks.push_back(amount_row("Avoirs sur cette facture", receipt.credited, false));

  model.blocks.push_back(paragraph({run("Paiements reçus", 10.5, true)}, 16));
  for (const ReceiptPayment& paid : receipt.payments) {
    std::string said = "Le " + paid.date.french() + ", " + payment_mode_label(paid.mode);
    if (!paid.reference.empty()) said += " (" + paid.reference + ")";
    model.blocks.push_back(amount_row(said, paid.amount, false));
  }
  model.blocks.push_back(amount_row("Montant reçu", receipt.received, true, 6));
  if (receipt.paid_in_full) {
    model.blocks.push_back(paragraph(
        {run(l.name + " reconnaît avoir reçu de " + t.company + " la somme de " + format_amount(receipt.received) +
                 " au titre de la facture n° " + invoice.number.value_or("") + ", " + invoice.period_text +
                 ", et lui en donne quittance, pour acquit, sous réserve de tous ses droits.",
             10)},
        18));
  } else {
    model.blocks.push_back(amount_row("Reste à payer", receipt.remaining, true));
    model.blocks.push_back(paragraph(
        {run("Ce reçu constate un paiement partiel et ne vaut pas quittance : il reste " +
                 format_amount(receipt.remaining) + " à payer sur la facture n° " + invoice.number.value_or("") +
                 ".",
             10)},
        18));
  }
  model.blocks.push_back(signature(l.name, 24));
  return model;
}

std::string rent_receipt_file_name(const RentReceipt& receipt) {
  return std::string(receipt.paid_in_full ? "Quittance " : "Reçu partiel ") + receipt.invoice.number.value_or("") +
         ".pdf";
}

bool write_rent_receipt_pdf(const std::string& path, const RentReceipt& receipt, std::string& error) {
  return write_pages_pdf(
      path, 1, [&](std::size_t) { return rent_receipt_model(receipt); }, "aucune quittance", error);
}
