// What the grid shows on screen after any sequence of changes is what a
// fresh build shows, at the top, in the middle and at the end of the
// register; only the rows near the view are widgets, re-bound as it moves,
// and the keyboard and a screen reader reach every tenant.
#include "customer/tenant_store.h"
#include "register/sqlite_register.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

namespace {

const char* const kPeriodicities[] = {"MONTHLY", "QUARTERLY", "BIANNUAL", "WEEKLY"};
const char* const kMonths[] = {"JANUARY", "MAY", "AUGUST", "DECEMBER", "NULL"};

std::string colour_of(Gtk::Widget& widget) {
  const Gdk::RGBA colour = widget.get_style_context()->get_color(widget.get_state_flags());
  return colour.to_string();
}

Glib::RefPtr<Gtk::Adjustment> vertical(BillingManagement& window) {
  return BillingManagementProbe(window).scrolled().get_vadjustment();
}

// Scrolls the rows to `where` (0 the top, 1 the end) and lets the main
// loop show it.
void scroll_to(BillingManagement& window, double where) {
  auto adjustment = vertical(window);
  adjustment->set_value(where * (adjustment->get_upper() - adjustment->get_page_size()));
  settle(window);
}

// Everything a user can see of the grid at the present scroll position,
// and what each button does when clicked.
std::string describe_screen(BillingManagement& window) {
  settle(window);
  BillingManagementProbe probe(window);
  OverviewGrid& grid = probe.grid();
  std::ostringstream out;
  auto adjustment = vertical(window);
  out << "rows " << adjustment->get_upper() << " view " << adjustment->get_page_size() << " at "
      << adjustment->get_value() << "\n";
  int grid_x = 0, grid_y = 0;
  grid.translate_coordinates(window, 0, 0, grid_x, grid_y);
  GlibCapture clicks;
  for (const ScreenCell& cell : cells_on_screen(grid)) {
    Gtk::Widget& widget = *cell.widget;
    int width = 0, height = 0;
    widget.get_size_request(width, height);
    out << cell.place.get_x() - grid_x << "," << cell.place.get_y() - grid_y << " "
        << cell.visible.get_width() << "x" << cell.visible.get_height() << " of "
        << cell.place.get_width() << "x" << cell.place.get_height() << " "
        << G_OBJECT_TYPE_NAME(widget.gobj()) << " h" << widget.get_hexpand() << " " << width
        << "x" << height << " '" << shown_text(widget) << "'";
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
      out << " " << colour_of(*button);
      // What the click fills, from a state that no earlier click left. The
      // form is not marked: an open form would take marks for changes and
      // ask about them; it tells that it was filled by its printed lines.
      probe.billing().set_label_company_name("-");
      probe.billing().set_label_annual_rent_pre_tax("-");
      button->clicked();
      const std::string printed = clicks.take_out();
      out << " -> " << printed;
      if (printed.find("Nom société : ") != std::string::npos)
        out << probe.edit().entry_company_name.get_text() << "/"
            << probe.edit().entry_annual_rent_pre_tax.get_text() << "/";
      const std::vector<std::string> preview = label_texts(probe.billing());
      if (preview[0] != "Société -")
        for (const std::string& text : preview) out << text << "/";
    }
    out << "\n";
  }
  return out.str();
}

// The first line where `a` and `b` differ, both ways, or nothing.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string line_a, line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || line_a != line_b)
      return "line " + std::to_string(line) + ":\n  " + (more_a ? line_a : "(end)") + "\n  " +
             (more_b ? line_b : "(end)");
  }
}

// Both windows at one size, so that they show as many rows.
void same_size(BillingManagement& a, BillingManagement& b, int width, int height) {
  a.resize(width, height);
  b.resize(width, height);
  const gint64 end = g_get_monotonic_time() + 3'000'000;
  while (g_get_monotonic_time() < end &&
         (a.get_allocated_height() != b.get_allocated_height() ||
          a.get_allocated_width() != b.get_allocated_width() || a.get_allocated_height() > height))
    run_main_loop_for(20);
  run_main_loop_for(50);
}

