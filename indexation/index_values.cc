#include "indexation/index_values.h"

#include "invoices/calendar_date.h"

namespace {

// More than 10 % from `from`, in whole hundredths: |value − from| × 10 > from.
bool moves_more_than_a_tenth(int value, int from) {
  const long long gap = value > from ? value - from : from - value;
  return gap * 10 > from;
}

std::optional<std::string> not_a_value(const IndexValue& v) {
  if (v.hundredths <= 0 || v.hundredths > kMaxIndexHundredths)
    return v.name() + " : valeur hors limites";
  if (v.quarter.quarter < 1 || v.quarter.quarter > 4 || v.quarter.year < kFirstIndexYear ||
      v.quarter.year > kLastIndexYear)
    return std::string(index_series_name(v.series)) + " : trimestre inexistant";
  if (v.published && !CalendarDate::is_valid(v.published->year, v.published->month, v.published->day))
    return v.name() + " : date de publication inexistante";
  return std::nullopt;
}

std::string publication(const IndexValue& v) {
  return v.published ? "publié le " + v.published->french() : "date de publication non saisie";
}

}  // namespace

IndexValues::IndexValues(const std::vector<IndexValue>& values) {
  for (const IndexValue& v : values) kept[key(v.series, v.quarter)] = v;
}

std::optional<std::string> IndexValues::jump(const IndexValue& value) const {
  for (const IndexQuarter& q : {value.quarter.previous(), value.quarter.next()}) {
    const IndexValue* neighbour = find(value.series, q);
    if (neighbour && moves_more_than_a_tenth(value.hundredths, neighbour->hundredths))
      return value.name() + " : " + format_index_number(value.hundredths) +
             " s'écarte de plus de 10 % de " + q.label() + " (" +
             format_index_number(neighbour->hundredths) + ")";
  }
  return std::nullopt;
}

IndexAddOutcome IndexValues::add(const IndexValue& value, bool confirmed) {
  if (auto why = not_a_value(value)) return {IndexAddStatus::refused, *why};
  if (const IndexValue* already = find(value.series, value.quarter)) {
    // A date learnt later is no change of the value, but a date that
    // contradicts the kept one is.
    const bool same_date = !value.published || !already->published || value.published == already->published;
    if (already->hundredths == value.hundredths && same_date) {
      if (!already->published && value.published) {
        kept[key(value.series, value.quarter)].published = value.published;
        return {IndexAddStatus::already_kept, value.name() + " : déjà saisi, " + publication(value)};
      }
      return {IndexAddStatus::already_kept, value.name() + " : déjà saisi"};
    }
    return {IndexAddStatus::differs,
            value.name() + " : " + format_index_number(already->hundredths) + " (" + publication(*already) +
                ") déjà saisi, " + format_index_number(value.hundredths) + " (" + publication(value) +
                ") diffère ; la valeur gardée ne change pas"};
  }
  if (!confirmed) {
    if (auto why = jump(value)) return {IndexAddStatus::needs_confirmation, *why};
  }
  kept[key(value.series, value.quarter)] = value;
  return {IndexAddStatus::added, ""};
}

bool IndexValues::correct(const IndexValue& value, std::optional<IndexValue>& replaced) {
  replaced.reset();
  if (not_a_value(value)) return false;
  if (const IndexValue* already = find(value.series, value.quarter)) replaced = *already;
  kept[key(value.series, value.quarter)] = value;
  return true;
}

const IndexValue* IndexValues::find(IndexSeries series, const IndexQuarter& quarter) const {
  const auto found = kept.find(key(series, quarter));
  return found == kept.end() ? nullptr : &found->second;
}

std::vector<IndexValue> IndexValues::values(IndexSeries series) const {
  std::vector<IndexValue> list;
  for (const auto& entry : kept)
    if (entry.second.series == series) list.push_back(entry.second);
  return list;
}

TypedIndexValue read_typed_index_value(IndexSeries series, const std::string& quarter, const std::string& value,
                                       const std::string& again, const std::string& published) {
  const auto refuse = [](std::string why) { return TypedIndexValue{std::nullopt, std::move(why)}; };
  const std::optional<IndexQuarter> q = IndexQuarter::parse(quarter);
  if (!q) return refuse("Trimestre : « " + quarter + " » n'est pas un trimestre (attendu « AAAA-Tn » ou « Tn AAAA »)");
  const IndexNumberResult first = parse_index_number(value);
  if (!first.hundredths) return refuse("Valeur : " + first.reason);
  const IndexNumberResult second = parse_index_number(again);
  if (!second.hundredths || *second.hundredths != *first.hundredths)
    return refuse("Valeur (confirmation) : les deux valeurs saisies diffèrent ; rien n'est ajouté");
  IndexValue typed{series, *q, *first.hundredths, std::nullopt};
  if (published.find_first_not_of(" \t") != std::string::npos) {
    const LeaseDateResult day = parse_lease_date(published);
    if (!day.date) return refuse("Publié le : " + day.reason);
    typed.published = day.date;
  }
  return TypedIndexValue{typed, ""};
}
