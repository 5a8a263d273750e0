// Every window on a laptop's screen, as the toolkit lays it out there: run
// once per screen size and scale (see tests/CMakeLists.txt), on a display
// of that size. A screenshot of each window is kept when
// VELMORA_SCREENSHOTS names a folder.
#include "customer/tenant_store.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/viewport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr int kTenants = 60;

// The screen in device pixels, and the toolkit's scale.
struct Screen {
  int width = 0, height = 0, scale = 1;
};

Screen screen() {
  Screen s;
  auto monitor = Gdk::Display::get_default()->get_monitor(0);
  Gdk::Rectangle area;
  monitor->get_geometry(area);
  s.scale = monitor->get_scale_factor();
  s.width = area.get_width() * s.scale;
  s.height = area.get_height() * s.scale;
  return s;
}

Gdk::Rectangle place_in(Gtk::Widget& widget, Gtk::Widget& window) {
  int x = 0, y = 0;
  widget.translate_coordinates(window, 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

// The size the window has on the display, which its contents may exceed
// when they ask for more than the screen.
std::pair<int, int> shown_size(Gtk::Window& window) {
  return {window.get_window()->get_width(), window.get_window()->get_height()};
}

bool inside(const Gdk::Rectangle& r, int width, int height) {
  return r.get_x() >= 0 && r.get_y() >= 0 && r.get_x() + r.get_width() <= width &&
         r.get_y() + r.get_height() <= height;
}

bool meet(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
  return a.get_x() < b.get_x() + b.get_width() && b.get_x() < a.get_x() + a.get_width() &&
         a.get_y() < b.get_y() + b.get_height() && b.get_y() < a.get_y() + a.get_height();
}

// Whether something between `widget` and its window scrolls it into view.
bool scrolled_into_view(Gtk::Widget& widget) {
  for (Gtk::Widget* up = widget.get_parent(); up; up = up->get_parent())
    if (dynamic_cast<Gtk::ScrolledWindow*>(up) || dynamic_cast<Gtk::Viewport*>(up)) return true;
  return false;
}

void keep_screenshot(const std::string& name) {
  const char* folder = std::getenv("VELMORA_SCREENSHOTS");
  if (!folder) return;
  const Screen s = screen();
  const std::string file = std::string(folder) + "/" + name + "-" + std::to_string(s.width) +
                           "x" + std::to_string(s.height) + "-scale" +
                           std::to_string(s.scale) + ".png";
  EXPECT_EQ(std::system(("mkdir -p '" + std::string(folder) + "' && import -window root '" +
                         file + "'").c_str()),
            0);
}

class ScreenFitTest : public testing::Test {
 protected:
  ScreenFitTest() : cwd(dir.path()) {
    // Names of 60 characters, every month billed.
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    GlibCapture quiet;
    store.create_database();
    std::string sql = "BEGIN;";
    for (int i = 0; i < kTenants; ++i) {
      std::string name = "Société civile immobilière des entrepôts du quai " + std::to_string(100 + i);
      name.resize(60, 'x');
      sql += "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
             "VALUES ('" + name + "', 'MONTHLY', 'SEPTEMBER', '12000');";
    }
    EXPECT_TRUE(exec_sql("default_customer.db", sql + "COMMIT;"));
  }

  // Shows `window` on its own and lets the display server size it.
  void show(Gtk::Window& window) {
    window.present();
    wait_for_frame(window);
    run_main_loop_for(300);
    settle(window);
  }

  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(ScreenFitTest, EveryWindowFitsTheScreenWithItsButtonsInView) {
  const Screen s = screen();
  GlibCapture capture;
  BillingManagement main;
  BillingManagementProbe probe(main);
  main.show_all();
  show(main);
  struct Shown {
    const char* name;
    std::function<Gtk::Window*()> open;
    bool buttons = true;  // whether it has buttons of its own
  };
  const Shown windows[] = {
      {"main", [&] { return &main; }, false},
      {"societe", [&] { probe.item("Modification donnée").activate(); return &probe.company(); }},
      {"ajout", [&] { probe.item("Ajouter Locataire").activate(); return &probe.add(); }},
      {"modification",
       [&] {
         static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
         return &probe.edit();
       }},
      {"recherche", [&] { probe.item("Modification Locataire").activate(); return &probe.chooser(); },
       false},
      {"suppression", [&] { probe.item("Suppression Locataire").activate(); return &probe.remove(); }},
      {"apercu",
       [&] {
         static_cast<Gtk::Button*>(probe.grid().get_child_at(1, 1))->clicked();
         return static_cast<Gtk::Window*>(&probe.billing());
       }},
      {"factures", [&] { probe.item("Aperçu Factures").activate(); return &probe.month_invoices(); }},
      {"relances", [&] { probe.item("Relances…").activate(); return &probe.reminders(); }},
      {"comptable",
       [&] { probe.item("Exporter pour le comptable…").activate(); return &probe.accountant_export(); }},
      {"indices", [&] { probe.item("Indices de référence…").activate(); return &probe.index_values(); }},
      {"revisions",
       [&] {
         probe.item("Révisions des loyers…").activate();
         return &probe.rent_revisions();
        }},
      {"paiement", [&] { probe.item("Saisir un paiement…").activate(); return &probe.payment(); }},
      {"prelevements", [&] { probe.item("Prélèvements…").activate(); return &probe.collections(); }},
      {"situation", [&] { probe.item("Situation des locataires").activate(); return &probe.situation(); }},
      // The CSV layout's fields open: the tallest it gets.
      {"releve",
       [&] {
         probe.item("Importer un relevé bancaire…").activate();
         probe.statement_import().expander_layout.set_expanded(true);
         return &probe.statement_import();
       }},
      {"quittance",
       [&] {
         probe.situation().receipt_window.show_for("");
         return &probe.situation().receipt_window;
       }},
      {"manuel",
       [&]() -> Gtk::Window* {
         probe.item("Manuel").activate();
         return probe.manual();  // none when a help viewer shows it
       },
       false},
      {"a-propos", [&]() -> Gtk::Window* { probe.item("À propos").activate(); return probe.about(); }},
  };
  for (const Shown& shown : windows) {
    SCOPED_TRACE(shown.name);
    Gtk::Window* window = shown.open();
    if (!window) continue;
    show(*window);
    ASSERT_TRUE(window->get_visible());
    Gtk::Requisition minimum, natural;
    window->get_preferred_size(minimum, natural);
    EXPECT_LE(minimum.width * s.scale, 1280);
    EXPECT_LE(minimum.height * s.scale, 700);
    const auto [width, height] = shown_size(*window);
    EXPECT_LE(width * s.scale, s.width);
    EXPECT_LE(height * s.scale, s.height);
    // Every button that does not scroll into view is on the screen.
    int buttons = 0;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (!widget.get_mapped()) return;
      if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && !scrolled_into_view(*button)) {
        ++buttons;
        EXPECT_TRUE(inside(place_in(*button, *window), width, height))
            << shown_text(*button) << " is off the window";
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) walk(*child);
    };
    walk(*window);
    if (shown.buttons) {
      EXPECT_GT(buttons, 0);
    }
    keep_screenshot(shown.name);
    if (window != &main) window->hide();
    drain_events();
  }
}

TEST_F(ScreenFitTest, TheGridShowsEveryMonthAndItsScrollbarsLeaveTheTotalsClear) {
  const Screen s = screen();
  GlibCapture capture;
  BillingManagement main;
  BillingManagementProbe probe(main);
  main.show_all();
  show(main);
  OverviewGrid& grid = probe.grid();
  const int totals_row = kTenants + 2;
  ASSERT_NE(grid.get_child_at(0, totals_row), nullptr);
  // What shows of the totals row: its part inside the grid.
  Gtk::Widget& totals = *grid.get_child_at(0, totals_row)->get_parent();
  Gdk::Rectangle totals_place = place_in(totals, main);
  bool shows = false;
  totals_place.intersect(place_in(grid, main), shows);
  ASSERT_TRUE(shows);
  const auto [width, height] = shown_size(main);
  // Twelve months fit a laptop's width: the names give way. At twice the
  // scale they cannot, and the grid scrolls sideways.
  if (s.width / s.scale >= 1280) {
    for (int month = 1; month <= 12; ++month)
      for (int row : {0, 1, totals_row}) {
        SCOPED_TRACE(testing::Message() << "month " << month << ", row " << row);
        ASSERT_NE(grid.get_child_at(month, row), nullptr);
        EXPECT_TRUE(inside(place_in(*grid.get_child_at(month, row), main), width, height));
      }
  }
  // The scrollbars have a place of their own, which is not the totals'.
  int scrollbars = 0;
  for (Gtk::Widget* bar : {probe.scrolled().get_hscrollbar(), probe.scrolled().get_vscrollbar()}) {
    if (!bar || !bar->get_mapped()) continue;
    ++scrollbars;
    EXPECT_TRUE(inside(place_in(*bar, main), width, height)) << "a scrollbar off the window";
    EXPECT_FALSE(meet(place_in(*bar, main), totals_place))
        << (bar == probe.scrolled().get_hscrollbar() ? "horizontal" : "vertical");
  }
  EXPECT_GE(scrollbars, 1);  // sixty tenants do not fit the height
  keep_screenshot("grille");
}
