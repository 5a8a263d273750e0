#pragma once

#include "customer/customer_data_customer.h"
#include "indexation/lease_clause.h"
#include "indexation/rent_revision.h"
#include "invoices/company_record.h"
#include "invoices/invoice.h"
#include "invoices/invoice_page_model.h"

#include <string>
#include <vector>

// The letter that tells a tenant its revised rent: the clause, the formula
// with its values and the publication of the index, the new rent and the
// day it takes effect.
struct RevisionLetter {
  InvoiceLandlord landlord;
  InvoiceTenant tenant;
  std::string property_address;
  CalendarDate date;  // of the letter
  LeaseClause clause;
  Revision revision;
};

RevisionLetter make_revision_letter(const CompanyRecord& company, const CustomerDataCustomer& tenant,
                                    const LeaseClause& clause, const Revision& revision, const CalendarDate& date);

// "36 000,00 € × 136,81 / 136,72 = 36 023,70 €".
std::string revision_formula(const Revision& revision);

// The letter's page, laid out as an invoice's and drawn by its painter.
invoice_page::Model revision_letter_model(const RevisionLetter& letter);

// One PDF of `letters`, one A4 page each, that appears only whole; on any
// failure no file is left and `error` says why, in French.
bool write_revision_letters_pdf(const std::string& path, const std::vector<RevisionLetter>& letters,
                                std::string& error);
