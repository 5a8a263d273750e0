#pragma once

#include "indexation/index_value.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

enum class IndexAddStatus {
  added,
  already_kept,        // typed again, the same: nothing changes
  differs,             // typed again, not the same: the kept value stays
  needs_confirmation,  // more than 10 % away from a neighbouring quarter
  refused,             // not a value of a series
};

struct IndexAddOutcome {
  IndexAddStatus status = IndexAddStatus::refused;
  std::string message;  // in French, but for `added`
};

// The index values kept, by series and quarter. A kept value never changes
// by an add: typed again it must agree, and a different one is refused; a
// correction is a call of its own, which says what it replaced.
class IndexValues {
 public:
  IndexValues() = default;
  explicit IndexValues(const std::vector<IndexValue>& values);

  // `confirmed`: the user was asked about a jump of more than 10 % and
  // said yes.
  IndexAddOutcome add(const IndexValue& value, bool confirmed = false);
  // Replaces a kept value on purpose, `replaced` telling the one it
  // replaced, if any; false for what is not a value of a series.
  bool correct(const IndexValue& value, std::optional<IndexValue>& replaced);

  const IndexValue* find(IndexSeries series, const IndexQuarter& quarter) const;
  // The series' values, oldest quarter first.
  std::vector<IndexValue> values(IndexSeries series) const;
  std::size_t size() const { return kept.size(); }

  // Why `value` needs a confirmation: the kept quarter before or after it
  // from which it moves by more than 10 %.
  std::optional<std::string> jump(const IndexValue& value) const;

 private:
  using Key = std::pair<int, int>;  // series, quarter's ordinal
  static Key key(IndexSeries series, const IndexQuarter& quarter) {
    return {static_cast<int>(series), quarter.ordinal()};
  }
  std::map<Key, IndexValue> kept;
};

struct TypedIndexValue {
  std::optional<IndexValue> value;
  std::string error;  // in French, naming the field
};

// A value as the window's form gives it: the quarter ("2025-T2" or
// "T2 2025"), the value typed twice, which must agree, and the day of its
// publication (jj/mm/aaaa), which may be left empty.
TypedIndexValue read_typed_index_value(IndexSeries series, const std::string& quarter, const std::string& value,
                                       const std::string& again, const std::string& published);
