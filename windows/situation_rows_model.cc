/*
 * Turns tenants' account rows into the texts of a flat list, made when the list asks for them
 * rather than stored. The rows sit in one shared vector that both this class and the list's two
 * callbacks hold. New rows come in through `show`, and a selected iterator is turned back into its
 * row by `row_of`.
 */
#include "windows/situation_rows_model.h"

#include <string>

namespace {

std::string text_of(const SituationRow& row, int column) {
  switch (column) {
    case SituationRowsModel::company:
      return row.company;
    case SituationRowsModel::code:
      return row.code;
    case SituationRowsModel::invoiced:
      return format_amount(row.invoiced - row.credited);
    case SituationRowsModel::paid:
      return format_amount(row.paid);
    case SituationRowsModel::balance:
      return format_amount(row.balance);
    case SituationRowsModel::oldest_due:
      return row.oldest_unpaid_due ? row.oldest_unpaid_due->french() : std::string();
    case SituationRowsModel::days_late:
      return row.days_late > 0 ? std::to_string(row.days_late) : std::string();
    case SituationRowsModel::collection:
      return row.collections_asked;
    default:
      return std::string();
  }
}

}  // namespace

std::string SituationRowsModel::text(const SituationRow& row, int column) { return text_of(row, column); }

// `held` must be built before `list`, whose callbacks copy the pointer; the member order in the
// header ensures it.
SituationRowsModel::SituationRowsModel()
    : held(std::make_shared<std::vector<SituationRow>>()),
      list(column_count, [shown = held] { return shown->size(); },
           [shown = held](std::size_t index, int column) { return text_of((*shown)[index], column); }) {}

const std::vector<SituationRow>& SituationRowsModel::rows() const { return *held; }

const SituationRow* SituationRowsModel::row_of(const Gtk::TreeModel::iterator& iter) const {
  const int index = list.index_of(iter);
  return index < 0 ? nullptr : &(*held)[static_cast<std::size_t>(index)];
}

// The vector's content is replaced, not the pointer, since the list's callbacks go on reading the
// same vector.
void SituationRowsModel::show(std::vector<SituationRow> next, Gtk::TreeView& view) {
  // Given anew, a long list is not told row by row.
  list.renew(view, [&] { *held = std::move(next); });
  view.set_model(list.model());
}
