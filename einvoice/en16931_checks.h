#pragma once

#include "einvoice/cii_invoice.h"

#include <string>
#include <vector>

// A rule of EN 16931 (or of French e-invoicing) that an invoice breaks:
// the rule's code and, in French, what is missing or wrong and where to
// fill it.
struct EInvoiceProblem {
  std::string rule;  // "BR-CO-17"
  std::string text;  // "SIREN du locataire manquant (fiche du locataire)"
};

// Every rule that a rent invoice can break, checked before any file is
// written: the totals (BR-CO-10, 13, 14, 15, 16), the VAT of each rate
// (BR-CO-17, BR-S-08, BR-E-08, BR-E-05, BR-E-10), who sells and who buys
// (BR-6, 7, 8, 9, 10, 11, BR-S-02, BR-E-02, and the SIREN of both that
// French e-invoicing asks), the lines (BR-16), the payment (BR-CO-25,
// BR-61). Nothing when the invoice can be written.
std::vector<EInvoiceProblem> en16931_problems(const CiiInvoice& invoice);

// A SIREN: 9 digits passing the Luhn check (La Poste's 356 000 000 too).
bool valid_siren(const std::string& digits);
