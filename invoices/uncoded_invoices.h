#pragma once

#include "customer/customer_data_customer.h"
#include "register/journal_entry.h"

#include <string>
#include <vector>

// The entries of `journal` issued to `tenant` while it had no "Code
// Comptable": the journal then knew it by its name and address as printed.
std::vector<JournalEntry> uncoded_invoices(const std::vector<JournalEntry>& journal,
                                           const CustomerDataCustomer& tenant);

// The question asked before `entries` are put under `code`, and the lines
// that name them, one per entry: its number and its period.
std::string attach_question(const std::string& code);
std::string attach_details(const std::vector<JournalEntry>& entries);
