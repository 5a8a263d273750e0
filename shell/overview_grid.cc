#include "shell/overview_grid.h"

#include "shell/regular_file.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <utility>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr std::size_t kStyleSheetMaxBytes = 1024 * 1024;
// Texts of the name and review columns measured before the first frame;
// the rest are measured in idle steps of this many, looked up in this many
// rows at most.
constexpr int kMeasuredAtOnce = 2048;
constexpr int kMeasuredPerStep = 2048;
constexpr std::size_t kRowsPerStep = 16384;
// Records of a model no longer shown released in one idle step.
constexpr std::size_t kReleasedPerStep = 4096;
// The measuring line's texts: long enough that a name button's requested
// width does not hide what its label adds.
constexpr const char* kMeasuredText = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";

void destroy(Gtk::Widget* widget) { gtk_widget_destroy(widget->gobj()); }

// Takes `window` off the display: that drops the reference its creation
// handed over.
void destroy_window(Glib::RefPtr<Gdk::Window>& window) {
  if (!window) return;
  Gdk::Window* gone = window.release();
  gdk_window_destroy(gone->gobj());
}

int line_of_error(BillingTypePeriodicity periodicity) {
  return periodicity == BILLING_TYPE_PERIODICITY_MONTHLY     ? 282
         : periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ? 310
                                                             : 337;
}

// A button that shows `text` as Gtk::Button(text) does, in a label of its
// own: a line bound to another tenant changes that label's text, which
// costs a hundredth of a new label.
Gtk::Button* text_button(const char* text) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_valign(Gtk::ALIGN_BASELINE);
  label->show();
  button->add(*label);
  button->get_style_context()->add_class("text-button");
  return button;
}

Gtk::Label& label_of(Gtk::Widget& button) {
  return *static_cast<Gtk::Label*>(static_cast<Gtk::Button&>(button).get_child());
}

void set_label_text(Gtk::Label& label, const std::string& text) {
  if (std::strcmp(gtk_label_get_text(label.gobj()), text.c_str()) != 0) label.set_text(text);
}

// Shows `text` on a button made by text_button, and tells a screen reader
// that the button's name changed.
void set_button_text(Gtk::Widget& button, const std::string& text) {
  Gtk::Label& label = label_of(button);
  if (std::strcmp(gtk_label_get_text(label.gobj()), text.c_str()) == 0) return;
  label.set_text(text);
  g_object_notify(G_OBJECT(button.gobj()), "label");
}

// The review month keeps off the window's edge, as a button's text does.
void review_margins(Gtk::Label& label) {
  label.set_margin_start(6);
  label.set_margin_end(6);
}

// Whether a line shows `cell`: a month not billed is left out of it.
bool shown(const Gtk::Widget* cell) {
  return cell && cell->get_visible() && cell->get_child_visible();
}

int natural_width(const Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_width(minimum, natural);
  return natural;
}

int natural_height(const Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_height(minimum, natural);
  return natural;
}

int pango_width(const Glib::RefPtr<Pango::Layout>& layout, const std::string& text) {
  layout->set_text(text);
  int width = 0, height = 0;
  layout->get_size(width, height);
  return width;
}

// The height of the largest monitor's work area: no view of the rows is
// taller.
int tallest_work_area() {
  auto display = Gdk::Display::get_default();
  int tallest = 0;
  for (int i = 0; display && i < display->get_n_monitors(); ++i) {
    Gdk::Rectangle area;
    display->get_monitor(i)->get_workarea(area);
    tallest = std::max(tallest, area.get_height());
  }
  return tallest > 0 ? tallest : 1080;
}

// ---- The grid's accessible: a table of the tenant rows.

struct OverviewAccessible {
  GtkContainerAccessible parent;
};
struct OverviewAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};
gpointer accessible_parent_class = nullptr;

OverviewGrid* grid_of(AtkTable* table) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(table));
  return widget ? dynamic_cast<OverviewGrid*>(Glib::wrap(widget)) : nullptr;
}

gint accessible_rows(AtkTable* table) {
  OverviewGrid* grid = grid_of(table);
  return grid ? grid->row_count() : 0;
}

gint accessible_columns(AtkTable*) { return OverviewLine::kColumns; }

// A cell of a tenant row that is a widget now.
AtkObject* accessible_at(AtkTable* table, gint row, gint column) {
  OverviewGrid* grid = grid_of(table);
  Gtk::Widget* cell = grid ? grid->get_child_at(column, row + 1) : nullptr;
  return cell ? ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(cell->gobj()))) : nullptr;
}

void accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(accessible_parent_class)->initialize(object, data);
  object->role = ATK_ROLE_TABLE;
}

void accessible_class_init(gpointer klass, gpointer) {
  accessible_parent_class = g_type_class_peek_parent(klass);
  ATK_OBJECT_CLASS(klass)->initialize = accessible_initialize;
}

void accessible_table_init(gpointer iface, gpointer) {
  auto* table = static_cast<AtkTableIface*>(iface);
  table->get_n_rows = accessible_rows;
  table->get_n_columns = accessible_columns;
  table->ref_at = accessible_at;
}

GType overview_accessible_get_type() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(OverviewAccessibleClass);
    info.class_init = accessible_class_init;
    info.instance_size = sizeof(OverviewAccessible);
    const GType registered = g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE,
                                                    "VelmoraOverviewAccessible", &info,
                                                    GTypeFlags(0));
    const GInterfaceInfo table{accessible_table_init, nullptr, nullptr};
    g_type_add_interface_static(registered, ATK_TYPE_TABLE, &table);
    return registered;
  }();
  return type;
}