void mark_dead(gpointer counter, GObject*) { ++*static_cast<int*>(counter); }

class OverviewGridTest : public testing::Test {
 protected:
  OverviewGridTest() : cwd(dir.path()) {
    // A restyled button fades to its new colour; read it at once.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    GlibCapture quiet;
    store.create_database();
    write_file("tenant.css", "button { color: #102030; }");
  }

  void exec(const std::string& sql) {
    std::string error;
    ASSERT_TRUE(exec_sql("default_customer.db", sql, &error)) << error << "\n" << sql;
  }

  // `count` tenants named T00000, T00001, ... of the three periodicities.
  void seed(int count) {
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count - 1) +
         ") INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
         "SELECT printf('T%05d', i), CASE i % 3 WHEN 0 THEN 'MONTHLY' WHEN 1 THEN 'QUARTERLY' "
         "ELSE 'BIANNUAL' END, CASE i % 4 WHEN 0 THEN 'MAY' WHEN 1 THEN 'JANUARY' WHEN 2 THEN "
         "'OCTOBER' ELSE 'NULL' END, 6000 + i FROM n;");
  }

  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(OverviewGridTest, AnySequenceOfChangesLeavesWhatAFreshBuildShows) {
  std::mt19937 random(20261222);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto insertion = [&](const std::string& name) {
    return "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
           "VALUES ('" + name + "', '" + kPeriodicities[pick(4)] + "', '" + kMonths[pick(5)] +
           "', '" + std::to_string(1000 + pick(9000)) + "');";
  };
  auto insert = [&](const std::string& name) { exec(insertion(name)); };
  // More rows than the pool has lines, so that scrolling binds lines again.
  std::string seeded = "BEGIN;";
  for (int i = 0; i < 150; ++i) seeded += insertion("T" + std::to_string(pick(90)));
  exec(seeded + "COMMIT;");
  insert("T50");  // two tenants of one name
  insert("T50");
  // A name longer than any other widens its column wherever it is.
  insert("T99 " + std::string(40, 'W'));

  GlibCapture capture;
  std::deque<int> dead;  // outlives the windows, whose widgets mark it
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  ASSERT_LT(probe.grid().pool_size(), 150u);
  for (int step = 0; step < 60; ++step) {
    const int rows = probe.tenant_count();
    const std::string some_row =
        "(SELECT rowid FROM Customer ORDER BY rowid LIMIT 1 OFFSET " +
        std::to_string(rows ? pick(rows) : 0) + ")";
    bool removes = false;
    if (pick(3) == 0) {
      // A change made by this window, once the others' are seen: the grid
      // then reads only the row it names.
      if (auto* file = dynamic_cast<SqliteRegister*>(&probe.tenant_register()))
        file->look_for_changes();
      drain_events();
      TenantRegister& own = probe.tenant_register();
      std::vector<TenantRow> listed;
      ASSERT_TRUE(own.read_overview(listed).done());
      std::optional<TenantRow> row;
      if (!listed.empty()) {
        const std::int64_t key = listed[pick(static_cast<int>(listed.size()))].identity.key;
        ASSERT_TRUE(own.read_tenant(key, row).done());
      }
      if (!row || pick(3) == 0) {
        CustomerDataCustomer added;
        added.CompanyName = "T" + std::to_string(pick(90));
        added.AnnualRentPreTax = std::to_string(pick(9000));
        EXPECT_TRUE(own.add_tenant(added).done());
      } else if (pick(2) == 0) {
        CustomerDataCustomer edited = row->record;
        edited.CompanyName = "T" + std::to_string(pick(90));
        EXPECT_TRUE(own.update_tenant(row->identity, row->record, edited).done());
      } else {
        EXPECT_TRUE(own.delete_tenant(row->identity, row->record.CompanyName).done());
        removes = true;
      }
      // The grid, told of that row alone, holds what a read of all gives.
      drain_events();
      std::vector<TenantRow> now;
      ASSERT_TRUE(own.read_overview(now).done());
      std::vector<TenantRow> held = probe.grid().shown_rows();
      auto names = [](const std::vector<TenantRow>& listing) {
        std::vector<std::pair<std::int64_t, Text>> out;
        for (const TenantRow& each : listing)
          out.emplace_back(each.identity.key, each.record.CompanyName);
        return out;
      };
      ASSERT_EQ(names(held), names(now)) << "at step " << step;
    } else switch (pick(8)) {
      case 0:
      case 1:
        insert("T" + std::to_string(pick(90)));
        break;
      case 2:
        exec("DELETE FROM Customer WHERE rowid = " + some_row + ";");
        removes = true;
        break;
      case 3:
        exec("UPDATE Customer SET CompanyName = 'T" + std::to_string(pick(90)) +
             "' WHERE rowid = " + some_row + ";");
        break;
      case 4:
        exec(std::string("UPDATE Customer SET RentPeriodicity = '") + kPeriodicities[pick(4)] +
             "', AnnualRentPreTax = '" + std::to_string(pick(100)) + "' WHERE rowid = " +
             some_row + ";");
        break;
      case 5:
        write_file("tenant.css", "button { color: #" + std::to_string(100000 + pick(800000)) +
                                     "; }");
        break;
      case 6:
        if (pick(4) == 0) exec("UPDATE Customer SET RentReview = RentReview;");  // nothing changes
        else write_file("tenant.css", "button { color: ");  // a sheet that does not load
        break;
      case 7:
        // The widest name comes and goes: its column widens and narrows.
        if (pick(2) == 0) {
          exec("DELETE FROM Customer WHERE CompanyName LIKE 'T99 W%';");
          removes = true;
        } else {
          insert("T99 " + std::string(40 + pick(10), 'W'));
        }
        break;
    }
    if (pick(3) == 0) scroll_to(*window, pick(3) / 2.0);
    // A render binds the lines again: it destroys only a line that a
    // smaller register no longer needs.
    const std::size_t first_dead = dead.size();
    for (const ScreenCell& cell : cells_on_screen(probe.grid())) {
      dead.push_back(0);
      g_object_weak_ref(G_OBJECT(cell.widget->gobj()), mark_dead, &dead.back());
    }
    probe.show_refreshed_grid();
    drain_events();
    int died = 0;
    for (std::size_t i = first_dead; i < dead.size(); ++i) died += dead[i];
    EXPECT_LE(died, removes ? OverviewLine::kColumns : 0) << "at step " << step;
    if (step % 5 != 4) continue;

    auto fresh = std::make_unique<BillingManagement>();
    fresh->show_all();
    drain_events();
    BillingManagementProbe fresh_probe(*fresh);
    const int width = fresh->get_allocated_width();
    for (double where : {0.0, 0.5, 1.0}) {
      // Each register has seen the other program's writes and shown them,
      // which may grow its window: both are brought to one size again.
      for (BillingManagementProbe* each : {&probe, &fresh_probe})
        if (auto* file = dynamic_cast<SqliteRegister*>(&each->tenant_register()))
          file->look_for_changes();
      drain_events();
      same_size(*window, *fresh, width, 420);
      scroll_to(*window, where);
      scroll_to(*fresh, where);
      const std::string shown = describe_screen(*window), built = describe_screen(*fresh);
      ASSERT_EQ(first_difference(shown, built), "") << "after step " << step << " at " << where;
      // No row is drawn over the header, the totals or another row.
      EXPECT_EQ(overlapping(cells_on_screen(probe.grid())), "") << "after step " << step;
      std::vector<TenantRow> tenants;
      probe.tenant_register().read_tenants(tenants);
      if (where < 1.0 || tenants.empty()) continue;
      // The last tenant's name is on screen, whole, above the totals.
      const std::string last = *tenants.back().record.CompanyName;
      int whole = 0, totals_y = -1, last_y = -1;
      for (const ScreenCell& cell : cells_on_screen(probe.grid())) {
        if (shown_text(*cell.widget) == "Total factures") totals_y = cell.place.get_y();
        if (shown_text(*cell.widget) != last || !dynamic_cast<Gtk::Button*>(cell.widget)) continue;
        whole += cell.visible == cell.place;
        last_y = cell.place.get_y();
      }
      EXPECT_GE(whole, 1) << last << " after step " << step;
      EXPECT_LT(last_y, totals_y);
    }
  }
  EXPECT_TRUE(capture.logs.empty()) << capture.logs.front();
}

