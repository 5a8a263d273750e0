#pragma once

#include "invoices/invoice.h"

#include <string>
#include <vector>

// Writes one PDF of `invoices`, one A4 page each, to `path`: drawn on a
// temporary file in the same folder and renamed over `path` only once whole.
// On any failure no file is left and `error` says why, in French.
bool write_invoices_pdf(const std::string& path, const std::vector<Invoice>& invoices,
                        std::string& error);