void grid_class_init(void* klass, void*) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), overview_accessible_get_type());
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
    // A cell left out is placed again when its text comes back.
    if (shown(cell)) {
      int minimum = 0, natural = 0;
      cell->get_preferred_height(minimum, natural);  // a re-bound cell is measured first
      Gtk::Allocation place(x, area.get_y(), widths[column], area.get_height());
      cell->size_allocate(place);
    }
    x += widths[column];
  }
  placed_generation = grid.generation;
}

// ---- OverviewBody

OverviewBody::OverviewBody(OverviewGrid& owner) : grid(owner) {
  set_has_window(false);
  // The toolkit's release destroys the children it lists; the measuring
  // line is not listed, and goes while the body is still whole.
  g_signal_connect(Gtk::Widget::gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* body = static_cast<OverviewBody*>(self);
                     if (body->measure) destroy(body->measure);
                   }),
                   this);
}

OverviewBody::~OverviewBody() {
  for (OverviewLine* line : pool) line->unparent();
  pool.clear();
  if (measure) measure->unparent();
  measure = nullptr;
}

void OverviewBody::adopt(OverviewLine& line) {
  pool.push_back(&line);
  if (window) line.set_parent_window(window);
  line.set_parent(*this);
}

void OverviewBody::adopt_measure(OverviewLine& line) {
  measure = &line;
  line.set_child_visible(false);
  if (window) line.set_parent_window(window);
  line.set_parent(*this);
}

GType OverviewBody::child_type_vfunc() const { return G_TYPE_NONE; }

void OverviewBody::forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) {
  const auto lines = pool;  // the callback may take a line out
  for (OverviewLine* line : lines) callback(line->Gtk::Widget::gobj(), data);
  // The measuring line is the body's own business: no screen reader sees it.
  if (include_internals && measure) callback(measure->Gtk::Widget::gobj(), data);
}

void OverviewBody::on_add(Gtk::Widget*) {}

void OverviewBody::on_remove(Gtk::Widget* widget) {
  if (widget == measure) {
    measure = nullptr;
  } else {
    auto found = std::find(pool.begin(), pool.end(), widget);
    if (found == pool.end()) return;
    pool.erase(found);
  }
  widget->unparent();
}

void OverviewBody::on_size_allocate(Gtk::Allocation& allocation) {
  // The grid places the lines: they move with the view, not with the body.
  set_allocation(allocation);
  if (window)
    window->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                        allocation.get_height());
}

// The lines draw in a window of their own, inside the body's place: the
// toolkit clips a widget to its place unless its children share its window.
void OverviewBody::on_realize() {
  Gtk::Container::on_realize();
  const Gtk::Allocation area = get_allocation();
  GdkWindowAttr attributes{};
  attributes.x = area.get_x();
  attributes.y = area.get_y();
  attributes.width = area.get_width();
  attributes.height = area.get_height();
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = get_visual()->gobj();
  attributes.event_mask = get_events();
  window = Gdk::Window::create(get_parent_window(), &attributes,
                               GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  register_window(window);
  for (OverviewLine* line : pool) line->set_parent_window(window);
  if (measure) measure->set_parent_window(window);
}

void OverviewBody::on_unrealize() {
  Gtk::Container::on_unrealize();
  if (window) unregister_window(window);
  destroy_window(window);
}

void OverviewBody::on_map() {
  Gtk::Container::on_map();
  if (window) window->show();
}

void OverviewBody::on_unmap() {
  if (window) window->hide();
  Gtk::Container::on_unmap();
}

// ---- OverviewGrid

OverviewGridClassInit::OverviewGridClassInit() : Glib::ExtraClassInit(grid_class_init) {}

OverviewGrid::OverviewGrid(Handlers on_click)
    : Glib::ObjectBase("OverviewGrid"),
      OverviewGridClassInit(),
      Gtk::Scrollable(),
      Gtk::Container(),
      handlers(std::move(on_click)) {
  set_has_window(false);
  header = build_header();
  header->set_parent(*this);
  body = Gtk::make_managed<OverviewBody>(*this);
  body->show();
  body->set_parent(*this);
  totals = build_totals();
  totals->set_parent(*this);

  // Never shown: every row's cells are measured on it.
  measure_line = Gtk::make_managed<OverviewLine>(*this);
  auto* name = text_button(kMeasuredText);
  name->set_size_request(140, 8);
  measure_line->put(*name, 0);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    measure_line->put(*text_button("X"), month);
  auto* review = Gtk::make_managed<Gtk::Label>(kMeasuredText);
  review_margins(*review);
  measure_line->put(*review, 13);
  measure_line->show_all();
  body->adopt_measure(*measure_line);
  // Another theme or font: every text is measured again.
  label_of(*name).signal_style_updated().connect(sigc::mem_fun(*this, &OverviewGrid::forget_measures));

  own_hadjustment = Gtk::Adjustment::create(0, 0, 0);
  own_vadjustment = Gtk::Adjustment::create(0, 0, 0);
  property_hadjustment().signal_changed().connect(
      sigc::mem_fun(*this, &OverviewGrid::adjustments_changed));
  property_vadjustment().signal_changed().connect(
      sigc::mem_fun(*this, &OverviewGrid::adjustments_changed));
  adjustments_changed();
}

OverviewGrid::~OverviewGrid() {
  measurer.disconnect();
  releaser.disconnect();
  hadjustment_changed.disconnect();
  vadjustment_changed.disconnect();
  // The children go while the grid is whole: the toolkit's own release
  // would ask a grid already half gone to list them.
  for (OverviewLine** line : {&header, &totals})
    if (*line) destroy(*line);
  if (body) destroy(body);
}

GType OverviewGrid::child_type_vfunc() const { return G_TYPE_NONE; }

void OverviewGrid::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  Gtk::Widget* const children[] = {header, body, totals};
  for (Gtk::Widget* child : children)
    if (child) callback(child->gobj(), data);
}

