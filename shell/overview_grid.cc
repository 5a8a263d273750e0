#include "shell/overview_grid.h"

#include "shell/regular_file.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <glibmm/main.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace {

constexpr std::size_t kStyleSheetMaxBytes = 1024 * 1024;
// Past this many changed rows a fresh build is cheaper than the changes.
constexpr std::size_t kMostChanges = 32;

void destroy(Gtk::Widget* widget) { gtk_widget_destroy(widget->gobj()); }

int line_of_error(BillingTypePeriodicity periodicity) {
  return periodicity == BILLING_TYPE_PERIODICITY_MONTHLY     ? 282
         : periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ? 310
                                                             : 337;
}

}  // namespace

// ---- OverviewLine

OverviewLine::OverviewLine(OverviewGrid& owner) : grid(owner) { set_has_window(false); }

OverviewLine::~OverviewLine() {
  // Whatever the toolkit did not take away yet goes with the line.
  for (Gtk::Widget*& cell : slots) {
    if (!cell) continue;
    Gtk::Widget* gone = cell;
    cell = nullptr;
    gone->unparent();
  }
}

void OverviewLine::put(Gtk::Widget& cell, int column) {
  slots[column] = &cell;
  cell.set_parent(*this);
}

GType OverviewLine::child_type_vfunc() const { return G_TYPE_NONE; }

void OverviewLine::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may take a cell out of the line.
  const auto cells = slots;
  for (Gtk::Widget* cell : cells)
    if (cell) callback(cell->gobj(), data);
}

void OverviewLine::on_add(Gtk::Widget* widget) {
  auto free = std::find(slots.begin(), slots.end(), nullptr);
  if (free != slots.end()) put(*widget, static_cast<int>(free - slots.begin()));
}

void OverviewLine::on_remove(Gtk::Widget* widget) {
  auto found = std::find(slots.begin(), slots.end(), widget);
  if (found == slots.end()) return;
  *found = nullptr;
  const bool visible = widget->get_visible();
  widget->unparent();
  if (visible && !in_destruction()) queue_resize();
}

Gtk::SizeRequestMode OverviewLine::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void OverviewLine::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = grid.total_minimum_width();
  natural = grid.total_natural_width();
}

void OverviewLine::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (Gtk::Widget* cell : slots) {
    if (!cell || !cell->get_visible()) continue;
    int cell_minimum = 0, cell_natural = 0;
    cell->get_preferred_height(cell_minimum, cell_natural);
    minimum = std::max(minimum, cell_minimum);
    natural = std::max(natural, cell_natural);
  }
}

void OverviewLine::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void OverviewLine::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void OverviewLine::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  place_cells();
}

void OverviewLine::place_cells() {
  const Gtk::Allocation area = get_allocation();
  const auto& widths = grid.column_widths(area.get_width());
  int x = area.get_x();
  for (int column = 0; column < kColumns; ++column) {
    Gtk::Widget* cell = slots[column];
    if (cell && cell->get_visible()) {
      Gtk::Allocation place(x, area.get_y(), widths[column], area.get_height());
      cell->size_allocate(place);
    }
    x += widths[column];
  }
  placed_generation = grid.generation;
}

// ---- OverviewGrid

OverviewGrid::OverviewGrid(Handlers on_click)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), handlers(std::move(on_click)) {}

OverviewGrid::~OverviewGrid() { builder.disconnect(); }

int OverviewGrid::total_minimum_width() const {
  return std::accumulate(columns.minimum.begin(), columns.minimum.end(), 0);
}

int OverviewGrid::total_natural_width() const {
  return std::accumulate(columns.natural.begin(), columns.natural.end(), 0);
}

void OverviewGrid::measure(OverviewLine& line, Columns& into) const {
  for (int column = 0; column < OverviewLine::kColumns; ++column) {
    Gtk::Widget* cell = line.at(column);
    if (!cell || !cell->get_visible()) continue;
    int minimum = 0, natural = 0;
    cell->get_preferred_width(minimum, natural);
    into.minimum[column] = std::max(into.minimum[column], minimum);
    into.natural[column] = std::max(into.natural[column], natural);
    if (cell->compute_expand(Gtk::ORIENTATION_HORIZONTAL)) into.expand[column] = true;
  }
}

