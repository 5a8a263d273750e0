#include "indexation/index_series.h"

#include "register/french_order.h"

const char* index_series_name(IndexSeries series) {
  switch (series) {
    case IndexSeries::ILC: return "ILC";
    case IndexSeries::ILAT: return "ILAT";
    case IndexSeries::ICC: return "ICC";
    case IndexSeries::IRL: return "IRL";
  }
  return "";
}

std::optional<IndexSeries> fold_index_series(const std::string& text) {
  std::string folded;
  for (char c : french_sort_key(text))
    if (c != ' ') folded += c;
  for (IndexSeries series : kIndexSeries) {
    std::string name = index_series_name(series);
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    if (folded == name) return series;
  }
  return std::nullopt;
}