void OverviewGrid::on_add(Gtk::Widget*) {}

void OverviewGrid::on_remove(Gtk::Widget* widget) {
  if (widget == header) header = nullptr;
  else if (widget == body) body = nullptr;
  else if (widget == totals) totals = nullptr;
  else return;
  widget->unparent();
}

OverviewLine* OverviewGrid::build_header() {
  auto* line = Gtk::make_managed<OverviewLine>(*this);
  // The column's title, and beside it the year shown.
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  first->pack_start(*Gtk::make_managed<Gtk::Label>("Nom des locataires"), false, false, 0);
  label_year = Gtk::make_managed<Gtk::Label>();
  first->pack_start(*label_year, false, false, 0);
  first->set_halign(Gtk::ALIGN_CENTER);
  first->set_hexpand(false);
  line->put(*first, 0);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    auto* button = Gtk::make_managed<Gtk::Button>(billing_labels::months_fr[month - 1]);
    button->set_hexpand(true);
    button->set_tooltip_text(std::string("Factures du mois : ") + billing_labels::months_fr[month - 1]);
    button->signal_clicked().connect([this, month] {
      if (handlers.month_clicked) handlers.month_clicked(month);
    });
    line->put(*button, month);
  }
  line->put(*Gtk::make_managed<Gtk::Label>("Révision"), 13);
  line->show_all();
  return line;
}

void OverviewGrid::set_year(int year) {
  if (label_year) label_year->set_markup("<b>" + std::to_string(year) + "</b>");
}

OverviewLine* OverviewGrid::build_totals() {
  auto* line = Gtk::make_managed<OverviewLine>(*this);
  line->put(*Gtk::make_managed<Gtk::Label>("Total factures"), 0);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    line->put(*Gtk::make_managed<Gtk::Label>("0"), month);
  line->show_all();
  line->hide();  // until a register is read
  line->set_no_show_all(true);
  return line;
}

void OverviewGrid::style_cell(Gtk::Widget& cell) {
  if (provider) cell.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER);
}

OverviewLine* OverviewGrid::new_line() {
  auto* line = Gtk::make_managed<OverviewLine>(*this);
  auto* name = text_button("");
  label_of(*name).set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_hexpand(false);
  name->set_vexpand(false);
  name->set_size_request(140, 8);
  // The handlers read the tenant that the line shows when clicked.
  name->signal_clicked().connect([this, line] { on_click_name(*line); });
  line->put(*name, 0);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    auto* cell = text_button("X");
    cell->show();
    style_cell(*cell);
    cell->signal_clicked().connect([this, line, month] { on_click_cell(*line, month); });
    line->put(*cell, month);
    cell->set_child_visible(false);  // until a billed month binds it
  }
  auto* review = Gtk::make_managed<Gtk::Label>();
  review_margins(*review);
  review->show();
  line->put(*review, 13);
  name->show();
  line->show();
  line->get_accessible()->set_role(Atk::ROLE_TABLE_ROW);
  body->adopt(*line);
  return line;
}

void OverviewGrid::on_click_name(const OverviewLine& line) {
  if (line.row < 0 || line.row >= row_count()) return;
  // Copies: the handler may show another model before it is done.
  const OverviewTenant& tenant = model.tenants[line.row];
  const CustomerDataCustomer record = tenant.record;
  const RowIdentity identity = tenant.identity;
  handlers.name_clicked(record, identity, line.row);
}

void OverviewGrid::on_click_cell(const OverviewLine& line, int month) {
  // A screen reader can press a cell that is left out: it does nothing.
  if (line.row < 0 || line.row >= row_count() || !shown(line.at(month))) return;
  const OverviewTenant& tenant = model.tenants[line.row];
  const Text company = tenant.record.CompanyName;
  const Text rent = tenant.record.AnnualRentPreTax;
  const RowIdentity identity = tenant.identity;
  handlers.cell_clicked(month, tenant.periodicity, company, rent);
  if (handlers.cell_row) handlers.cell_row(identity, month);
}

void OverviewGrid::bind(OverviewLine& line, int row) {
  const OverviewTenant& tenant = model.tenants[row];
  line.row = row;
  set_button_text(*line.at(0), tenant.name);
  std::array<bool, 12> billed{};
  for (int month : tenant.cells)
    if (month >= G_DATE_JANUARY && month <= G_DATE_DECEMBER) billed[month - 1] = true;
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    Gtk::Widget& cell = *line.at(month);
    const bool billed_now = billed[month - 1];
    if (cell.get_child_visible() == billed_now) continue;
    // Left out, not hidden: hiding would restyle its neighbours, each with
    // the sheet's cascade of its own. It keeps its text, which a screen
    // reader would be told of twice at each change; one left out does not
    // show and does nothing.
    cell.set_child_visible(billed_now);
  }
  set_label_text(*static_cast<Gtk::Label*>(line.at(13)), tenant.review);
  auto accessible = line.get_accessible();
  const char* named = atk_object_get_name(accessible->gobj());
  if (!named || tenant.name != named) accessible->set_name(tenant.name);
}

bool OverviewGrid::whole() const { return header && body && totals; }

OverviewLine* OverviewGrid::line_of(int row) const {
  if (!body) return nullptr;
  for (OverviewLine* line : body->lines())
    if (line->row == row) return line;
  return nullptr;
}

