#pragma once

#include "invoices/invoice.h"
#include "register/tenant_register.h"

#include <string>

// An invoice as the journal keeps it: a GLib key file holding every text,
// amount and date that its page prints, read back exactly. The number is
// not in it: the register gives it at issue and keeps it beside.
std::string invoice_to_text(const Invoice& invoice);
// False, with the reason, when `text` is not an invoice written above.
bool invoice_from_text(const std::string& text, Invoice& invoice, std::string& error);

// The journal's columns and content for `invoice`; number, year and
// sequence are filled when the invoice has a number.
JournalEntry journal_request(const Invoice& invoice);
// The invoice that `entry` records, with its number: the reprint.
bool invoice_from_journal(const JournalEntry& entry, Invoice& invoice, std::string& error);
