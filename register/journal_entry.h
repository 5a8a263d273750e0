#pragma once

#include <cstdint>
#include <map>
#include <string>

// The landlord's company, field by field; an absent field has no entry.
using CompanyFields = std::map<std::string, std::string>;

// One issued invoice or credit note as the journal keeps it. `content` holds everything
// printed on it, so that a reprint is identical; the columns beside it are
// what the accountant's export and the numbering need.
struct JournalEntry {
  std::string number;  // "2027-0001"
  int year = 0;        // of issue
  int sequence = 0;    // within the year, from 1
  std::string issue_date;  // yyyy-mm-dd
  std::string tenant_key;  // the tenant's account: its "Code Comptable"
  int period_year = 0;
  int period_month = 0;
  std::string accounting_code;
  std::string company_name;
  std::string period_text;
  std::int64_t pre_tax_cents = 0;
  std::int64_t vat_cents = 0;
  std::int64_t with_tax_cents = 0;
  std::string content;
  // A credit note names the invoice it corrects and why; its amounts are
  // negative.
  std::string credited_number;
  std::string reason;
  // The days of the lease that an invoice covers, or that a full credit
  // note gives back (yyyy-mm-dd); empty in entries written before, whose
  // content tells them.
  std::string first_day;
  std::string last_day;
  // What the tenant's account needs without reading the content: the rent
  // and the provisions before tax, signed as the amounts, and the due date
  // (yyyy-mm-dd); the date is empty in entries written before.
  std::int64_t rent_cents = 0;
  std::int64_t provisions_cents = 0;
  std::string due_date;

  bool is_credit_note() const { return !credited_number.empty(); }
};

// What is to be issued for one tenant and one period: everything of a
// JournalEntry but its number, year and sequence.
using JournalRequest = JournalEntry;
