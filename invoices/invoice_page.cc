#include "invoices/invoice_page.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace invoice_page;

namespace {

// An amount set from its characters' glyphs, shaped once each: a month's
// pages carry thousands of distinct amounts in a dozen characters.
struct Amount {
  Amount() = default;
  Amount(const Amount&) = delete;
  Amount& operator=(const Amount&) = delete;
  ~Amount() {
    if (glyphs.item) pango_item_free(glyphs.item);
    if (glyphs.glyphs) pango_glyph_string_free(glyphs.glyphs);
  }
  PangoGlyphItem glyphs{};
  double width = 0, height = 0, baseline = 0;  // points
};

struct Placed {
  PangoLayout* layout;  // or, when null, `amount`
  double x, y;
  const std::string* text;
  std::shared_ptr<Amount> amount;
};

// The glyphs of one font at one size, character by character.
struct GlyphFont {
  bool usable = true;
  PangoItem* item = nullptr;  // the first character's, a template for the others
  int height = 0, baseline = 0;
  std::unordered_map<gunichar, PangoGlyphInfo> glyphs;
  ~GlyphFont() {
    if (item) pango_item_free(item);
  }
};

}  // namespace

struct InvoicePainter::Impl {
  cairo_t* cr;
  PangoContext* context;
  PangoContext* watermark_context;  // turned across the page: kept apart
  PangoFontDescription* regular;
  PangoFontDescription* bold;
  // Laid-out texts by text and form: the landlord, the headings and the
  // mentions repeat on every page of a month and are shaped once.
  // A text is kept from its second page on: the tenant's own texts, seen
  // once, go with their page and the memory stays that of the repeated ones.
  std::unordered_map<std::string, PangoLayout*> layouts;
  std::unordered_set<std::string> seen_once;
  std::vector<PangoLayout*> page_layouts;  // this page's texts not kept
  std::unordered_map<std::string, std::unique_ptr<GlyphFont>> glyph_fonts;
  double layouts_scale = 0;

  void forget_layouts() {
    for (auto& entry : layouts) g_object_unref(entry.second);
    layouts.clear();
    seen_once.clear();
    glyph_fonts.clear();
  }
  void forget_page_layouts() {
    for (PangoLayout* layout : page_layouts) g_object_unref(layout);
    page_layouts.clear();
  }
  PangoLayout* layout_of(const Run& r, double f, double width);
  // The amount `r` at `size` (Pango units), or null when one of its
  // characters needs more than a glyph of the one font.
  std::shared_ptr<Amount> amount_of(const Run& r, gint size);
};

std::shared_ptr<Amount> InvoicePainter::Impl::amount_of(const Run& r, gint size) {
  std::unique_ptr<GlyphFont>& font = glyph_fonts[std::to_string(size) + (r.bold ? 'b' : 'r')];
  if (!font) font = std::make_unique<GlyphFont>();
  if (!font->usable) return nullptr;
  const gchar* text = r.text.c_str();
  const glong count = g_utf8_strlen(text, -1);
  if (count <= 0) return nullptr;
  PangoGlyphString* string = pango_glyph_string_new();
  pango_glyph_string_set_size(string, static_cast<gint>(count));
  int width = 0, i = 0;
  for (const gchar* p = text; *p; p = g_utf8_next_char(p), ++i) {
    const gunichar ch = g_utf8_get_char(p);
    auto found = font->glyphs.find(ch);
    if (found == font->glyphs.end()) {
      // Shaped alone, as Pango would: one glyph in the font of the others.
      gchar one[8] = {0};
      g_unichar_to_utf8(ch, one);
      PangoLayout* layout = pango_layout_new(context);
      PangoFontDescription* description = pango_font_description_copy_static(r.bold ? bold : regular);
      pango_font_description_set_size(description, size);
      pango_layout_set_font_description(layout, description);
      pango_font_description_free(description);
      pango_layout_set_text(layout, one, -1);
      PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
      const PangoGlyphItem* run =
          line && line->runs && !line->runs->next ? static_cast<PangoGlyphItem*>(line->runs->data) : nullptr;
      if (!run || run->glyphs->num_glyphs != 1 ||
          (font->item && run->item->analysis.font != font->item->analysis.font)) {
        font->usable = false;
      } else {
        if (!font->item) {
          font->item = pango_item_copy(run->item);
          int w = 0, h = 0;
          pango_layout_get_size(layout, &w, &h);
          font->height = h;
          font->baseline = pango_layout_get_baseline(layout);
        }
        found = font->glyphs.emplace(ch, run->glyphs->glyphs[0]).first;
      }
      g_object_unref(layout);
      if (!font->usable) {
        pango_glyph_string_free(string);
        return nullptr;
      }
    }
    PangoGlyphInfo& glyph = string->glyphs[i];
    glyph = found->second;
    glyph.geometry.x_offset = 0;
    glyph.geometry.y_offset = 0;
    glyph.attr.is_cluster_start = 1;
    string->log_clusters[i] = static_cast<gint>(p - text);
    width += glyph.geometry.width;
  }
  auto amount = std::make_shared<Amount>();
  PangoItem* item = pango_item_copy(font->item);
  item->offset = 0;
  item->length = static_cast<gint>(r.text.size());
  item->num_chars = static_cast<gint>(count);
  amount->glyphs.item = item;
  amount->glyphs.glyphs = string;
  amount->width = static_cast<double>(width) / PANGO_SCALE;
  amount->height = static_cast<double>(font->height) / PANGO_SCALE;
  amount->baseline = static_cast<double>(font->baseline) / PANGO_SCALE;
  return amount;
}

