#pragma once

#include "shell/overview_model.h"

#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <sigc++/connection.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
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

// The overview grid: a header row, one row per tenant, an empty row and the
// totals row. Rows live in blocks, so that no container holds more than a
// few dozen children, and a new model changes only the rows that differ.
class OverviewGrid : public Gtk::Box {
 public:
  struct Handlers {
    // A name button: the record it keeps, and the row's place now.
    std::function<void(const CustomerDataCustomer& record, const RowIdentity& row, int index)>
        name_clicked;
    // A month cell: what its handler keeps.
    std::function<void(int month, BillingTypePeriodicity periodicity, const Text& company,
                       const Text& rent)>
        cell_clicked;
    // The same click, after it, with the row of the cell's tenant.
    std::function<void(const RowIdentity& row, int month)> cell_row = nullptr;
  };

  explicit OverviewGrid(Handlers handlers);
  ~OverviewGrid() override;

  // Shows `model`, changing only the rows that differ from what is shown.
  // The rows built take their records from it.
  void render(OverviewModel model);
  // Builds now whatever is still waiting to be built after the first rows.
  void complete();

  // Grid-like access to what is shown, for tests and tools.
  Gtk::Widget* get_child_at(int column, int row);
  std::vector<Gtk::Widget*> get_children();
  guint get_column_spacing() const { return 0; }
  // The place of `row` among the tenant rows, or -1.
  int index_of(const RowIdentity& row) const;
  // Rebuilt from scratch by the last render (not reconciled).
  bool last_render_was_full() const { return full_render; }

  // The shared column widths for a row `width` pixels wide.
  const std::array<int, OverviewLine::kColumns>& column_widths(int width);
  int total_minimum_width() const;
  int total_natural_width() const;

  static constexpr std::size_t kBlockRows = 64;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Row {
    RowIdentity identity;
    OverviewLine* line = nullptr;  // null while still to be built
    Gtk::Box* block = nullptr;
  };
  struct Columns {
    std::array<int, OverviewLine::kColumns> minimum{}, natural{};
    std::array<bool, OverviewLine::kColumns> expand{};
    bool operator==(const Columns& other) const {
      return minimum == other.minimum && natural == other.natural && expand == other.expand;
    }
  };

  void full_build(OverviewModel model);
  bool reconcile(OverviewModel& model);
  void clear_rows();
  OverviewLine* build_line(OverviewTenant& tenant);
  void build_header();
  void update_totals(const OverviewModel& model);
  // Builds the row of `tenant` and puts it at `place` among the rows.
  void insert_row(std::size_t place, OverviewTenant& tenant);
  Gtk::Box* new_block(int position);
  bool build_next_block();
  void prepare_style(const OverviewModel& model);
  void style_cell(Gtk::Widget& cell);

  void measure(OverviewLine& line, Columns& into) const;
  void refresh_columns() const;
  void columns_changed();

  Handlers handlers;
  OverviewLine* header = nullptr;
  OverviewLine* totals = nullptr;
  int totals_place = 3;
  std::vector<Gtk::Box*> blocks;
  std::vector<Row> shown;
  // Rows after the first screenful are built from this, block by block.
  std::unique_ptr<OverviewModel> building;
  std::size_t next_to_build = 0;
  sigc::connection builder;
  bool full_render = true;

  // The style sheet of the month cells, as last read.
  Glib::RefPtr<Gtk::CssProvider> provider;
  std::string sheet;
  std::string sheet_error;
  bool sheet_read = false;

  mutable Columns columns;
  mutable std::vector<OverviewLine*> unmeasured;
  mutable bool remeasure_all = true;
  mutable unsigned generation = 1;
  int distributed_width = -1;
  unsigned distributed_generation = 0;
  std::array<int, OverviewLine::kColumns> distributed{};

  friend class OverviewLine;
};