int OverviewGrid::row_height() const {
  measure_heights();
  return line_height;
}

int OverviewGrid::screen_height() const {
  // Read once: each reading asks the display server.
  if (screen <= 0) screen = tallest_work_area();
  return screen;
}

int OverviewGrid::view_rows() const {
  const int height = view_height >= 0 ? view_height : screen_height();
  return std::max(1, line_height > 0 ? (height + line_height - 1) / line_height + 1 : 1);
}

int OverviewGrid::pool_rows() const {
  // The rows that the tallest view shows, and a screenful of margin.
  const int rows = line_height > 0 ? (screen_height() + line_height - 1) / line_height + 1 : 1;
  return 2 * rows;
}

void OverviewGrid::bind_rows(bool model_changed) {
  if (!whole()) return;
  measure_heights();
  const int rows = row_count();
  const int want = std::min(rows, pool_rows());
  int low = 0;
  if (want > 0 && line_height > 0) {
    const int first = static_cast<int>(adjustment(true)->get_value()) / line_height;
    // As many rows before the view as after it.
    low = std::clamp(first - (want - view_rows()) / 2, 0, rows - want);
  }
  const int high = low + want;
  OverviewLine* focused = focused_line();
  const int kept_row = focused && focused->row >= 0 && focused->row < rows ? focused->row : -1;

  std::vector<OverviewLine*> showing(static_cast<std::size_t>(want), nullptr), spare;
  OverviewLine* kept = nullptr;
  auto claim = [&](OverviewLine* line) {
    const int row = line->row;
    if (row >= low && row < high && !showing[row - low]) showing[row - low] = line;
    else if (row == kept_row && row >= 0 && !kept) kept = line;
    else spare.push_back(line);
  };
  // The focused line first: it keeps its row whatever the others show.
  if (focused) claim(focused);
  for (OverviewLine* line : body->lines())
    if (line != focused) claim(line);

  auto take = [&]() -> OverviewLine* {
    if (spare.empty()) return new_line();
    OverviewLine* line = spare.back();
    spare.pop_back();
    return line;
  };
  for (int row = low; row < high; ++row) {
    OverviewLine*& line = showing[row - low];
    if (line && !model_changed) continue;
    if (!line) line = take();
    bind(*line, row);
  }
  if (kept && model_changed) bind(*kept, kept_row);
  for (OverviewLine* line : spare) destroy(line);
}

void OverviewGrid::place_rows() {
  const int top = static_cast<int>(adjustment(true)->get_value());
  const int x = -static_cast<int>(adjustment(false)->get_value());
  const int shown = body->get_allocated_height();
  for (OverviewLine* line : body->lines()) {
    int y = line->row * line_height - top;
    // A focused line far from the view waits just outside it.
    if (y < -2 * line_height) y = -2 * line_height;
    if (y > shown + line_height) y = shown + line_height;
    int minimum = 0, natural = 0;
    line->get_preferred_height(minimum, natural);
    line->get_preferred_width(minimum, natural);
    Gtk::Allocation place(x, y, content_width, line_height);
    line->size_allocate(place);
    if (line->placed_generation != generation) line->place_cells();
  }
}

Glib::RefPtr<Gtk::Adjustment> OverviewGrid::adjustment(bool vertical) const {
  auto self = const_cast<OverviewGrid*>(this);
  Glib::RefPtr<Gtk::Adjustment> set =
      vertical ? self->property_vadjustment().get_value() : self->property_hadjustment().get_value();
  return set ? set : (vertical ? own_vadjustment : own_hadjustment);
}

void OverviewGrid::adjustments_changed() {
  hadjustment_changed.disconnect();
  vadjustment_changed.disconnect();
  hadjustment_changed = adjustment(false)->signal_value_changed().connect([this] {
    if (!allocating) queue_allocate();
  });
  vadjustment_changed =
      adjustment(true)->signal_value_changed().connect(sigc::mem_fun(*this, &OverviewGrid::on_scrolled));
  queue_resize();
}

void OverviewGrid::on_scrolled() {
  bind_rows(false);
  if (!allocating) queue_allocate();
}

void OverviewGrid::measure_heights() const {
  if (!whole()) return;
  int name = natural_height(*measure_line->at(0));
  int cell = natural_height(*measure_line->at(1));
  int review = natural_height(*measure_line->at(13));
  line_height = std::max({name, any_cells ? cell : 0, review});
  header_height = natural_height(*header);
  totals_height = natural_height(*totals);
}

void OverviewGrid::make_layouts() const {
  // In the fonts of a name button's label and of a review label.
  if (name_layout) return;
  name_layout = label_of(*measure_line->at(0)).create_pango_layout("");
  review_layout = static_cast<Gtk::Label*>(measure_line->at(13))->create_pango_layout("");
}

bool OverviewGrid::measure_step(int budget, std::size_t rows) const {
  if (!whole()) return true;
  make_layouts();
  auto width_of = [&budget](std::unordered_map<std::string, int>& known,
                            const Glib::RefPtr<Pango::Layout>& layout, const std::string& text) {
    auto found = known.find(text);
    if (found != known.end()) return found->second;
    if (budget <= 0) return -1;
    --budget;
    const int width = pango_width(layout, text);
    known.emplace(text, width);
    return width;
  };
  const std::size_t end = std::min(model.tenants.size(), measuring.next + rows);
  for (; measuring.next < end; ++measuring.next) {
    const OverviewTenant& tenant = model.tenants[measuring.next];
    const int name = width_of(name_widths, name_layout, tenant.name);
    if (name < 0) break;
    const int review = width_of(review_widths, review_layout, tenant.review);
    if (review < 0) break;
    measuring.widest_name = std::max(measuring.widest_name, name);
    measuring.widest_review = std::max(measuring.widest_review, review);
    for (int month : tenant.cells)
      if (month >= G_DATE_JANUARY && month <= G_DATE_DECEMBER) measuring.months[month - 1] = true;
  }
  return measuring.next >= model.tenants.size();
}

