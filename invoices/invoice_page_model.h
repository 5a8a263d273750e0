#pragma once

#include "invoices/invoice.h"

#include <string>
#include <vector>

// What an invoice's page says and where, before any font is chosen: rows of
// columns of texts, flowed from the top. The Pango page lays it out; the
// benchmark's floor draws the same texts with cairo alone.
namespace invoice_page {

constexpr double kWidth = 595.28;   // A4, in points
constexpr double kHeight = 841.89;
constexpr double kMargin = 42.0;
constexpr double kContentWidth = kWidth - 2 * kMargin;

enum class Align { left, right };

struct Run {
  std::string text;
  double size = 9;  // points, before any shrinking
  bool bold = false;
  Align align = Align::left;
  // Past them the text ends with an ellipsis; 0, as every text of the
  // page has, is as many lines as it needs: a mention is never cut.
  int max_lines = 0;
  bool one_line = false;  // an amount: smaller rather than broken
};

struct Cell {
  double x = 0;  // from the left margin, points
  double width = kContentWidth;
  std::vector<Run> runs;  // stacked
};

struct Block {
  std::vector<Cell> cells;  // side by side
  double space_before = 0;
  bool rule_above = false;
  bool rule_below = false;
};

struct Model {
  std::vector<Block> blocks;
  bool draft = false;  // "PROJET" across the page
};

Model page_model(const Invoice& invoice);

// "69001 Lyon": both with a space between, or whichever is not empty.
std::string joined(const std::string& a, const std::string& b);

// Every text of the model, in order.
std::vector<std::string> page_texts(const Model& model);

}  // namespace invoice_page