TEST_F(OverviewGridTest, AnAddChangesOnlyItsRowAndTheTotals) {
  exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
       "('Alpha', 'MONTHLY', 'MAY'), ('Charlie', 'QUARTERLY', 'MAY');");
  GlibCapture capture;
  std::vector<int> dead;  // outlives the window, whose widgets mark it
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  Gtk::Widget* const alpha = probe.grid().get_child_at(0, 1);
  Gtk::Widget* const second = probe.grid().get_child_at(0, 2);
  const std::vector<Gtk::Widget*> before = probe.grid().get_children();
  dead.reserve(before.size() + 1);
  for (Gtk::Widget* cell : before) {
    dead.push_back(0);
    g_object_weak_ref(G_OBJECT(cell->gobj()), mark_dead, &dead.back());
  }
  capture.take_out();

  exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
       "('Bravo', 'BIANNUAL', 'MARCH');");
  probe.show_refreshed_grid();
  // Taken before the main loop runs: the register's own look for changes
  // made elsewhere would print them again.
  const std::string printed = capture.take_out();
  drain_events();
  // The rebuild prints what a full one prints.
  EXPECT_EQ(printed,
            "Nom Alpha\nMensuelle\nNom Bravo\nAnnuel\n"
            "Janvier 1\tFevrier 1\tMars 2\tAvril 1\tMai 1\n"
            "Janvier 1\tFevrier 1\tMars 2\tAvril 1\tMai 1\n"
            "Trimestrielle Février/Mai/Aout/Novembre\n"
            "Nom Charlie\nTrimestrielle\nRevision loyer de Charlie : MAY 5\n"
            "mois =2\nmois =5\nmois =8\nmois =11\nsnbC = 3\n");
  // No widget goes: the rows there were are the same widgets, the second
  // now bound to Bravo, and Charlie, one row down, has a line of its own.
  EXPECT_EQ(std::count(dead.begin(), dead.end(), 1), 0);
  EXPECT_EQ(probe.grid().get_child_at(0, 1), alpha);
  auto* bravo = probe.grid().get_child_at(0, 2);
  ASSERT_EQ(bravo, second);
  EXPECT_EQ(shown_text(*bravo), "Bravo");
  EXPECT_EQ(shown_text(*probe.grid().get_child_at(0, 3)), "Charlie");
  EXPECT_EQ(probe.grid().get_child_at(5, 2), nullptr);  // Bravo: March and September
  EXPECT_TRUE(bravo->get_mapped());
  EXPECT_EQ(shown_text(*probe.grid().get_child_at(5, 3)), "X");
  EXPECT_EQ(shown_text(*probe.grid().get_child_at(3, 5)), "2");

  // The name button of the row that moved tells its new place.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 3))->clicked();
  EXPECT_NE(capture.take_out().find("numero locataire : 2\n"), std::string::npos);
}