void OverviewGrid::measure_longest() const {
  if (!whole()) return;
  make_layouts();
  // The months with an "X" somewhere are those counted.
  for (int month = 0; month < 12; ++month)
    if (model.totals[month] > 0) measuring.months[month] = true;
  auto widest = [](std::unordered_map<std::string, int>& known,
                   const Glib::RefPtr<Pango::Layout>& layout,
                   const std::vector<OverviewRows::Row>& candidates, auto text_of, int found) {
    for (const OverviewRows::Row& tenant : candidates) {
      const std::string& text = text_of(*tenant);
      auto at = known.find(text);
      const int width = at != known.end() ? at->second : pango_width(layout, text);
      if (at == known.end()) known.emplace(text, width);
      found = std::max(found, width);
    }
    return found;
  };
  measuring.widest_name =
      widest(name_widths, name_layout, model.longest_names,
             [](const OverviewTenant& t) -> const std::string& { return t.name; },
             measuring.widest_name);
  measuring.widest_review =
      widest(review_widths, review_layout, model.longest_reviews,
             [](const OverviewTenant& t) -> const std::string& { return t.review; },
             measuring.widest_review);
}

bool OverviewGrid::publish_widths() const {
  const bool changed = measuring.widest_name != widths.widest_name ||
                       measuring.widest_review != widths.widest_review ||
                       measuring.months != widths.months;
  widths = measuring;
  return changed;
}

bool OverviewGrid::measure_in_idle() {
  const bool done = measure_step(kMeasuredPerStep, kRowsPerStep);
  // A first pass widens the columns as it goes; a later one changes them
  // once it has seen every row, as a fresh build would show them.
  if ((!widths_whole || done) && publish_widths()) columns_changed();
  if (done) widths_whole = true;
  return !done;
}

void OverviewGrid::start_measuring() {
  measurer.disconnect();
  measuring = Measured{};
  // Only the first model of a register (or of a font) is measured before
  // its frame; the columns keep their widths meanwhile after that.
  measure_first = !widths_whole && widths.next == 0;
  measurer = Glib::signal_idle().connect(sigc::mem_fun(*this, &OverviewGrid::measure_in_idle),
                                         Glib::PRIORITY_DEFAULT_IDLE);
}

void OverviewGrid::forget_measures() {
  name_widths.clear();
  review_widths.clear();
  name_layout.reset();
  review_layout.reset();
  widths = Measured{};
  widths_whole = false;
  start_measuring();
  columns_changed();
}

void OverviewGrid::complete() {
  measurer.disconnect();
  measure_first = false;
  measure_step(INT_MAX, SIZE_MAX);
  widths_whole = true;
  if (publish_widths()) columns_changed();
}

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
  // Before the first frame of a register, as many texts as are quickly
  // measured: most registers are measured whole by then.
  if (measure_first) {
    measure_first = false;
    measure_longest();
    if (measure_step(kMeasuredAtOnce, SIZE_MAX)) widths_whole = true;
    publish_widths();
    remeasure = true;
  }
  if (!remeasure || !whole()) return;
  remeasure = false;
  Columns now;
  measure(*header, now);
  if (model.read) measure(*totals, now);
  if (!model.tenants.empty()) {
    // What a button or a label adds to its text, from the measuring line,
    // whose texts the others' are compared with.
    auto widen = [&now](int column, int width) {
      now.minimum[column] = std::max(now.minimum[column], width);
      now.natural[column] = std::max(now.natural[column], width);
    };
    make_layouts();
    auto chrome = [](const Gtk::Widget& widget, const Glib::RefPtr<Pango::Layout>& layout) {
      return natural_width(widget) - PANGO_PIXELS_CEIL(pango_width(layout, kMeasuredText));
    };
    const int name = chrome(*measure_line->at(0), name_layout) +
                     PANGO_PIXELS_CEIL(widths.widest_name);
    int width = 0, height = 0;
    measure_line->at(0)->get_size_request(width, height);
    // Long names give way first: the column shrinks to its least and they
    // are cut short, so that the months stay whole.
    now.minimum[0] = std::max(now.minimum[0], width);
    now.natural[0] = std::max(now.natural[0], std::max(name, width));
    widen(13, chrome(*measure_line->at(13), review_layout) +
                  PANGO_PIXELS_CEIL(widths.widest_review));
    for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
      if (widths.months[month - 1]) widen(month, natural_width(*measure_line->at(month)));
  }
  if (!(now == columns)) {
    columns = now;
    ++generation;
  }
}

