#pragma once

#include "einvoice/cii_invoice.h"
#include "einvoice/en16931_checks.h"
#include "invoices/company_record.h"
#include "invoices/invoice.h"

#include <string>
#include <vector>

// "2027-0001 Alpha Café.pdf": the number and the tenant's company, made a
// safe file name: no "/", no control character, no leading dot, at most
// 240 bytes cut on a character's boundary.
std::string facturx_file_name(const std::string& number, const std::string& company);

// An invoice to write as a Factur-X file, its tenant as the e-invoice names it.
struct EInvoiceRequest {
  Invoice invoice;
  EInvoiceBuyer buyer;
};

struct EInvoiceOutcome {
  std::string number;
  std::string company;
  std::string path;                       // when written
  std::vector<EInvoiceProblem> problems;  // when refused: nothing written
  std::string error;                      // when the file could not be written
  bool written() const { return !path.empty(); }
  // Why it was not written: its problems, or the error.
  std::string reason() const;
};

// Writes into `folder` one Factur-X file per invoice that passes every
// check; an invoice that cannot be valid is not written and says why, the
// others are.
std::vector<EInvoiceOutcome> write_einvoices(const std::string& folder,
                                             const std::vector<EInvoiceRequest>& requests);

// One line per invoice not written: "2027-0003 « Delta » : SIREN du
// locataire manquant (fiche du locataire) ; ville du locataire manquante
// (fiche du locataire)".
std::vector<std::string> einvoice_refusals(const std::vector<EInvoiceOutcome>& outcomes);
// What the window says once the files are written into `folder`.
std::string einvoice_summary(const std::vector<EInvoiceOutcome>& outcomes, const std::string& folder,
                             bool required);

// The invoice or credit note in EN 16931's terms. A credit note's page
// prints its amounts below zero; type 381 states them above zero, with the
// invoice it corrects.
CiiInvoice einvoice_document(const EInvoiceRequest& request);

// The XML of one invoice, as its file carries it.
std::string einvoice_xml(const EInvoiceRequest& request);

// Whether the landlord must issue electronic invoices: its rents carry VAT.
bool einvoice_required(const CompanyRecord& company);