PangoLayout* InvoicePainter::Impl::layout_of(const Run& r, double f, double width) {
  const gint size = static_cast<gint>(std::lround(r.size * f * PANGO_SCALE));
  std::string key = r.text;
  key += '\0';
  key += std::to_string(size) + ',' + std::to_string(static_cast<int>(width * PANGO_SCALE)) + ',' +
         std::to_string(r.max_lines) + ',' + (r.bold ? 'b' : 'r') + (r.align == Align::right ? 'R' : 'L') +
         (r.one_line ? '1' : 'n');
  const auto found = layouts.find(key);
  if (found != layouts.end()) return found->second;

  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_copy_static(r.bold ? bold : regular);
  pango_font_description_set_size(font, size);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (r.max_lines > 0 || r.one_line) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout, -std::max(r.max_lines, 1));
  }
  pango_layout_set_alignment(layout, r.align == Align::right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, r.text.data(), static_cast<int>(r.text.size()));
  if (r.one_line) {
    // An amount cut in two misreads: it shrinks to its column instead.
    pango_layout_set_width(layout, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const double natural = static_cast<double>(w) / PANGO_SCALE;
    if (natural > width) {
      PangoFontDescription* smaller = pango_font_description_copy_static(r.bold ? bold : regular);
      const double reduced = std::max(size * width / natural * 0.98, 3.0 * PANGO_SCALE);
      pango_font_description_set_size(smaller, static_cast<gint>(reduced));
      pango_layout_set_font_description(layout, smaller);
      pango_font_description_free(smaller);
    }
    // Whatever still overflows is cut with an ellipsis, never drawn outside.
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  }
  if (seen_once.erase(key) > 0) {
    layouts.emplace(std::move(key), layout);
  } else {
    seen_once.insert(std::move(key));
    page_layouts.push_back(layout);
  }
  return layout;
}

