#include "einvoice/einvoice_files.h"

#include "einvoice/cii_xml.h"
#include "einvoice/einvoice_batch.h"
#include "invoices/company_checks.h"

#include <glib.h>

std::string facturx_file_name(const std::string& number, const std::string& company) {
  std::string name;
  for (unsigned char c : number + " " + company) {
    if (c < 0x20 || c == 0x7f) continue;
    name += c == '/' ? '-' : static_cast<char>(c);
  }
  // The no-break spaces of a printed text are plain spaces in a name.
  for (const char* space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = name.find(space)) != std::string::npos;)
      name.replace(at, std::string(space).size(), " ");
  const std::size_t first = name.find_first_not_of(" .");
  name = first == std::string::npos ? std::string("facture") : name.substr(first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  constexpr std::size_t kMax = 240;  // a file name holds 255 bytes, ".pdf" included
  if (name.size() > kMax) {
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + ".pdf";
}

CiiInvoice einvoice_document(const EInvoiceRequest& request) {
  const Invoice& page = request.invoice;
  if (!page.is_credit_note()) return cii_invoice(page, request.buyer);
  Invoice stated = page;
  for (InvoiceLine& line : stated.lines) {
    line.pre_tax = -line.pre_tax;
    line.vat = -line.vat;
  }
  stated.pre_tax = -page.pre_tax;
  stated.vat = -page.vat;
  stated.with_tax = -page.with_tax;
  CiiInvoice note = cii_credit_note(stated, request.buyer, page.credited_number,
                                    CalendarDate::from_iso(page.credited_date).value_or(page.issue_date));
  note.notes.insert(note.notes.begin(), "Motif : " + page.credit_reason);
  return note;
}

std::string einvoice_xml(const EInvoiceRequest& request) { return cii_xml(einvoice_document(request)); }

std::vector<EInvoiceOutcome> write_einvoices(const std::string& folder,
                                             const std::vector<EInvoiceRequest>& requests) {
  EInvoiceBatch batch(folder, requests);
  while (!batch.step(G_MAXINT64 / 2)) {
  }
  return batch.outcomes();
}

std::string EInvoiceOutcome::reason() const {
  std::string text = error;
  for (const EInvoiceProblem& problem : problems) text += (text.empty() ? "" : " ; ") + problem.text;
  return text;
}

std::vector<std::string> einvoice_refusals(const std::vector<EInvoiceOutcome>& outcomes) {
  std::vector<std::string> lines;
  for (const EInvoiceOutcome& outcome : outcomes)
    if (!outcome.written()) lines.push_back(outcome.number + " « " + outcome.company + " » : " + outcome.reason());
  return lines;
}

std::string einvoice_summary(const std::vector<EInvoiceOutcome>& outcomes, const std::string& folder,
                             bool required) {
  std::size_t written = 0;
  for (const EInvoiceOutcome& outcome : outcomes) written += outcome.written();
  const std::size_t refused = outcomes.size() - written;
  std::string text = std::to_string(written) +
                     (written > 1 ? " factures électroniques enregistrées" : " facture électronique enregistrée") +
                     " dans « " + folder + " »";
  if (refused > 0)
    text += ", " + std::to_string(refused) + (refused > 1 ? " non écrites" : " non écrite") +
            " (à compléter : voir la liste)";
  text += ".";
  if (!required)
    text += " Les loyers ne sont pas soumis à la TVA : la facture électronique n'est pas obligatoire.";
  return text;
}

bool einvoice_required(const CompanyRecord& company) {
  if (company.rents_subject_to_vat) {
    if (const std::optional<bool> yes = parse_yes_no(*company.rents_subject_to_vat)) return *yes;
  }
  const VatRateResult rate = company.rent_vat_rate ? parse_vat_rate(*company.rent_vat_rate) : VatRateResult{};
  return rate.hundredths && *rate.hundredths > 0;
}