namespace {

// Where the keyboard focus is in the grid: the tenant whose line holds it
// ("" in the header) and its column.
std::pair<std::string, int> focus_in_grid(BillingManagement& window) {
  Gtk::Widget* focused = window.get_focus();
  auto* line = focused ? dynamic_cast<OverviewLine*>(focused->get_parent()) : nullptr;
  if (!line) return {"?", -1};
  int column = -1;
  for (int c = 0; c < OverviewLine::kColumns; ++c)
    if (line->at(c) == focused) column = c;
  const bool header = shown_text(*line->at(0)) == "Nom des locataires";
  return {header ? "" : shown_text(*line->at(0)), column};
}

bool wholly_on_screen(OverviewGrid& grid, Gtk::Widget* widget) {
  for (const ScreenCell& cell : cells_on_screen(grid))
    if (cell.widget == widget) return cell.visible == cell.place;
  return false;
}

}  // namespace

// Tab, the arrows, Page Up and Down, Home and End walk the whole register,
// the view following the focus, and Return opens the last tenant.
TEST_F(OverviewGridTest, TheKeyboardReachesTheLastTenantOfALongRegisterAndOpensIt) {
  seed(10000);
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  wait_for_frame(*window);
  OverviewGrid& grid = probe.grid();
  const int page = vertical(*window)->get_page_size() / grid.row_height();
  ASSERT_GT(page, 5);
  auto name = [](int row) {
    char text[16];
    std::snprintf(text, sizeof text, "T%05d", row);
    return std::string(text);
  };
  // T00000 is monthly, T00001 quarterly from January (1, 4, 7, 10),
  // T00002 half-yearly from October (4, 10).
  const struct {
    const char* what;
    guint key;
    guint state;
    std::string tenant;
    int column;
  } steps[] = {
      {"the first month of the header has the focus at the start", 0, 0, "", 1},
      {"Down enters the first row", GDK_KEY_Down, 0, name(0), 1},
      {"Tab goes along the row", GDK_KEY_Tab, 0, name(0), 2},
      {"Right too", GDK_KEY_Right, 0, name(0), 3},
      {"Down keeps the nearest column", GDK_KEY_Down, 0, name(1), 4},
      {"Tab from the last cell goes to the next name", GDK_KEY_Tab, 0, name(1), 7},
      {"", GDK_KEY_Tab, 0, name(1), 10},
      {"", GDK_KEY_Tab, 0, name(2), 0},
      {"Shift+Tab goes back to the last cell above", GDK_KEY_Tab, GDK_SHIFT_MASK, name(1), 10},
      {"Page Down moves a page", GDK_KEY_Page_Down, 0, name(1 + page), 10},
      {"", GDK_KEY_Page_Down, 0, name(1 + 2 * page), 10},
      {"Page Up comes back", GDK_KEY_Page_Up, 0, name(1 + page), 10},
      {"End goes to the last tenant", GDK_KEY_End, 0, name(9999), 10},
      {"Up from it", GDK_KEY_Up, 0, name(9998), 10},
      {"Down to it", GDK_KEY_Down, 0, name(9999), 10},
      {"Down at the end stays", GDK_KEY_Down, 0, name(9999), 10},
      {"Home goes to the first tenant", GDK_KEY_Home, 0, name(0), 10},
      {"Up from the first row goes to the header", GDK_KEY_Up, 0, "", 10},
      {"Ctrl+End goes to the last tenant from the header too", GDK_KEY_Down, 0, name(0), 10},
      {"", GDK_KEY_End, GDK_CONTROL_MASK, name(9999), 10},
      {"Left walks back to the name", GDK_KEY_Left, 0, name(9999), 9},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.key) press_key(*window, step.key, step.state);
    wait_for_frame(*window);
    EXPECT_EQ(focus_in_grid(*window), std::make_pair(step.tenant, step.column));
    EXPECT_TRUE(wholly_on_screen(grid, window->get_focus()));
    // Only the rows near the view are widgets.
    EXPECT_LE(grid.pool_size(), 100u);
  }
  // The wheel takes the view far from the focused row: it keeps the focus,
  // and Tab goes on from it, the view following.
  vertical(*window)->set_value(0);
  wait_for_frame(*window);
  EXPECT_EQ(focus_in_grid(*window), std::make_pair(name(9999), 9));
  EXPECT_FALSE(wholly_on_screen(grid, window->get_focus()));
  press_key(*window, GDK_KEY_Tab);
  wait_for_frame(*window);
  EXPECT_EQ(focus_in_grid(*window), std::make_pair(name(9999), 10));
  EXPECT_TRUE(wholly_on_screen(grid, window->get_focus()));
  for (int column = 10; column > 0; --column) press_key(*window, GDK_KEY_Left);
  wait_for_frame(*window);
  ASSERT_EQ(focus_in_grid(*window), std::make_pair(name(9999), 0));
  capture.take_out();
  press_key(*window, GDK_KEY_Return);
  EXPECT_NE(capture.take_out().find("numero locataire : 9999\n"), std::string::npos);
  EXPECT_TRUE(probe.edit().get_visible());
  EXPECT_EQ(probe.edit().entry_company_name.get_text(), name(9999));
  // The view is at the end: the last row, then the totals.
  auto adjustment = vertical(*window);
  EXPECT_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
  EXPECT_EQ(adjustment->get_upper(), 10000.0 * grid.row_height());
}

