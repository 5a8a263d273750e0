#pragma once

#include "shell/overview_model.h"

#include <gdkmm/window.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollable.h>
#include <pangomm/layout.h>
#include <sigc++/connection.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class OverviewGrid;

// One row of the overview: its cells side by side, at the widths that the
// grid keeps for every row alike, so that the columns line up.
class OverviewLine : public Gtk::Container {
 public:
  static constexpr int kColumns = 14;

  explicit OverviewLine(OverviewGrid& owner);
  ~OverviewLine() override;

  void put(Gtk::Widget& cell, int column);
  Gtk::Widget* at(int column) const { return slots[column]; }
  // Places the cells again at the grid's current column widths.
  void place_cells();
  unsigned placed_generation = 0;
  // The tenant row that a line of the pool shows, or -1.
  int row = -1;

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  OverviewGrid& grid;
  std::array<Gtk::Widget*, kColumns> slots{};
};

// The tenant rows, between the header and the totals. Its lines are the
// pool: the rows in view and a screenful around them, bound again to other
// tenants as the view moves. Its own window clips the lines that scroll
// under the header or the totals.
class OverviewBody : public Gtk::Container {
 public:
  explicit OverviewBody(OverviewGrid& owner);
  ~OverviewBody() override;

  const std::vector<OverviewLine*>& lines() const { return pool; }
  void adopt(OverviewLine& line);
  // A line that is never shown, whose cells give the widths and the height
  // of every row's cells.
  void adopt_measure(OverviewLine& line);

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_map() override;
  void on_unmap() override;

 private:
  OverviewGrid& grid;
  std::vector<OverviewLine*> pool;
  OverviewLine* measure = nullptr;
  Glib::RefPtr<Gdk::Window> window;
};

// Gives the grid's type an accessible of its own: a table that tells how
// many tenant rows there are, however few of them are widgets.
class OverviewGridClassInit : public Glib::ExtraClassInit {
 protected:
  OverviewGridClassInit();
};

// The overview grid: the header row, the tenant rows and the totals row.
// The header and the totals stay in view; the tenant rows scroll between
// them, and only those near the view are widgets. It scrolls itself inside
// a Gtk::ScrolledWindow, whose scrollbar spans every tenant row; Tab, the
// arrows, Page Up and Down, Home and End move the focus through them all.
// (Gtk::Scrollable comes before the container so that the type has the
// interface from its start.)
class OverviewGrid : public OverviewGridClassInit, public Gtk::Scrollable, public Gtk::Container {
 public:
  struct Handlers {
    // A name button: the record of its tenant, and the row's place now.
    std::function<void(const CustomerDataCustomer& record, const RowIdentity& row, int index)>
        name_clicked;
    // A month cell: what its handler keeps.
    std::function<void(int month, BillingTypePeriodicity periodicity, const Text& company,
                       const Text& rent)>
        cell_clicked;
    // The same click, after it, with the row of the cell's tenant.
    std::function<void(const RowIdentity& row, int month)> cell_row = nullptr;
    // A month's heading: that month's invoices.
    std::function<void(int month)> month_clicked = nullptr;
  };

  explicit OverviewGrid(Handlers handlers);
  ~OverviewGrid() override;

  // Shows `model`: the rows near the view show its tenants, the totals its
  // counts. The grid keeps the model, and its buttons read their tenant's
  // record from it when clicked.
  // With `keep_view`, the tenant at the top of the view stays there.
  void render(OverviewModel model, bool keep_view = false);
  // Measures now the texts still waiting to be measured for the widths of
  // the name and review columns (after the first frame they are measured
  // in idle steps).
  void complete();
  // The year the header names: the one whose invoices the cells open.
  void set_year(int year);
  // The tenants of the model shown, as the register's rows they came from.
  std::vector<TenantRow> shown_rows() const;
  // The model shown, moved out to be changed and rendered again at once:
  // until then the lines keep their texts and their buttons do nothing.
  OverviewModel take_model();
  // The rows of the model shown, shared with the lists that follow them.
  OverviewSnapshot snapshot() const { return snapshot_of(model); }

  // What the widgets show, as a grid numbers its rows: 0 the header, 1 to n
  // the tenants, the model's totals row. A tenant row that no line shows
  // now, and a month without an "X", have no widget.
  Gtk::Widget* get_child_at(int column, int row);
  // The cells shown: the header's, those of the lines, the totals'.
  std::vector<Gtk::Widget*> get_children();
  guint get_column_spacing() const { return 0; }
  int row_count() const { return static_cast<int>(model.tenants.size()); }
  int row_height() const;
  // The lines that exist now.
  std::size_t pool_size() const { return body ? body->lines().size() : 0; }