void OverviewGrid::columns_changed() {
  remeasure = true;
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

Gtk::SizeRequestMode OverviewGrid::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void OverviewGrid::get_preferred_width_vfunc(int& minimum, int& natural) const {
  refresh_columns();
  minimum = total_minimum_width();
  natural = total_natural_width();
}

void OverviewGrid::get_preferred_height_vfunc(int& minimum, int& natural) const {
  measure_heights();
  const int fixed = header_height + (model.read ? totals_height : 0);
  minimum = fixed;
  natural = fixed + row_count() * line_height;
}

void OverviewGrid::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void OverviewGrid::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void OverviewGrid::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (!whole()) return;
  // The children are placed in the grid's window, from its corner.
  if (window)
    window->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                        allocation.get_height());
  allocating = true;
  refresh_columns();
  measure_heights();
  const int width = allocation.get_width();
  content_width = std::max(width, total_minimum_width());
  const int head = header_height;
  const int foot = model.read ? totals_height : 0;
  const int rows = row_count() * line_height;
  view_height = std::max(0, allocation.get_height() - head - foot);
  const int shown = std::min(view_height, rows);

  auto horizontal = adjustment(false);
  horizontal->configure(std::clamp(horizontal->get_value(), 0.0, double(content_width - width)), 0,
                        content_width, width * 0.1, width * 0.9, width);
  auto vertical = adjustment(true);
  vertical->configure(std::clamp(vertical->get_value(), 0.0, double(std::max(0, rows - view_height))),
                      0, std::max(rows, view_height), line_height, view_height * 0.9, view_height);
  bind_rows(false);

  const int x = -static_cast<int>(horizontal->get_value());
  int minimum = 0, natural = 0;
  for (Gtk::Widget* line : {static_cast<Gtk::Widget*>(header), static_cast<Gtk::Widget*>(totals)})
    line->get_preferred_width(minimum, natural);
  Gtk::Allocation head_place(x, 0, content_width, head);
  header->size_allocate(head_place);
  if (header->placed_generation != generation) header->place_cells();
  body->get_preferred_height(minimum, natural);
  Gtk::Allocation body_place(0, head, width, shown);
  body->size_allocate(body_place);
  place_rows();
  if (model.read) {
    Gtk::Allocation foot_place(x, head + shown, content_width, foot);
    totals->size_allocate(foot_place);
    if (totals->placed_generation != generation) totals->place_cells();
  }
  // Nothing draws outside its place: before the windows exist, the
  // toolkit widens each place by the children's.
  body->set_clip(body_place);
  set_clip(allocation);
  allocating = false;
}

