#pragma once

#include <optional>
#include <string>

// The published indices a commercial lease follows: ILC for commerce and
// crafts, ILAT for tertiary activities, ICC in older leases, IRL for the
// rare dwelling let with the premises.
enum class IndexSeries { ILC, ILAT, ICC, IRL };

constexpr IndexSeries kIndexSeries[] = {IndexSeries::ILC, IndexSeries::ILAT, IndexSeries::ICC,
                                        IndexSeries::IRL};

// "ILC", "ILAT", "ICC", "IRL".
const char* index_series_name(IndexSeries series);

// A series as the lease's "Type d'indice" names it: case, accents, spaces
// and punctuation do not count ("ilc", "I.L.C.", "I L C" are ILC).
std::optional<IndexSeries> fold_index_series(const std::string& text);
