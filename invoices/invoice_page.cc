#include "invoices/invoice_page.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace invoice_page;

namespace {

struct Placed {
  PangoLayout* layout;
  double x, y;
  std::string text;
};

}  // namespace

struct InvoicePainter::Impl {
  cairo_t* cr;
  PangoContext* context;
  PangoFontDescription* regular;
  PangoFontDescription* bold;
};

InvoicePainter::InvoicePainter(cairo_t* cr) : impl(new Impl) {
  impl->cr = cr;
  impl->context = pango_cairo_create_context(cr);
  // Unhinted metrics: the page breaks its lines alike on the screen, the
  // printer and the PDF, whatever their resolution.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(impl->context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(impl->context, FALSE);
  impl->regular = pango_font_description_from_string("DejaVu Sans");
  impl->bold = pango_font_description_from_string("DejaVu Sans Bold");
}

InvoicePainter::~InvoicePainter() {
  pango_font_description_free(impl->bold);
  pango_font_description_free(impl->regular);
  g_object_unref(impl->context);
  delete impl;
}

void InvoicePainter::draw(const Invoice& invoice, double scale) {
  const Model model = page_model(invoice);
  cairo_t* cr = impl->cr;
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  pango_cairo_update_context(cr, impl->context);

  std::vector<Placed> placed;
  std::vector<std::pair<double, double>> rules;  // y, for full-width rules
  const auto release = [&] {
    for (Placed& p : placed) g_object_unref(p.layout);
    placed.clear();
    rules.clear();
  };
  // Lays the model out at `f` times its font sizes; the height it took.
  const auto lay_out = [&](double f) {
    double y = kMargin;
    for (const Block& block : model.blocks) {
      y += block.space_before * f;
      if (block.rule_above) {
        rules.emplace_back(y, 0);
        y += 4 * f;
      }
      double tallest = 0;
      for (const Cell& cell : block.cells) {
        double cy = 0;
        for (const Run& r : cell.runs) {
          PangoLayout* layout = pango_layout_new(impl->context);
          PangoFontDescription* font = pango_font_description_copy_static(r.bold ? impl->bold : impl->regular);
          pango_font_description_set_size(font, static_cast<gint>(std::lround(r.size * f * PANGO_SCALE)));
          pango_layout_set_font_description(layout, font);
          pango_font_description_free(font);
          // A little gutter between columns.
          const double width = cell.width - 4;
          pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
          pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
          pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
          pango_layout_set_height(layout, -r.max_lines);
          pango_layout_set_alignment(layout, r.align == Align::right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
          pango_layout_set_text(layout, r.text.data(), static_cast<int>(r.text.size()));
          int w = 0, h = 0;
          if (r.one_line) {
            // An amount cut in two misreads: it shrinks to its column instead.
            pango_layout_set_width(layout, -1);
            pango_layout_get_size(layout, &w, &h);
            const double natural = static_cast<double>(w) / PANGO_SCALE;
            if (natural > width) {
              PangoFontDescription* smaller = pango_font_description_copy_static(r.bold ? impl->bold : impl->regular);
              const double size = std::max(r.size * f * width / natural * 0.98, 3.0);
              pango_font_description_set_size(smaller, static_cast<gint>(size * PANGO_SCALE));
              pango_layout_set_font_description(layout, smaller);
              pango_font_description_free(smaller);
            }
            // Whatever still overflows is cut with an ellipsis, never drawn outside.
            pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
          }
          pango_layout_get_size(layout, &w, &h);
          const double x = kMargin + cell.x + (r.align == Align::right ? 4 : 0);
          placed.push_back(Placed{layout, x, y + cy, r.text});
          cy += static_cast<double>(h) / PANGO_SCALE + 1.5 * f;
        }
        if (cy > tallest) tallest = cy;
      }
      y += tallest;
      if (block.rule_below) {
        rules.emplace_back(y, 0);
        y += 4 * f;
      }
    }
    return y;
  };

  font_scale = 1;
  while (lay_out(font_scale) > kHeight - kMargin && font_scale > 0.5) {
    release();
    font_scale -= 0.05;
  }

  boxes.clear();
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Placed& p : placed) {
    cairo_move_to(cr, p.x, p.y);
    pango_cairo_show_layout(cr, p.layout);
    PangoRectangle ink, logical;
    pango_layout_get_extents(p.layout, &ink, &logical);
    // The logical box where it holds the ink; the ink where a glyph leans out.
    const double left = std::min(logical.x, ink.x) / double(PANGO_SCALE);
    const double top = std::min(logical.y, ink.y) / double(PANGO_SCALE);
    const double right = std::max(logical.x + logical.width, ink.x + ink.width) / double(PANGO_SCALE);
    const double bottom = std::max(logical.y + logical.height, ink.y + ink.height) / double(PANGO_SCALE);
    boxes.push_back(PageBox{p.text, p.x + left, p.y + top, right - left, bottom - top});
  }
  cairo_set_line_width(cr, 0.6);
  for (const auto& rule : rules) {
    cairo_move_to(cr, kMargin, rule.first);
    cairo_line_to(cr, kWidth - kMargin, rule.first);
  }
  cairo_stroke(cr);

  if (model.draft) {
    // "PROJET" across the page, light enough to read the page through it.
    PangoLayout* layout = pango_layout_new(impl->context);
    PangoFontDescription* font = pango_font_description_copy_static(impl->bold);
    pango_font_description_set_size(font, 110 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, "PROJET", -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    cairo_save(cr);
    cairo_translate(cr, kWidth / 2, kHeight / 2);
    cairo_rotate(cr, -std::atan2(kHeight, kWidth));
    pango_cairo_update_context(cr, impl->context);
    pango_layout_context_changed(layout);
    cairo_set_source_rgba(cr, 0.75, 0.1, 0.1, 0.18);
    cairo_move_to(cr, -w / 2.0 / PANGO_SCALE, -h / 2.0 / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
  }
  release();
  cairo_restore(cr);
  pango_cairo_update_context(cr, impl->context);
}

void draw_invoice_page(cairo_t* cr, const Invoice& invoice, double scale) {
  InvoicePainter painter(cr);
  painter.draw(invoice, scale);
}