// The header, the rows and the totals draw in a window of the grid's place,
// which clips what scrolls sideways beyond it.
void OverviewGrid::on_realize() {
  Gtk::Container::on_realize();
  const Gtk::Allocation area = get_allocation();
  GdkWindowAttr attributes{};
  attributes.x = area.get_x();
  attributes.y = area.get_y();
  attributes.width = area.get_width();
  attributes.height = area.get_height();
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = get_visual()->gobj();
  // The scrolled window takes the wheel from here.
  attributes.event_mask = get_events() | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK;
  window = Gdk::Window::create(get_parent_window(), &attributes,
                               GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  register_window(window);
  for (Gtk::Widget* child : {static_cast<Gtk::Widget*>(header), static_cast<Gtk::Widget*>(body),
                             static_cast<Gtk::Widget*>(totals)})
    child->set_parent_window(window);
}

void OverviewGrid::on_unrealize() {
  Gtk::Container::on_unrealize();
  if (window) unregister_window(window);
  destroy_window(window);
}

void OverviewGrid::on_map() {
  Gtk::Container::on_map();
  if (window) window->show();
}

void OverviewGrid::on_unmap() {
  if (window) window->hide();
  Gtk::Container::on_unmap();
}

OverviewLine* OverviewGrid::focused_line() const {
  if (!body || get_focus_child() != body) return nullptr;
  return dynamic_cast<OverviewLine*>(body->get_focus_child());
}

int OverviewGrid::focused_column(const OverviewLine& line) const {
  const Gtk::Widget* focused = line.get_focus_child();
  for (int column = 0; column < OverviewLine::kColumns; ++column)
    if (line.at(column) == focused) return column;
  return 0;
}

int OverviewGrid::first_row_in_view() const {
  if (line_height <= 0 || row_count() == 0) return 0;
  const double value = adjustment(true)->get_value();
  const int first = static_cast<int>(std::ceil(value / line_height));
  return std::clamp(first, 0, row_count() - 1);
}

int OverviewGrid::last_row_in_view() const {
  if (line_height <= 0 || row_count() == 0) return 0;
  const double bottom = adjustment(true)->get_value() + std::max(view_height, line_height);
  const int last = static_cast<int>(std::floor(bottom / line_height)) - 1;
  return std::clamp(last, first_row_in_view(), row_count() - 1);
}

void OverviewGrid::scroll_into_view(int row) {
  if (line_height <= 0 || view_height <= 0) return;
  auto vertical = adjustment(true);
  const double top = double(row) * line_height, bottom = top + line_height;
  const double value = vertical->get_value();
  if (top < value) vertical->set_value(top);
  else if (bottom > value + view_height) vertical->set_value(bottom - view_height);
}

bool OverviewGrid::focus_cell(int row, int column) {
  if (row < 0 || row >= row_count()) return false;
  scroll_into_view(row);
  OverviewLine* line = line_of(row);
  if (!line) {
    bind_rows(false);
    line = line_of(row);
  }
  if (!line) return false;
  // The cell of that row nearest to `column` that takes the focus.
  for (int distance = 0; distance < OverviewLine::kColumns; ++distance)
    for (int candidate : {column - distance, column + distance}) {
      if (candidate < 0 || candidate >= OverviewLine::kColumns) continue;
      Gtk::Widget* cell = line->at(candidate);
      if (!shown(cell) || !cell->get_can_focus()) continue;
      cell->grab_focus();
      return true;
    }
  return false;
}

bool OverviewGrid::on_focus(Gtk::DirectionType direction) {
  if (!whole()) return false;
  const int rows = row_count();
  auto next_in_line = [](const OverviewLine& line, int from, int step) {
    for (int column = from + step; column >= 0 && column < OverviewLine::kColumns; column += step) {
      Gtk::Widget* cell = line.at(column);
      if (shown(cell) && cell->get_can_focus()) return column;
    }
    return -1;
  };
  auto last_in_line = [&](int row) {
    OverviewLine* line = line_of(row);
    return line ? next_in_line(*line, OverviewLine::kColumns, -1) : 0;
  };

  if (get_focus_child() == header) {
    const Gtk::Widget* focused = header->get_focus_child();
    int column = 1;
    for (int c = 0; c < OverviewLine::kColumns; ++c)
      if (header->at(c) == focused) column = c;
    if (direction == Gtk::DIR_DOWN) return rows > 0 && focus_cell(first_row_in_view(), column);
    if (header->child_focus(direction)) return true;
    if (direction == Gtk::DIR_TAB_FORWARD) return rows > 0 && focus_cell(first_row_in_view(), 0);
    return false;
  }

  if (OverviewLine* line = focused_line()) {
    const int row = line->row;
    const int column = focused_column(*line);
    switch (direction) {
      case Gtk::DIR_TAB_FORWARD: {
        const int next = next_in_line(*line, column, 1);
        if (next >= 0) return focus_cell(row, next);
        return row + 1 < rows && focus_cell(row + 1, 0);
      }
      case Gtk::DIR_TAB_BACKWARD: {
        const int previous = next_in_line(*line, column, -1);
        if (previous >= 0) return focus_cell(row, previous);
        if (row > 0) {
          scroll_into_view(row - 1);
          return focus_cell(row - 1, last_in_line(row - 1));
        }
        return header->child_focus(direction);
      }
      case Gtk::DIR_LEFT:
      case Gtk::DIR_RIGHT: {
        const int next = next_in_line(*line, column, direction == Gtk::DIR_LEFT ? -1 : 1);
        return next >= 0 && focus_cell(row, next);
      }
      case Gtk::DIR_DOWN:
        return row + 1 < rows && focus_cell(row + 1, column);
      case Gtk::DIR_UP:
        if (row > 0) return focus_cell(row - 1, column);
        for (int distance = 0; distance < OverviewLine::kColumns; ++distance)
          for (int candidate : {column - distance, column + distance}) {
            if (candidate < 0 || candidate >= OverviewLine::kColumns) continue;
            Gtk::Widget* cell = header->at(candidate);
            if (!cell || !cell->get_can_focus()) continue;
            cell->grab_focus();
            return true;
          }
        return false;
    }
    return false;
  }

  // From outside: the header first, or the last row in view going back.
  if (direction == Gtk::DIR_TAB_BACKWARD && rows > 0) {
    const int row = last_row_in_view();
    scroll_into_view(row);
    return focus_cell(row, last_in_line(row));
  }
  if (header->child_focus(direction)) return true;
  return rows > 0 && focus_cell(first_row_in_view(), 0);
}

bool OverviewGrid::on_key_press_event(GdkEventKey* event) {
  OverviewLine* line = focused_line();
  const int rows = row_count();
  const bool plain = !(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK));
  if (line && rows > 0 && line_height > 0) {
    const int row = line->row;
    const int page = std::max(1, view_height / line_height);
    auto vertical = adjustment(true);
    int target = -1;
    double value = vertical->get_value();
    switch (event->keyval) {
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        if (!plain) break;
        target = std::min(rows - 1, row + page);
        value += double(target - row) * line_height;
        break;
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        if (!plain) break;
        target = std::max(0, row - page);
        value -= double(row - target) * line_height;
        break;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
        target = 0;
        value = 0;
        break;
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        target = rows - 1;
        value = vertical->get_upper();
        break;
      default:
        break;
    }
    if (target >= 0) {
      // The focused cell keeps its place on the screen, as far as it can.
      vertical->set_value(std::clamp(value, 0.0, vertical->get_upper() - vertical->get_page_size()));
      focus_cell(target, focused_column(*line));
      return true;
    }
  }
  return Gtk::Container::on_key_press_event(event);
}

// ---- What a render changes

void OverviewGrid::prepare_style(const OverviewModel& next) {
  // A rebuild that builds no cell does not read the sheet.
  if (next.has_cells()) {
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
      // The lines there are take the new sheet like new ones.
      std::vector<OverviewLine*> lines = body->lines();
      lines.push_back(measure_line);
      for (OverviewLine* line : lines)
        for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
          auto context = line->at(month)->get_style_context();
          if (previous) context->remove_provider(previous);
          if (provider) context->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER);
        }
      columns_changed();
    }
  }
  if (provider || !next.has_cells()) return;
  // As a full rebuild logs it: once for every cell built without the sheet.
  for (const OverviewTenant& tenant : next.tenants)
    for (std::size_t i = 0; i < tenant.cells.size(); ++i)
      g_printerr("BillingManagement:%d: Erreur : %s\n", line_of_error(tenant.periodicity),
                 sheet_error.c_str());
}

void OverviewGrid::update_totals() {
  totals->set_visible(model.read);
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    set_label_text(*static_cast<Gtk::Label*>(totals->at(month)),
                   std::to_string(model.totals[month - 1]));
}

namespace {

// Where the tenant of `key` is in `model`, looked for near `near` first: a
// change moves a row by one place at most. By key alone: an edited tenant
// has a new version, and is still the one the focus was on.
int find_row(const OverviewModel& model, std::int64_t key, int near) {
  const int rows = static_cast<int>(model.tenants.size());
  for (int place : {near, near - 1, near + 1})
    if (place >= 0 && place < rows && model.tenants[place].identity.key == key) return place;
  for (int place = 0; place < rows; ++place)
    if (model.tenants[place].identity.key == key) return place;
  return -1;
}

}  // namespace