void OverviewGrid::refresh_columns() const {
  if (!remeasure_all && unmeasured.empty()) return;
  Columns now = remeasure_all ? Columns{} : columns;
  if (remeasure_all) {
    if (header) measure(*header, now);
    for (const Row& row : shown)
      if (row.line) measure(*row.line, now);
    if (totals) measure(*totals, now);
  } else {
    for (OverviewLine* line : unmeasured) measure(*line, now);
  }
  remeasure_all = false;
  unmeasured.clear();
  if (!(now == columns)) {
    columns = now;
    ++generation;
  }
}

void OverviewGrid::columns_changed() {
  remeasure_all = true;
  unmeasured.clear();
  queue_resize();
}

const std::array<int, OverviewLine::kColumns>& OverviewGrid::column_widths(int width) {
  refresh_columns();
  if (width == distributed_width && generation == distributed_generation) return distributed;
  distributed_width = width;
  distributed_generation = generation;

  // As a grid shares its width: the minimum, then toward the natural
  // widths, then what is left equally among the columns that expand.
  GtkRequestedSize sizes[OverviewLine::kColumns];
  int extra = width;
  int expanding = 0;
  for (int column = 0; column < OverviewLine::kColumns; ++column) {
    sizes[column].data = nullptr;
    sizes[column].minimum_size = columns.minimum[column];
    sizes[column].natural_size = columns.natural[column];
    extra -= columns.minimum[column];
    if (columns.expand[column]) ++expanding;
  }
  extra = std::max(0, extra);
  extra = gtk_distribute_natural_allocation(extra, OverviewLine::kColumns, sizes);
  const int share = expanding ? extra / expanding : 0;
  int rest = expanding ? extra % expanding : 0;
  for (int column = 0; column < OverviewLine::kColumns; ++column) {
    distributed[column] = sizes[column].minimum_size;
    if (!columns.expand[column]) continue;
    distributed[column] += share;
    if (rest > 0) {
      ++distributed[column];
      --rest;
    }
  }
  return distributed;
}

void OverviewGrid::get_preferred_width_vfunc(int& minimum, int& natural) const {
  refresh_columns();
  minimum = total_minimum_width();
  natural = total_natural_width();
}

void OverviewGrid::on_size_allocate(Gtk::Allocation& allocation) {
  refresh_columns();
  Gtk::Box::on_size_allocate(allocation);
  // Rows whose place did not change still need the new column widths.
  auto place = [this](OverviewLine* line) {
    if (line && line->placed_generation != generation) line->place_cells();
  };
  place(header);
  for (const Row& row : shown) place(row.line);
  place(totals);
}

int OverviewGrid::index_of(const RowIdentity& row) const {
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].identity == row) return static_cast<int>(i);
  return -1;
}

void OverviewGrid::complete() {
  while (build_next_block()) {
  }
}

Gtk::Widget* OverviewGrid::get_child_at(int column, int row) {
  complete();
  if (column < 0 || column >= OverviewLine::kColumns) return nullptr;
  if (row == 0) return header ? header->at(column) : nullptr;
  if (row >= 1 && static_cast<std::size_t>(row) <= shown.size())
    return shown[row - 1].line->at(column);
  if (totals && row == totals_place) return totals->at(column);
  return nullptr;
}

std::vector<Gtk::Widget*> OverviewGrid::get_children() {
  complete();
  std::vector<Gtk::Widget*> cells;
  auto collect = [&cells](OverviewLine* line) {
    if (!line) return;
    for (int column = 0; column < OverviewLine::kColumns; ++column)
      if (Gtk::Widget* cell = line->at(column)) cells.push_back(cell);
  };
  collect(header);
  for (const Row& row : shown) collect(row.line);
  collect(totals);
  return cells;
}

void OverviewGrid::build_header() {
  header = Gtk::make_managed<OverviewLine>(*this);
  auto* title = Gtk::make_managed<Gtk::Label>("Nom des locataires");
  title->set_hexpand(false);
  header->put(*title, 0);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    auto* button = Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[month - 1]);
    button->set_hexpand(true);
    header->put(*button, month);
  }
  header->show_all();
  pack_start(*header, false, false, 0);
  reorder_child(*header, 0);
}

void OverviewGrid::style_cell(Gtk::Widget& cell) {
  if (provider) cell.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER);
}

