#include "invoices/invoice_pdf.h"

#include "invoices/atomic_file.h"
#include "invoices/invoice_page.h"

#include <cairo-pdf.h>

namespace {

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<AtomicFile*>(closure);
  return file->write(reinterpret_cast<const char*>(data), length) ? CAIRO_STATUS_SUCCESS
                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool write_invoices_pdf(const std::string& path, const std::vector<Invoice>& invoices,
                        std::string& error) {
  return write_pages_pdf(
      path, invoices.size(), [&](std::size_t i) { return invoice_page::page_model(invoices[i]); },
      "aucune facture", error);
}

bool write_pages_pdf(const std::string& path, std::size_t count,
                     const std::function<invoice_page::Model(std::size_t)>& page, const std::string& what,
                     std::string& error) {
  if (count == 0) {
    error = "Le PDF « " + path + " » n'a pas pu être écrit : " + what;
    return false;
  }
  AtomicFile file(path, 0666);
  return write_pages_pdf(file, count, page, what, error, nullptr);
}

bool write_pages_pdf(AtomicFile& file, std::size_t count,
                     const std::function<invoice_page::Model(std::size_t)>& page, const std::string& what,
                     std::string& error, const std::function<bool(std::size_t)>& page_drawn) {
  const std::string failed = "Le PDF « " + file.path() + " » n'a pas pu être écrit : ";
  if (count == 0) {
    error = failed + what;
    return false;
  }
  if (!file.ok()) {
    error = failed + file.error();
    return false;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      write_to_file, &file, invoice_page::kWidth, invoice_page::kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Velmora");
  cairo_t* cr = cairo_create(surface);
  bool stopped = false;
  {
    InvoicePainter painter(cr);
    for (std::size_t i = 0; i < count; ++i) {
      painter.draw(page(i), 1.0);
      cairo_show_page(cr);
      // A full disk shows at once: stop drawing pages that go nowhere.
      if (!file.ok() || cairo_status(cr) != CAIRO_STATUS_SUCCESS) break;
      if (page_drawn && !page_drawn(i + 1)) {
        stopped = true;
        break;
      }
    }
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (stopped) {
    // Never committed: the temporary file goes with `file`.
    cairo_surface_destroy(surface);
    error = failed + "enregistrement annulé";
    return false;
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!file.ok()) {
    error = failed + file.error();
    return false;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error = failed + cairo_status_to_string(status);
    return false;
  }
  if (!file.commit()) {
    error = failed + file.error();
    return false;
  }
  return true;
}