std::vector<TenantRow> OverviewGrid::shown_rows() const {
  std::vector<TenantRow> rows;
  rows.reserve(model.tenants.size());
  for (const OverviewTenant& tenant : model.tenants) rows.push_back({tenant.identity, tenant.record});
  return rows;
}

OverviewModel OverviewGrid::take_model() {
  OverviewLine* focused = focused_line();
  if (focused && focused->row >= 0 && focused->row < row_count())
    focused_key = model.tenants[focused->row].identity.key;
  OverviewModel taken = std::move(model);
  model = OverviewModel{};
  return taken;
}

namespace {

// Where the tenant `was` of the model shown is in `next`, looked for from
// `near` outwards: the same row, or else the row of the same name,
// property and code (another program's VACUUM gives every row a new key).
int same_tenant(const OverviewModel& next, const OverviewTenant& was, int near) {
  const auto& rows = next.tenants.held();
  const int n = static_cast<int>(rows.size());
  auto alike = [&was](const OverviewTenant& tenant) {
    return tenant.record.CompanyName == was.record.CompanyName &&
           tenant.record.RentedPropertyAddress == was.record.RentedPropertyAddress &&
           tenant.record.AccountingCoding == was.record.AccountingCoding;
  };
  for (bool same_object : {true, false})
    for (int distance = 0; distance < n; ++distance) {
      bool inside = false;
      for (int place : {near - distance, near + distance}) {
        if (place < 0 || place >= n) continue;
        inside = true;
        if (same_object ? rows[place].get() == &was : alike(*rows[place])) return place;
      }
      if (!inside) break;
    }
  return -1;
}

}  // namespace

void OverviewGrid::render(OverviewModel next, bool keep_view) {
  if (!whole()) return;  // the toolkit released the grid's widgets
  prepare_style(next);
  // The tenant at the top of the view, and how far into its row the view
  // begins: it stays where it is on the screen.
  std::optional<std::pair<int, double>> top;
  if (keep_view && line_height > 0 && row_count() > 0) {
    const double value = adjustment(true)->get_value();
    const int row = std::clamp(static_cast<int>(value / line_height), 0, row_count() - 1);
    const int place = same_tenant(next, model.tenants[row], row);
    if (place >= 0) top.emplace(place, value - double(row) * line_height);
  }
  // The focused tenant keeps the focus where it now is; one deleted
  // meanwhile leaves it at its place.
  OverviewLine* focused = focused_line();
  std::optional<std::int64_t> key = std::exchange(focused_key, std::nullopt);
  if (focused && !key && focused->row >= 0 && focused->row < row_count())
    key = model.tenants[focused->row].identity.key;
  if (focused && key) {
    const int place = find_row(next, *key, focused->row);
    const int rows = static_cast<int>(next.tenants.size());
    focused->row = place >= 0 ? place : std::min(focused->row, rows - 1);
  }
  std::swap(model, next);
  retire(std::move(next));
  any_cells = model.has_cells();
  update_totals();
  start_measuring();
  auto vertical = adjustment(true);
  if (line_height > 0)
    vertical->set_upper(std::max(double(row_count()) * line_height, vertical->get_page_size()));
  if (top)
    vertical->set_value(std::min(double(top->first) * line_height + top->second,
                                 vertical->get_upper() - vertical->get_page_size()));
  bind_rows(true);
  queue_resize();
}

void OverviewGrid::retire(OverviewModel old) {
  if (old.tenants.empty()) return;
  retired.push_back(std::move(old));
  if (!releaser)
    releaser = Glib::signal_idle().connect(sigc::mem_fun(*this, &OverviewGrid::release_step),
                                           Glib::PRIORITY_DEFAULT_IDLE);
}

bool OverviewGrid::release_step() {
  // A few thousand records a step: releasing a long register at once
  // would hold the window for a good while.
  for (std::size_t released = 0; !retired.empty() && released < kReleasedPerStep;) {
    OverviewRows& tenants = retired.front().tenants;
    const std::size_t now = std::min(tenants.size(), kReleasedPerStep - released);
    released += now;
    if (tenants.release(now)) retired.pop_front();
  }
  if (!retired.empty()) return true;
  releaser.disconnect();
  return false;
}

Gtk::Widget* OverviewGrid::get_child_at(int column, int row) {
  if (column < 0 || column >= OverviewLine::kColumns || !whole()) return nullptr;
  if (row == 0) return header->at(column);
  if (row >= 1 && row <= row_count()) {
    OverviewLine* line = line_of(row - 1);
    Gtk::Widget* cell = line ? line->at(column) : nullptr;
    return shown(cell) ? cell : nullptr;
  }
  if (model.read && row == model.totals_row) return totals->at(column);
  return nullptr;
}

std::vector<Gtk::Widget*> OverviewGrid::get_children() {
  std::vector<Gtk::Widget*> cells;
  if (!whole()) return cells;
  auto collect = [&cells](OverviewLine* line) {
    for (int column = 0; column < OverviewLine::kColumns; ++column)
      if (Gtk::Widget* cell = line->at(column); shown(cell)) cells.push_back(cell);
  };
  collect(header);
  std::vector<OverviewLine*> lines = body->lines();
  std::sort(lines.begin(), lines.end(),
            [](const OverviewLine* a, const OverviewLine* b) { return a->row < b->row; });
  for (OverviewLine* line : lines) collect(line);
  if (model.read) collect(totals);
  return cells;
}