OverviewLine* OverviewGrid::build_line(OverviewTenant& tenant) {
  auto* line = Gtk::make_managed<OverviewLine>(*this);
  for (int month : tenant.cells) {
    auto* cell = Gtk::make_managed<Gtk::Button>("X");
    style_cell(*cell);
    cell->signal_clicked().connect([this, month, periodicity = tenant.periodicity,
                                    company = tenant.record.CompanyName,
                                    rent = tenant.record.AnnualRentPreTax,
                                    identity = tenant.identity] {
      handlers.cell_clicked(month, periodicity, company, rent);
      if (handlers.cell_row) handlers.cell_row(identity, month);
    });
    line->put(*cell, month);
  }
  auto* name = Gtk::make_managed<Gtk::Button>(tenant.name);
  name->set_hexpand(false);
  name->set_vexpand(false);
  name->set_size_request(140, 8);
  // The button takes the model's record: the model is not read again. The
  // row's place is looked up at the click: rows above it may come and go.
  name->signal_clicked().connect(
      [this, record = std::move(tenant.record), identity = tenant.identity] {
        handlers.name_clicked(record, identity, index_of(identity));
      });
  line->put(*name, 0);
  line->put(*Gtk::make_managed<Gtk::Label>(tenant.review), 13);
  line->show_all();
  return line;
}

Gtk::Box* OverviewGrid::new_block(int position) {
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  block->show();
  pack_start(*block, false, false, 0);
  reorder_child(*block, 1 + position);  // after the header
  blocks.insert(blocks.begin() + position, block);
  return block;
}

bool OverviewGrid::build_next_block() {
  if (!building || next_to_build >= shown.size()) {
    building.reset();
    builder.disconnect();
    return false;
  }
  // Filled before it joins the grid: inside it, every row would restyle
  // the rows before it.
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const std::size_t end = std::min(shown.size(), next_to_build + kBlockRows);
  for (; next_to_build < end; ++next_to_build) {
    OverviewLine* line = build_line(building->tenants[next_to_build]);
    block->pack_start(*line, false, false, 0);
    shown[next_to_build].line = line;
    shown[next_to_build].block = block;
    unmeasured.push_back(line);
  }
  block->show();
  pack_start(*block, false, false, 0);
  reorder_child(*block, 1 + static_cast<int>(blocks.size()));
  blocks.push_back(block);
  queue_resize();
  if (next_to_build < shown.size()) return true;
  building.reset();
  builder.disconnect();
  return false;
}

void OverviewGrid::clear_rows() {
  builder.disconnect();
  building.reset();
  for (Gtk::Box* block : blocks) destroy(block);
  blocks.clear();
  shown.clear();
  next_to_build = 0;
  columns_changed();
}

void OverviewGrid::prepare_style(const OverviewModel& model) {
  // A rebuild that builds no cell does not read the sheet.
  if (model.has_cells()) {
    std::string read_now, error_now;
    if (!read_regular_file("tenant.css", kStyleSheetMaxBytes, read_now, error_now))
      error_now = "tenant.css : " + error_now;
    if (!sheet_read || read_now != sheet || error_now != sheet_error) {
      Glib::RefPtr<Gtk::CssProvider> previous = provider;
      provider.reset();
      if (error_now.empty()) {
        try {
          provider = Gtk::CssProvider::create();
          provider->load_from_data(read_now);
        } catch (const Glib::Error& error) {
          provider.reset();
          error_now = error.what();
        }
      }
      sheet_read = true;
      sheet = read_now;
      sheet_error = error_now;
      // Rows kept from the last rebuild take the new sheet like new ones.
      for (const Row& row : shown) {
        if (!row.line) continue;
        for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
          Gtk::Widget* cell = row.line->at(month);
          if (!cell) continue;
          auto context = cell->get_style_context();
          if (previous) context->remove_provider(previous);
          if (provider) context->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER);
        }
      }
      columns_changed();
    }
  }
  if (provider || !model.has_cells()) return;
  // As a full rebuild logs it: once for every cell built without the sheet.
  for (const OverviewTenant& tenant : model.tenants)
    for (std::size_t i = 0; i < tenant.cells.size(); ++i)
      g_printerr("BillingManagement:%d: Erreur : %s\n", line_of_error(tenant.periodicity),
                 sheet_error.c_str());
}