  // The shared column widths for a row `width` pixels wide.
  const std::array<int, OverviewLine::kColumns>& column_widths(int width);
  int total_minimum_width() const;
  int total_natural_width() const;

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_map() override;
  void on_unmap() override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  struct Columns {
    std::array<int, OverviewLine::kColumns> minimum{}, natural{};
    std::array<bool, OverviewLine::kColumns> expand{};
    bool operator==(const Columns& other) const {
      return minimum == other.minimum && natural == other.natural && expand == other.expand;
    }
  };
  // How far a pass over the model's texts went, and the widest it found.
  struct Measured {
    std::size_t next = 0;  // rows measured
    int widest_name = 0;   // in Pango units
    int widest_review = 0;
    std::array<bool, 12> months{};  // an "X" somewhere in the month
  };

  OverviewLine* build_header();
  OverviewLine* build_totals();
  OverviewLine* new_line();
  void style_cell(Gtk::Widget& cell);
  void prepare_style(const OverviewModel& model);
  void update_totals();
  // Keeps a model no longer shown until idle steps release it.
  void retire(OverviewModel old);
  bool release_step();
  void bind(OverviewLine& line, int row);
  // Makes lines of the rows near the view, and of the focused row.
  void bind_rows(bool model_changed);
  void place_rows();
  friend class OverviewBody;

  // Whether the header, the body and the totals are there: the toolkit
  // may release them when it destroys the window around the grid.
  bool whole() const;
  OverviewLine* line_of(int row) const;
  OverviewLine* focused_line() const;
  int focused_column(const OverviewLine& line) const;
  int first_row_in_view() const;
  int last_row_in_view() const;
  bool focus_cell(int row, int column);
  void scroll_into_view(int row);
  void on_click_name(const OverviewLine& line);
  void on_click_cell(const OverviewLine& line, int month);

  Glib::RefPtr<Gtk::Adjustment> adjustment(bool vertical) const;
  void adjustments_changed();
  void on_scrolled();
  int screen_height() const;
  int view_rows() const;
  int pool_rows() const;

  void measure_heights() const;
  void make_layouts() const;
  // Goes on with the pass: at most `budget` texts never measured before,
  // in at most `rows` rows. True once it has seen every row.
  bool measure_step(int budget, std::size_t rows) const;
  bool measure_in_idle();
  void start_measuring();
  // Measures first the longest texts of the model, among which is the
  // widest, so that the first frame has the widths the model will keep.
  void measure_longest() const;
  // The columns take what the pass found: true if that changes them.
  bool publish_widths() const;
  void forget_measures();
  void measure(OverviewLine& line, Columns& into) const;
  void refresh_columns() const;
  void columns_changed();

  Handlers handlers;
  OverviewModel model;
  // The focused tenant's key while its model is out for a change.
  std::optional<std::int64_t> focused_key;
  std::deque<OverviewModel> retired;
  sigc::connection releaser;
  OverviewLine* header = nullptr;
  Gtk::Label* label_year = nullptr;  // in the header
  OverviewBody* body = nullptr;
  OverviewLine* totals = nullptr;
  OverviewLine* measure_line = nullptr;
  Glib::RefPtr<Gdk::Window> window;
  Glib::RefPtr<Gtk::Adjustment> own_hadjustment, own_vadjustment;
  sigc::connection hadjustment_changed, vadjustment_changed;
  bool any_cells = false;
  bool allocating = false;
  int content_width = 0;
  int view_height = -1;  // the tenant rows' part of the last allocation

  // The style sheet of the month cells, as last read.
  Glib::RefPtr<Gtk::CssProvider> provider;
  std::string sheet;
  std::string sheet_error;
  bool sheet_read = false;

  mutable int screen = 0;
  mutable int line_height = 0, header_height = 0, totals_height = 0;
  mutable Measured measuring;  // the pass over the model shown
  mutable Measured widths;     // what the columns are made from
  // Whether `widths` come from a whole pass; until then each step widens
  // them, afterwards only a whole pass changes them.
  mutable bool widths_whole = false;
  mutable bool measure_first = false;  // a first step is due at the next size request
  mutable std::unordered_map<std::string, int> name_widths, review_widths;
  mutable Glib::RefPtr<Pango::Layout> name_layout, review_layout;
  mutable sigc::connection measurer;

  mutable Columns columns;
  mutable bool remeasure = true;
  mutable unsigned generation = 1;
  int distributed_width = -1;
  unsigned distributed_generation = 0;
  std::array<int, OverviewLine::kColumns> distributed{};

  friend class OverviewLine;
};
