#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"
#include "invoices/invoice.h"

#include <optional>
#include <string>
#include <vector>

// The tenant as an electronic invoice names it: its SIREN, VAT number, town
// and country come from its billing details, printed on the invoice. An
// invoice whose tenant lacks them is refused before any file is written.
struct EInvoiceBuyer {
  std::string name;
  std::string siren;
  std::string vat_number;
  std::string address;
  std::string address_complement;
  std::string postal_code;
  std::string town;
  std::string country = "FR";
};

struct CiiParty {
  std::string name;
  std::string legal_information;  // the seller's legal form and capital
  std::string siret;              // the seller's establishment
  std::string siren;              // legal registration, scheme 0002
  std::string vat_number;
  std::string address;
  std::string address_complement;
  std::string postal_code;
  std::string town;
  std::string country;
};

struct CiiLine {
  std::string name;
  Cents net = 0;  // quantity 1: the line's net amount is its price
  CalendarDate first, last;
};

// The VAT of one rate, as the invoice states it.
struct CiiTax {
  char category = 'S';  // S: standard, E: exempt
  int rate = 0;         // hundredths of a percent
  Cents basis = 0;
  Cents amount = 0;
  std::string exemption_reason;  // for E
};

// One invoice or credit note in the terms of EN 16931, as its CII XML says
// it: everything comes from the invoice printed, so that the two agree to
// the cent.
struct CiiInvoice {
  std::string number;            // BT-1
  CalendarDate issue_date;       // BT-2
  int type_code = 380;           // BT-3: 380 invoice, 381 credit note
  std::string preceding_number;  // BT-25, the invoice a credit note corrects
  CalendarDate preceding_date;   // BT-26
  std::vector<std::string> notes;
  CalendarDate period_first, period_last;  // BT-73, BT-74
  CalendarDate due_date;                   // BT-9
  std::string payment_terms;               // BT-20
  CiiParty seller, buyer;
  std::vector<CiiLine> lines;
  std::vector<CiiTax> taxes;
  Cents line_total = 0;  // BT-106
  Cents tax_basis = 0;   // BT-109
  Cents tax_total = 0;   // BT-110
  Cents grand_total = 0; // BT-112
  Cents due_payable = 0; // BT-115
  std::string iban;      // BT-84, without spaces
  std::string account_name;
  std::string bic;       // BT-86
};

// The buyer from what the invoice printed of its tenant.
EInvoiceBuyer buyer_from_invoice(const Invoice& invoice);
// The ISO 3166 code of a country as the tenant's form names it: France when
// none is given, a code as it is; empty when the name is not known.
std::string country_code(const std::string& country);

// `invoice` in EN 16931's terms, its tenant as `buyer` says. An invoice
// without a number gets none here: it is refused by the checks.
CiiInvoice cii_invoice(const Invoice& invoice, const EInvoiceBuyer& buyer);

// The same invoice as a credit note correcting `corrected`, issued on
// `corrected_date`: the same amounts, to be refunded.
CiiInvoice cii_credit_note(const Invoice& invoice, const EInvoiceBuyer& buyer,
                           const std::string& corrected, const CalendarDate& corrected_date);
