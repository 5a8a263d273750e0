#include "invoices/uncoded_invoices.h"

#include "invoices/invoice_rule.h"

#include <algorithm>

std::vector<JournalEntry> uncoded_invoices(const std::vector<JournalEntry>& journal,
                                           const CustomerDataCustomer& tenant) {
  const std::vector<std::string> keys = keys_without_code(tenant);
  std::vector<JournalEntry> found;
  for (const JournalEntry& entry : journal)
    if (entry.accounting_code.empty() &&
        std::find(keys.begin(), keys.end(), entry.tenant_key) != keys.end())
      found.push_back(entry);
  return found;
}

std::string attach_question(const std::string& code) {
  return "Rattacher ces factures au code « " + code + " » ?";
}

std::string attach_details(const std::vector<JournalEntry>& entries) {
  std::string text = "Émises avant que ce locataire ait un Code Comptable :";
  for (const JournalEntry& entry : entries)
    text += "\n" + entry.number + " : " + entry.period_text;
  return text;
}