InvoicePainter::InvoicePainter(cairo_t* cr) : impl(new Impl) {
  impl->cr = cr;
  impl->context = pango_cairo_create_context(cr);
  impl->watermark_context = pango_cairo_create_context(cr);
  // Unhinted metrics: the page breaks its lines alike on the screen, the
  // printer and the PDF, whatever their resolution.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(impl->context, options);
  pango_cairo_context_set_font_options(impl->watermark_context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(impl->context, FALSE);
  impl->regular = pango_font_description_from_string("DejaVu Sans");
  impl->bold = pango_font_description_from_string("DejaVu Sans Bold");
}

InvoicePainter::~InvoicePainter() {
  impl->forget_page_layouts();
  impl->forget_layouts();
  g_object_unref(impl->watermark_context);
  pango_font_description_free(impl->bold);
  pango_font_description_free(impl->regular);
  g_object_unref(impl->context);
  delete impl;
}

void InvoicePainter::draw(const Invoice& invoice, double scale) { draw(page_model(invoice), scale); }

void InvoicePainter::draw(const Model& model, double scale) {
  cairo_t* cr = impl->cr;
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  // Updating the context marks every layout of it stale, even when nothing
  // changed: only at another scale, when the laid-out texts start over too.
  // A month's pages hold some thousands of distinct texts; past that, start
  // over as well.
  if (scale != impl->layouts_scale || impl->layouts.size() + impl->seen_once.size() > 20000) {
    impl->forget_layouts();
    pango_cairo_update_context(cr, impl->context);
    impl->layouts_scale = scale;
  }
  // Lines of one cell in one style are laid out together, one paragraph
  // each: a page then holds a few layouts rather than forty.
  std::deque<Cell> cells;
  for (const Block& block : model.blocks) {
    for (const Cell& cell : block.cells) {
      Cell joined{cell.x, cell.width, {}};
      for (const Run& r : cell.runs) {
        Run* last = joined.runs.empty() ? nullptr : &joined.runs.back();
        if (last && !r.one_line && !last->one_line && last->size == r.size && last->bold == r.bold &&
            last->align == r.align) {
          last->text += '\n';
          last->text += r.text;
          last->max_lines = last->max_lines == 0 || r.max_lines == 0 ? 0 : std::max(last->max_lines, r.max_lines);
        } else {
          joined.runs.push_back(r);
        }
      }
      cells.push_back(std::move(joined));
    }
  }
  std::vector<Placed> placed;
  std::vector<std::pair<double, double>> rules;  // y, for full-width rules
  const auto release = [&] {
    placed.clear();
    rules.clear();
    impl->forget_page_layouts();
  };
  // Lays the model out at `f` times its font sizes; the height it took.
  const auto lay_out = [&](double f) {
    double y = kMargin;
    auto next_cell = cells.cbegin();
    for (const Block& block : model.blocks) {
      y += block.space_before * f;
      if (block.rule_above) {
        rules.emplace_back(y, 0);
        y += 4 * f;
      }
      double tallest = 0;
      for (std::size_t n = 0; n < block.cells.size(); ++n) {
        const Cell& cell = *next_cell++;
        double cy = 0;
        for (const Run& r : cell.runs) {
          // A little gutter between columns.
          const double width = cell.width - 4;
          if (r.one_line) {
            const gint size = static_cast<gint>(std::lround(r.size * f * PANGO_SCALE));
            std::shared_ptr<Amount> amount = impl->amount_of(r, size);
            // An amount cut in two misreads: it shrinks to its column instead.
            if (amount && amount->width > width)
              amount = impl->amount_of(r, static_cast<gint>(std::max(size * width / amount->width * 0.98,
                                                                     3.0 * PANGO_SCALE)));
            if (amount && amount->width <= width) {
              const double x = kMargin + cell.x + 4 + width - amount->width;
              placed.push_back(Placed{nullptr, x, y + cy, &r.text, amount});
              cy += amount->height + 1.5 * f;
              continue;
            }
          }
          PangoLayout* layout = impl->layout_of(r, f, width);
          int w = 0, h = 0;
          pango_layout_get_size(layout, &w, &h);
          const double x = kMargin + cell.x + (r.align == Align::right ? 4 : 0);
          placed.push_back(Placed{layout, x, y + cy, &r.text, nullptr});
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

  // Texts are never cut: a page too full shrinks instead, as a last resort.
  font_scale = 1;
  while (lay_out(font_scale) > kHeight - kMargin && font_scale > 0.15) {
    release();
    font_scale *= 0.95;
  }

  boxes.clear();
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Placed& p : placed) {
    if (!p.layout) {
      cairo_move_to(cr, p.x, p.y + p.amount->baseline);
      pango_cairo_show_glyph_item(cr, p.text->c_str(), &p.amount->glyphs);
      if (keeping_boxes) boxes.push_back(PageBox{*p.text, p.x, p.y, p.amount->width, p.amount->height, false});
      continue;
    }
    cairo_move_to(cr, p.x, p.y);
    pango_cairo_show_layout(cr, p.layout);
    if (!keeping_boxes) continue;
    PangoRectangle ink, logical;
    pango_layout_get_extents(p.layout, &ink, &logical);
    // The logical box where it holds the ink; the ink where a glyph leans out.
    const double left = std::min(logical.x, ink.x) / double(PANGO_SCALE);
    const double top = std::min(logical.y, ink.y) / double(PANGO_SCALE);
    const double right = std::max(logical.x + logical.width, ink.x + ink.width) / double(PANGO_SCALE);
    const double bottom = std::max(logical.y + logical.height, ink.y + ink.height) / double(PANGO_SCALE);
    boxes.push_back(PageBox{*p.text, p.x + left, p.y + top, right - left, bottom - top,
                            pango_layout_is_ellipsized(p.layout) != FALSE});
  }
  cairo_set_line_width(cr, 0.6);
  for (const auto& rule : rules) {
    cairo_move_to(cr, kMargin, rule.first);
    cairo_line_to(cr, kWidth - kMargin, rule.first);
  }
  cairo_stroke(cr);

  if (model.draft) {
    // "PROJET" across the page, light enough to read the page through it.
    PangoLayout* layout = pango_layout_new(impl->watermark_context);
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
    pango_cairo_update_context(cr, impl->watermark_context);
    pango_layout_context_changed(layout);
    cairo_set_source_rgba(cr, 0.75, 0.1, 0.1, 0.18);
    cairo_move_to(cr, -w / 2.0 / PANGO_SCALE, -h / 2.0 / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
  }
  release();
  cairo_restore(cr);
}

void draw_invoice_page(cairo_t* cr, const Invoice& invoice, double scale) {
  InvoicePainter painter(cr);
  painter.draw(invoice, scale);
}
