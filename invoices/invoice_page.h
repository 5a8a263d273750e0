#pragma once

#include "invoices/invoice.h"
#include "invoices/invoice_page_model.h"

#include <cairo.h>

#include <string>
#include <vector>

// Where a text landed on the page, in points from its top-left corner.
struct PageBox {
  std::string text;
  double x = 0, y = 0, width = 0, height = 0;
  bool ellipsized = false;  // Pango's own word that part of it was cut
};

// Draws invoice pages with Pango onto one cairo context: the screen, the
// printer and the PDF all go through it. The Pango context is made once
// for the cairo context, and the texts laid out are kept for the next pages
// at the same scale. Metrics are unhinted, so a page breaks its lines alike
// whatever the device; a context whose transform changes between pages
// keeps its layouts all the same.
class InvoicePainter {
 public:
  explicit InvoicePainter(cairo_t* cr);
  ~InvoicePainter();
  InvoicePainter(const InvoicePainter&) = delete;
  InvoicePainter& operator=(const InvoicePainter&) = delete;

  // One A4 page at `scale` device units per point, its top-left corner at
  // the context's origin. Texts wrap in their columns; when the page would
  // run past the bottom margin, every font shrinks until it fits.
  void draw(const Invoice& invoice, double scale);
  // Any page laid out as an invoice's is: a letter drawn like the invoice.
  void draw(const invoice_page::Model& model, double scale);

  // The font scale the last page needed (1 when nothing shrank), and, once
  // asked for, where each of its texts landed.
  double last_font_scale() const { return font_scale; }
  void keep_boxes(bool keep) { keeping_boxes = keep; }
  const std::vector<PageBox>& last_boxes() const { return boxes; }

 private:
  struct Impl;
  Impl* impl;
  double font_scale = 1;
  bool keeping_boxes = false;
  std::vector<PageBox> boxes;
};

// One page, for a single use (a print callback, a preview's draw).
void draw_invoice_page(cairo_t* cr, const Invoice& invoice, double scale);
