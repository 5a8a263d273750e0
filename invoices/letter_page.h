#pragma once

#include "invoices/calendar_date.h"
#include "invoices/company_record.h"
#include "invoices/invoice_page_model.h"

#include <string>
#include <vector>

// The parts that the letters and receipts share, laid out as an invoice's
// page: the sender and the date, the addressee, paragraphs, the signature.
namespace invoice_page {

// A text wrapped on as many lines as it needs.
Run run(std::string text, double size, bool bold = false, Align align = Align::left);

// Runs stacked across the page's width.
Block paragraph(std::vector<Run> runs, double space_before);

// The landlord as a letter names it: the company as it stands now.
InvoiceLandlord letter_landlord(const CompanyRecord& company);

// The landlord on the left (its phone and e-mail when `with_contact`), the
// town and date on the right.
Block letter_head(const InvoiceLandlord& landlord, const CalendarDate& date, bool with_contact = true);

// The addressee under the date: its name, then each of `lines` that is not
// empty.
Block addressee(const std::string& name, const std::vector<std::string>& lines);

// The landlord's name, signed under the date's column.
Block signature(const std::string& name, double space_before);

}  // namespace invoice_page
