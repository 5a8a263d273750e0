#include "payments/year_chart_picture.h"

#include <algorithm>
#include <string>

namespace {

const char* const kMonths[12] = {"janv.", "févr.", "mars", "avr.", "mai", "juin",
                                 "juil.", "août", "sept.", "oct.", "nov.", "déc."};

void colour(cairo_t* cr, const double (&rgb)[3]) { cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]); }

}  // namespace

Cents YearChartPicture::scale_top() const {
  Cents top = 100;
  for (const MonthFigures& m : months) top = std::max({top, m.invoiced, m.received, m.owed});
  return top;
}

void YearChartPicture::draw(cairo_t* cr, double width, double height) const {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  const double left = 8, right = 8, top = 22, bottom = 20;
  const double plot_width = std::max(1.0, width - left - right);
  const double plot_height = std::max(1.0, height - top - bottom);
  const double slot = plot_width / 12;
  const double scale = plot_height / static_cast<double>(scale_top());
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);

  // Negative months (more credited or reversed than issued) stay on the axis.
  auto bar_height = [&](Cents value) { return std::max<Cents>(0, value) * scale; };
  for (int m = 0; m < 12; ++m) {
    const double x = left + m * slot;
    const double bar = slot * 0.34;
    colour(cr, kInvoiced);
    const double invoiced = bar_height(months[m].invoiced);
    cairo_rectangle(cr, x + slot * 0.14, top + plot_height - invoiced, bar, invoiced);
    cairo_fill(cr);
    colour(cr, kReceived);
    const double received = bar_height(months[m].received);
    cairo_rectangle(cr, x + slot * 0.52, top + plot_height - received, bar, received);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, x + slot * 0.14, top + plot_height + 14);
    cairo_show_text(cr, kMonths[m]);
  }
  colour(cr, kOwed);
  cairo_set_line_width(cr, 2);
  for (int m = 0; m < 12; ++m) {
    const double x = left + m * slot + slot / 2;
    const double y = top + plot_height - bar_height(months[m].owed);
    if (m == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, left, top + plot_height + 0.5);
  cairo_line_to(cr, left + plot_width, top + plot_height + 0.5);
  cairo_stroke(cr);

  double x = left;
  for (const auto& [rgb, label] : {std::pair<const double(*)[3], const char*>{&kInvoiced, "Facturé"},
                                   {&kReceived, "Reçu"},
                                   {&kOwed, "Reste dû"}}) {
    colour(cr, *rgb);
    cairo_rectangle(cr, x, 6, 10, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, x + 14, 15);
    cairo_show_text(cr, label);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label, &extents);
    x += 14 + extents.x_advance + 16;
  }
  cairo_move_to(cr, x, 15);
  cairo_show_text(cr, std::to_string(year).c_str());
  cairo_restore(cr);
}