void OverviewGrid::update_totals(const OverviewModel& model) {
  totals_place = model.totals_row;
  if (!model.read) {
    if (totals) destroy(totals);
    totals = nullptr;
    columns_changed();
    return;
  }
  if (!totals) {
    totals = Gtk::make_managed<OverviewLine>(*this);
    totals->put(*Gtk::make_managed<Gtk::Label>("Total factures"), 0);
    for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
      totals->put(*Gtk::make_managed<Gtk::Label>(std::to_string(model.totals[month - 1])),
                  month);
    totals->show_all();
    pack_start(*totals, false, false, 0);
    unmeasured.push_back(totals);
    queue_resize();
    return;
  }
  bool changed = false;
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    auto* label = static_cast<Gtk::Label*>(totals->at(month));
    const std::string count = std::to_string(model.totals[month - 1]);
    if (label->get_text() == count) continue;
    label->set_text(count);
    changed = true;
  }
  if (changed) columns_changed();
}

void OverviewGrid::insert_row(std::size_t place, OverviewTenant& tenant) {
  Gtk::Box* block = nullptr;
  if (place < shown.size()) {
    block = shown[place].block;  // before the row that will follow it
  } else if (place > 0) {
    block = shown[place - 1].block;
  } else {
    block = new_block(0);
  }
  int offset = 0;
  for (std::size_t k = place; k > 0 && shown[k - 1].block == block; --k) ++offset;
  OverviewLine* line = build_line(tenant);
  block->pack_start(*line, false, false, 0);
  block->reorder_child(*line, offset);
  shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(place), Row{tenant.identity, line, block});
  unmeasured.push_back(line);
  queue_resize();
}

bool OverviewGrid::reconcile(OverviewModel& model) {
  if (!header || !totals || !model.read) return false;
  complete();
  using Key = std::pair<std::int64_t, std::string>;
  auto key = [](const RowIdentity& row) { return Key(row.key, row.version); };
  std::map<Key, std::size_t> was;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (!was.emplace(key(shown[i].identity), i).second) return false;  // no identity to go by
  std::vector<bool> kept(shown.size(), false);
  std::size_t last = 0, kept_count = 0;
  bool first = true;
  for (const OverviewTenant& tenant : model.tenants) {
    auto found = was.find(key(tenant.identity));
    if (found == was.end()) continue;
    if (kept[found->second] || (!first && found->second < last)) return false;  // moved
    kept[found->second] = true;
    last = found->second;
    first = false;
    ++kept_count;
  }
  const std::size_t changes = (shown.size() - kept_count) + (model.tenants.size() - kept_count);
  if (changes > kMostChanges && changes > model.tenants.size() / 8) return false;

  prepare_style(model);
  bool removed = false;
  for (std::size_t i = shown.size(); i-- > 0;) {
    if (kept[i]) continue;
    Gtk::Box* block = shown[i].block;
    destroy(shown[i].line);
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
    if (block->get_children().empty()) {
      blocks.erase(std::find(blocks.begin(), blocks.end(), block));
      destroy(block);
    }
    removed = true;
  }
  if (removed) columns_changed();
  for (std::size_t i = 0; i < model.tenants.size(); ++i) {
    OverviewTenant& tenant = model.tenants[i];
    if (i < shown.size() && shown[i].identity == tenant.identity) continue;
    insert_row(i, tenant);
  }
  update_totals(model);
  return true;
}

void OverviewGrid::full_build(OverviewModel model) {
  clear_rows();
  if (!header) build_header();
  prepare_style(model);
  update_totals(model);
  shown.reserve(model.tenants.size());
  for (const OverviewTenant& tenant : model.tenants) shown.push_back(Row{tenant.identity});
  building = std::make_unique<OverviewModel>(std::move(model));
  // The first screenful now, the rest once the window has drawn it.
  build_next_block();
  if (building)
    builder = Glib::signal_idle().connect(sigc::mem_fun(*this, &OverviewGrid::build_next_block),
                                          Glib::PRIORITY_DEFAULT_IDLE);
}

void OverviewGrid::render(OverviewModel model) {
  full_render = !reconcile(model);
  if (full_render) full_build(std::move(model));
}
