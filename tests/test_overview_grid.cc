// The grid changes only the rows that differ, and what it shows after any
// sequence of changes is what a fresh build shows: the same widgets in the
// same places, with the same labels, styles and handler data.
#include "customer/tenant_store.h"
#include "shell/billing_management.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

const char* const kPeriodicities[] = {"MONTHLY", "QUARTERLY", "BIANNUAL", "WEEKLY"};
const char* const kMonths[] = {"JANUARY", "MAY", "AUGUST", "DECEMBER", "NULL"};

std::string colour_of(Gtk::Widget& widget) {
  const Gdk::RGBA colour = widget.get_style_context()->get_color(widget.get_state_flags());
  return colour.to_string();
}

// Everything a user can see or reach in the grid, and what each handler
// does when clicked.
std::string describe(BillingManagement& window) {
  drain_events();
  BillingManagementProbe probe(window);
  OverviewGrid& grid = probe.grid();
  std::ostringstream out;
  GlibCapture clicks;
  const int last_row = static_cast<int>(probe.tenant_count()) + 3;
  for (int row = 0; row <= last_row; ++row) {
    for (int column = 0; column < 14; ++column) {
      Gtk::Widget* cell = grid.get_child_at(column, row);
      if (!cell) continue;
      out << row << "," << column << " " << G_OBJECT_TYPE_NAME(cell->gobj());
      int width = 0, height = 0;
      cell->get_size_request(width, height);
      out << " v" << cell->get_visible() << " h" << cell->get_hexpand() << " " << width << "x"
          << height;
      if (auto* label = dynamic_cast<Gtk::Label*>(cell)) out << " '" << label->get_text() << "'";
      if (auto* button = dynamic_cast<Gtk::Button*>(cell)) {
        out << " [" << button->get_label() << "] " << colour_of(*button);
        if (row > 0 && row <= probe.tenant_count()) {
          button->clicked();
          out << " -> " << clicks.take_out();
          if (column == 0)
            out << probe.edit().entry_company_name.get_text() << "/"
                << probe.edit().entry_annual_rent_pre_tax.get_text();
          else
            for (const std::string& text : label_texts(probe.billing())) out << text << "/";
        }
      }
      out << "\n";
    }
  }
  out << "cells " << grid.get_children().size() << "\n";
  return out.str();
}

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

  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(OverviewGridTest, AnySequenceOfChangesLeavesWhatAFreshBuildShows) {
  std::mt19937 random(20261222);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto insert = [&](const std::string& name) {
    exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
         "VALUES ('" + name + "', '" + kPeriodicities[pick(4)] + "', '" + kMonths[pick(5)] +
         "', '" + std::to_string(1000 + pick(9000)) + "');");
  };
  for (int i = 0; i < 6; ++i) insert("T" + std::to_string(pick(90)));
  insert("T50");  // two tenants of one name
  insert("T50");

  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  int reconciled = 0;
  for (int step = 0; step < 60; ++step) {
    const int rows = probe.tenant_count();
    const std::string some_row =
        "(SELECT rowid FROM Customer ORDER BY rowid LIMIT 1 OFFSET " +
        std::to_string(rows ? pick(rows) : 0) + ")";
    switch (pick(7)) {
      case 0:
      case 1:
        insert("T" + std::to_string(pick(90)));
        break;
      case 2:
        exec("DELETE FROM Customer WHERE rowid = " + some_row + ";");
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
    }
    probe.show_refreshed_grid();
    if (!probe.grid().last_render_was_full()) ++reconciled;
    if (step % 5 != 4) continue;
    const std::string shown = describe(*window);
    auto fresh = std::make_unique<BillingManagement>();
    fresh->show_all();
    ASSERT_EQ(shown, describe(*fresh)) << "after step " << step;
  }
  EXPECT_GT(reconciled, 50);
  EXPECT_TRUE(capture.logs.empty()) << capture.logs.front();
}

TEST_F(OverviewGridTest, AnAddChangesOnlyItsRowAndTheTotals) {
  exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
       "('Alpha', 'MONTHLY', 'MAY'), ('Charlie', 'QUARTERLY', 'MAY');");
  GlibCapture capture;
  auto window = std::make_unique<BillingManagement>();
  BillingManagementProbe probe(*window);
  window->show_all();
  Gtk::Widget* const alpha = probe.grid().get_child_at(0, 1);
  Gtk::Widget* const charlie_cell = probe.grid().get_child_at(5, 2);
  capture.take_out();

  exec("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
       "('Bravo', 'BIANNUAL', 'MARCH');");
  probe.show_refreshed_grid();
  // The rebuild prints what a full one prints.
  EXPECT_EQ(capture.take_out(),
            "Nom Alpha\nMensuelle\nNom Bravo\nAnnuel\n"
            "Janvier 1\tFevrier 1\tMars 2\tAvril 1\tMai 1\n"
            "Janvier 1\tFevrier 1\tMars 2\tAvril 1\tMai 1\n"
            "Trimestrielle Février/Mai/Aout/Novembre\n"
            "Nom Charlie\nTrimestrielle\nRevision loyer de Charlie : MAY 5\n"
            "mois =2\nmois =5\nmois =8\nmois =11\nsnbC = 3\n");
  EXPECT_FALSE(probe.grid().last_render_was_full());
  EXPECT_EQ(probe.grid().get_child_at(0, 1), alpha);
  EXPECT_EQ(probe.grid().get_child_at(5, 3), charlie_cell);  // moved down, not rebuilt
  auto* bravo = dynamic_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2));
  ASSERT_NE(bravo, nullptr);
  EXPECT_EQ(bravo->get_label(), "Bravo");
  EXPECT_TRUE(bravo->get_mapped());
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(probe.grid().get_child_at(3, 5))->get_text(), "2");

  // The name button of the row that moved tells its new place.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 3))->clicked();
  EXPECT_NE(capture.take_out().find("numero locataire : 2\n"), std::string::npos);
}
