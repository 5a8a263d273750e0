#pragma once

#include "invoices/company_record.h"
#include "invoices/invoice.h"
#include "invoices/invoice_page_model.h"
#include "payments/account_book.h"
#include "register/tenant_register.h"

#include <string>
#include <vector>

// One invoice a reminder letter asks to pay.
struct ReminderLetterLine {
  std::string number;
  CalendarDate due_date;
  Cents amount = 0;  // with tax, as issued
  Cents open = 0;    // still to pay
  int days_late = 0;
};

// The letter that asks a tenant to pay what is past due: its invoices and
// what each still holds, the penalties and the recovery fee as its invoices
// print them, and the account to pay into. Its step is the furthest of its
// invoices: a letter that holds one invoice at its formal notice is one.
struct ReminderLetter {
  InvoiceLandlord landlord;
  InvoiceTenant tenant;
  std::string accounting_code;
  CalendarDate date;
  std::string step;  // "1re relance", "2e relance", "Mise en demeure"
  std::vector<ReminderLetterLine> invoices;
  InvoiceAccount account;
  std::vector<std::string> mentions;
  Cents total_open() const;
};

// The letters of the lines chosen, one per tenant, in the order of the
// lines; the tenant's address and the account as the latest of its
// invoices names them, the account as the company holds it now. Refused,
// with the reason, when an invoice cannot be read.
RegisterResult make_reminder_letters(TenantRegister& tenant_register, const std::vector<ReminderLine>& chosen,
                                     const CalendarDate& date, std::vector<ReminderLetter>& letters);

// The letter's page, laid out as an invoice's and drawn by its painter.
invoice_page::Model reminder_letter_model(const ReminderLetter& letter);

// One PDF of `letters`, one A4 page each, whole or not at all.
bool write_reminder_letters_pdf(const std::string& path, const std::vector<ReminderLetter>& letters,
                                std::string& error);

// "Relances-2027-03-15.pdf".
std::string reminder_letters_name(const CalendarDate& date);
