#pragma once

#include "einvoice/cii_invoice.h"

#include <string>

// The UN/CEFACT CII D16B document of `invoice`, Factur-X 1.07 profile
// EN 16931, in UTF-8. Texts keep every character XML can carry; the
// control characters it cannot are dropped.
std::string cii_xml(const CiiInvoice& invoice);

// "1234.56": an amount as CII writes it.
std::string cii_amount(Cents cents);
// "20.00", "5.50", "0.00": a rate in hundredths of a percent.
std::string cii_rate(int hundredths);
