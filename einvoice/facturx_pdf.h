#pragma once

#include "invoices/invoice.h"

#include <string>

// The sRGB profile of the output intent, packaged by Debian
// (icc-profiles-free).
extern const char* const kSrgbProfilePath;

// The printed page of `invoice` as a Factur-X file: PDF/A-3b, `xml` embedded
// as factur-x.xml (its relationship /Alternative: the XML says the whole invoice, listed in the catalog's /AF), the
// XMP that Factur-X 1.07 asks for the EN 16931 profile, an sRGB output
// intent. The same invoice gives the same bytes. False, with the reason in
// French, on any failure.
bool facturx_pdf(const Invoice& invoice, const std::string& xml, std::string& pdf,
                 std::string& error);

// The same written whole to `path`, or not at all.
bool write_facturx_pdf(const std::string& path, const Invoice& invoice, const std::string& xml,
                       std::string& error);

// The XMP packet of an invoice issued on `issue_date`, titled `title`.
std::string facturx_xmp(const std::string& title, const CalendarDate& issue_date);