// A month not billed is left out of its row: it does not show, and pressed
// all the same (a screen reader can reach it), it does nothing.
TEST_F(OverviewGridTest, AMonthNotBilledShowsNothingAndDoesNothing) {
  exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
       "('Alpha', 'BIANNUAL', 'MARCH');");
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  wait_for_frame(*window);
  auto* line = dynamic_cast<OverviewLine*>(probe.grid().get_child_at(0, 1)->get_parent());
  ASSERT_NE(line, nullptr);
  std::vector<std::string> shown;
  for (const ScreenCell& cell : cells_on_screen(*line)) shown.push_back(shown_text(*cell.widget));
  EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "X", "X", "Mars"}));  // March, September
  capture.take_out();
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month) {
    if (month == 3 || month == 9) continue;
    EXPECT_EQ(probe.grid().get_child_at(month, 1), nullptr) << month;
    static_cast<Gtk::Button*>(line->at(month))->clicked();
    EXPECT_EQ(capture.take_out(), "") << month;
    EXPECT_FALSE(probe.billing().get_visible()) << month;
  }
}

// After a change, made here (by the register, a form, the delete window)
// or by another program, the focus stays on its tenant wherever the change
// moved it, not on the row number it had.
TEST_F(OverviewGridTest, TheFocusFollowsItsTenantThroughEveryChange) {
  seed(10);
  GlibCapture quiet;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  settle(*window);
  TenantRegister& shared = probe.tenant_register();
  const auto row_of = [&](const std::string& name) {
    std::vector<TenantRow> rows;
    EXPECT_TRUE(shared.read_tenants(rows).done());
    for (const TenantRow& row : rows)
      if (row.record.CompanyName == name) return row;
    ADD_FAILURE() << "no tenant " << name;
    return TenantRow{};
  };
  const auto edit = [&](const std::string& name, auto change) {
    TenantRow row = row_of(name);
    CustomerDataCustomer edited = row.record;
    change(edited);
    EXPECT_TRUE(shared.update_tenant(row.identity, row.record, edited).done());
  };
  // Written by another program: the window sees it by itself.
  const auto elsewhere = [&](const std::string& sql) {
    exec(sql);
    EXPECT_TRUE(dynamic_cast<SqliteRegister&>(shared).look_for_changes());
  };
  Gtk::Widget* cell = probe.grid().get_child_at(3, 4);  // T00003, its month column
  ASSERT_NE(cell, nullptr);
  cell->grab_focus();
  ASSERT_EQ(focus_in_grid(*window), std::make_pair(std::string("T00003"), 3));
  const struct {
    const char* change;
    std::function<void()> make;
    const char* focused;
  } steps[] = {
      {"a tenant added before it", [&] {
         CustomerDataCustomer added;
         added.CompanyName = "A début";
         EXPECT_TRUE(shared.add_tenant(added).done());
       }, "T00003"},
      {"a tenant before it deleted", [&] {
         const TenantRow gone = row_of("T00001");
         EXPECT_TRUE(shared.delete_tenant(gone.identity, gone.record.CompanyName).done());
       }, "T00003"},
      {"its rent changed", [&] { edit("T00003", [](CustomerDataCustomer& c) { c.AnnualRentPreTax = "9000"; }); },
       "T00003"},
      {"renamed to the end", [&] { edit("T00003", [](CustomerDataCustomer& c) { c.CompanyName = "Z fin"; }); },
       "Z fin"},
      {"renamed to the second row", [&] { edit("Z fin", [](CustomerDataCustomer& c) { c.CompanyName = "B deux"; }); },
       "B deux"},
      {"another one renamed past it", [&] { edit("T00000", [](CustomerDataCustomer& c) { c.CompanyName = "Y"; }); },
       "B deux"},
      {"another program adds one before it", [&] { elsewhere("INSERT INTO Customer (CompanyName) VALUES ('AA ailleurs')"); },
       "B deux"},
      {"another program renames it to the end", [&] { elsewhere("UPDATE Customer SET CompanyName = 'Zz ailleurs' WHERE CompanyName = 'B deux'"); },
       "Zz ailleurs"},
      {"another program deletes one before it", [&] { elsewhere("DELETE FROM Customer WHERE CompanyName = 'T00002'"); },
       "Zz ailleurs"},
      {"one added before it through its form", [&] {
         probe.item("Ajouter Locataire").activate();
         probe.add().entry_company_name.set_text("C ajouté");
         probe.add().button_save.clicked();
       }, "Zz ailleurs"},
      {"renamed through its own form", [&] {
         Gtk::Widget* focused = window->get_focus();
         auto* line = focused ? dynamic_cast<OverviewLine*>(focused->get_parent()) : nullptr;
         ASSERT_NE(line, nullptr);
         static_cast<Gtk::Button*>(line->at(0))->clicked();
         ASSERT_EQ(probe.edit().entry_company_name.get_text(), "Zz ailleurs");
         probe.edit().entry_company_name.set_text("D édité");
         probe.edit().button_save.clicked();
       }, "D édité"},
      {"the first deleted through the delete window", [&] {
         probe.item("Suppression Locataire").activate();
         settle(probe.remove());
         press_key(probe.remove(), GDK_KEY_Down);
         press_key(probe.remove(), GDK_KEY_Delete);
         ASSERT_NE(probe.remove().question_shown(), nullptr);
         probe.remove().question_shown()->response(CustomerDeleteCustomer::kConfirmDelete);
         std::vector<TenantRow> rows;
         ASSERT_TRUE(shared.read_tenants(rows).done());
         EXPECT_EQ(rows.front().record.CompanyName, "AA ailleurs") << "not deleted";
       }, "D édité"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    settle(*window);
    EXPECT_EQ(focus_in_grid(*window), std::make_pair(std::string(step.focused), 3));
  }
}

namespace {

// Runs the main loop for `milliseconds` without waiting for anything.
void dispatch_for(int milliseconds) {
  const gint64 end = g_get_monotonic_time() + milliseconds * 1000;
  while (g_get_monotonic_time() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    g_usleep(2000);
  }
}

// The tenant whose row is under a pointer 100 pixels below the top of
// the view.
std::string under_the_pointer(BillingManagementProbe& probe) {
  auto adjustment = probe.scrolled().get_vadjustment();
  const int row = static_cast<int>((adjustment->get_value() + 100) / probe.grid().row_height());
  return *probe.grid().shown_rows().at(static_cast<std::size_t>(row)).record.CompanyName;
}

// What a window started on the register as it is now prints.
std::string fresh_start_lines() {
  GlibCapture capture;
  auto fresh = std::make_unique<BillingManagement>();
  return capture.take_out();
}

}  // namespace

TEST_F(OverviewGridTest, AnotherProgramsRewriteIsReadBesideTheLoopTheViewAndTheFormKept) {
  struct Case {
    const char* what;
    const char* sql;
    const char* status;
  };
  // 400 tenants T00000 to T00399; the view is at T00200. Rows go before
  // it, one is renamed before it, the one of the open form is billed
  // otherwise, and the VACUUM gives every row a new key.
  const Case cases[] = {
      {"an UPDATE and a DELETE",
       "UPDATE Customer SET CompanyName='T00001b' WHERE CompanyName='T00003';"
       "UPDATE Customer SET RentPeriodicity='BIANNUAL' WHERE CompanyName='T00202';"
       "DELETE FROM Customer WHERE CompanyName IN ('T00005', 'T00007');",
       "Nombre de Locataire 398"},
      {"a DELETE and a VACUUM",
       "DELETE FROM Customer WHERE CompanyName IN ('T00002', 'T00004', 'T00006'); VACUUM;",
       "Nombre de Locataire 397"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM Customer;");
    seed(400);
    auto window = std::make_unique<BillingManagement>();
    BillingManagementProbe probe(*window);
    window->show_all();
    window->resize(900, 500);
    settle(*window);
    auto adjustment = probe.scrolled().get_vadjustment();
    const int height = probe.grid().row_height();
    adjustment->set_value(200.0 * height + height / 3);
    settle(*window);
    const std::string pointed = under_the_pointer(probe);
    // A form open on a tenant in view, with something typed.
    auto* name = dynamic_cast<Gtk::Button*>(probe.grid().get_child_at(0, 203));
    ASSERT_NE(name, nullptr);
    name->clicked();
    drain_events();
    ASSERT_EQ(probe.edit().entry_company_name.get_text(), "T00202");
    probe.edit().entry_phone_number.set_text("01 02 03 04 05");
    ASSERT_TRUE(probe.edit().has_unsaved_changes());

    exec(c.sql);
    GlibCapture capture;
    EXPECT_TRUE(dynamic_cast<SqliteRegister&>(probe.tenant_register()).look_for_changes());
    // Another program holds the register while the window reads it: the
    // read waits on its own thread, the window goes on answering.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("default_customer.db", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    dispatch_for(300);
    EXPECT_EQ(overview_rereads_under_way(), 1);
    EXPECT_EQ(probe.grid().row_count(), 400);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    drain_events();
    settle(*window);

    EXPECT_EQ(probe.status().get_text(), c.status);
    EXPECT_EQ(under_the_pointer(probe), pointed);
    EXPECT_TRUE(probe.edit().get_visible());
    EXPECT_EQ(probe.edit().entry_company_name.get_text(), "T00202");
    EXPECT_EQ(probe.edit().entry_phone_number.get_text(), "01 02 03 04 05");
    EXPECT_TRUE(probe.edit().has_unsaved_changes());
    // The lines of the re-read are a fresh start's, once.
    const std::string printed = capture.take_out();
    ASSERT_NE(printed.find("T00399"), std::string::npos);
    EXPECT_NE(fresh_start_lines().find(printed), std::string::npos) << printed.substr(0, 300);
    probe.edit().hide();
  }
}

TEST_F(OverviewGridTest, ARereadOlderThanTheLastChangeIsNeverShown) {
  seed(300);
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  auto& file = dynamic_cast<SqliteRegister&>(probe.tenant_register());
  GlibCapture capture;
  exec("DELETE FROM Customer WHERE CompanyName='T00010';");
  ASSERT_TRUE(file.look_for_changes());
  probe.flush_refresh();
  // The read of the first change is over, its rows not yet shown, when the
  // second comes.
  g_usleep(300'000);
  exec("DELETE FROM Customer WHERE CompanyName='T00020';");
  ASSERT_TRUE(file.look_for_changes());
  drain_events();
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 298");
  const std::string printed = capture.take_out();
  ASSERT_NE(printed.find("T00299"), std::string::npos);
  EXPECT_NE(fresh_start_lines().find(printed), std::string::npos) << printed.substr(0, 300);
}
