#pragma once

#include "invoices/invoice.h"
#include "invoices/invoice_page_model.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class AtomicFile;

// Writes one PDF of `invoices`, one A4 page each, to `path`: drawn on a
// temporary file in the same folder and renamed over `path` only once whole.
// On any failure no file is left and `error` says why, in French.
bool write_invoices_pdf(const std::string& path, const std::vector<Invoice>& invoices,
                        std::string& error);

// Writes `count` A4 pages, the page `i` being `page(i)`, to `path` in the
// same way: whole or not at all. `what` names the pages when there are none
// ("aucune lettre").
bool write_pages_pdf(const std::string& path, std::size_t count,
                     const std::function<invoice_page::Model(std::size_t)>& page, const std::string& what,
                     std::string& error);

// The same onto `file`, made by the caller, committed only once whole.
// `page_drawn(n)` is called after the n-th page: false stops the writing,
// and nothing is left of the file.
bool write_pages_pdf(AtomicFile& file, std::size_t count,
                     const std::function<invoice_page::Model(std::size_t)>& page, const std::string& what,
                     std::string& error, const std::function<bool(std::size_t)>& page_drawn);
