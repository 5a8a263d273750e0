#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <optional>
#include <string>
#include <vector>

// The landlord as the invoice prints it.
struct InvoiceLandlord {
  std::string name;
  std::string legal_form_and_capital;
  std::string address;
  std::string address_complement;
  std::string postal_code;
  std::string city;
  std::string siret;
  std::string vat_number;
  std::string phone;
  std::string email;
  // The same identity field by field, for what reads it apart from the page.
  std::string legal_form;
  std::string share_capital;  // "1 000,00 €"
  std::string rcs;            // "RCS Lyon 732 829 320"
};

struct InvoiceTenant {
  std::string company;
  std::string contact;
  std::string address;
  std::string address_complement;
  std::string postal_code;
  // From the tenant's billing details, when it has them.
  std::string city;
  std::string country;
  std::string siren;
  std::string vat_number;
};

struct InvoiceAccount {
  std::string code;  // "Code IBAN 1" or "Code IBAN 2"
  std::string holder;
  std::string bank;
  std::string iban;  // grouped by four
  std::string bic;
};

struct InvoiceLine {
  std::string label;
  Cents pre_tax = 0;
  // This line's VAT alone, for information: the invoice's VAT is the rate
  // applied to the total before tax, which the page prints.
  Cents vat = 0;
};

// One invoice with everything its page prints, so that a reprint made from
// it years later is the same page.
struct Invoice {
  std::optional<std::string> number;  // absent for a draft
  CalendarDate issue_date;

  // The period billed, from its first day to its last.
  int period_months = 0;  // 1, 3 or 6
  CalendarDate period_first;
  CalendarDate period_last;
  std::string period_text;  // "du 01/04/2027 au 30/06/2027"
  // The days that the lease covers, when it covers only part of the period.
  bool partial = false;
  CalendarDate covered_first;
  CalendarDate covered_last;
  int covered_days = 0;
  int period_days = 0;

  InvoiceLandlord landlord;
  InvoiceTenant tenant;
  std::string property_address;
  std::string accounting_code;
  std::string tenant_key;

  std::vector<InvoiceLine> lines;
  int vat_rate = 0;  // hundredths of a percent
  Cents pre_tax = 0;
  Cents vat = 0;
  Cents with_tax = 0;
  CalendarDate due_date;
  int payment_term_days = 0;  // the landlord's, when issued after the period began
  bool vat_on_debits = false;  // the landlord pays the VAT on what it invoices
  // The form of the page it was issued with: an issued invoice reprints as
  // it was printed, whatever the page of later invoices looks like.
  static constexpr int kPageForm = 2;
  int page_form = kPageForm;
  InvoiceAccount account;
  std::vector<std::string> mentions;
  // A credit note: the invoice it corrects and why; its amounts negative.
  std::string credited_number;
  std::string credited_date;  // that invoice's issue date, yyyy-mm-dd
  std::string credit_reason;

  bool is_draft() const { return !number.has_value(); }
  bool is_credit_note() const { return !credited_number.empty(); }
  // Due the day it is issued.
  bool due_on_receipt() const { return due_date == issue_date; }
  bool operator==(const Invoice& other) const;
  bool operator!=(const Invoice& other) const { return !(*this == other); }
};

// "2027-0001": the year of issue and the sequence within it, four digits
// at least.
std::string format_invoice_number(int year, int sequence);
// The year and sequence of a number made by format_invoice_number.
bool parse_invoice_number(const std::string& number, int& year, int& sequence);

// "20 %", "5,5 %", "0 %".
std::string format_vat_rate(int hundredths);
