/*
 * Drives the main window and its forms through their widgets and compares what is shown, what is
 * printed and what the register and tenant.conf hold afterwards. The fixture's temporary directory
 * is also the working directory, so relative names such as default_customer.db fall inside it. A
 * test seeds the register, calls start(), then reaches the inner windows through
 * BillingManagementProbe. Order matters: the files must be in place before start(), and the
 * answers for a file chooser are armed before the menu item that opens it is activated. Work left
 * to the main loop needs drain_events() or a timed run of the loop before its result can be
 * checked.
 */
#include "register/schema_steps.h"
#include "customer/sqlite_handles.h"
#include "customer/tenant_store.h"
#include "invoices/company_record.h"
#include "register/schema_steps.h"
#include "register/sqlite_register.h"
#include "register/schema_steps.h"
#include "shell/billing_management.h"
#include "shell/trace_writer.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/startup_lines.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/treeview.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/notebook.h>
#include <gtkmm/messagedialog.h>
#include <gtest/gtest.h>

#include <glibmm/main.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

// What the cell at `column`, `row` shows, if it is a widget now.
std::string text_at(OverviewGrid& grid, int column, int row) {
  // A missing widget and a widget without text both come back as "". A test that must tell them
  // apart, such as the one with a locked register, asks get_child_at() itself and compares with
  // nullptr.
  Gtk::Widget* widget = grid.get_child_at(column, row);
  return widget ? shown_text(*widget) : "";
}

// Gives a test an empty directory to live in, a way to put tenants in the register there, and a
// way to start the program on it. Nothing is started or seeded by the fixture itself, so that a
// test can first write its own tenant.conf or leave the register out.
class MainWindowTest : public testing::Test {
 protected:
  // Moves into the temporary directory before the test body runs. The program is given no path by
  // the tests: it finds tenant.conf, tenant.css and the register relative to the working
  // directory.
  MainWindowTest() : cwd(dir.path()) {}

  // Builds the window from the files as they are at this moment. It is not shown yet: tests that
  // need sizes, focus, key presses or frames call show_all() themselves. A test that starts twice
  // resets the first window beforehand, since an assignment would build the second while the first
  // still lives.
  std::unique_ptr<BillingManagement> start() {
    auto window = std::make_unique<BillingManagement>();
    return window;
  }

  // A database holding tenants in their stored form: name, periodicity
  // word, review month word, annual rent.
  void seed(const std::vector<std::array<const char*, 4>>& tenants) {
    // The program's own store makes the tables, so that the rows go into the schema the window
    // expects. The rows are then written with plain SQL, because the words are the stored ones
    // (MONTHLY, MAY) and not those shown in the forms.
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    // Keeps the lines printed while the register is made out of the test's own capture, where they
    // would be taken for output of the window.
    GlibCapture quiet;
    store.create_database();
    // One transaction for all rows, closed by the COMMIT added at the end: either every tenant is
    // there or none. The values are pasted between quotes as they are, so a name given to seed()
    // must not hold an apostrophe.
    std::string sql = "BEGIN;";
    for (const auto& [name, periodicity, review, rent] : tenants)
      sql += std::string("INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, "
                         "AnnualRentPreTax) VALUES ('") +
             name + "', '" + periodicity + "', '" + review + "', '" + rent + "');";
    std::string error;
    // A failed ASSERT leaves this helper alone, not the test that called it: the test goes on,
    // already marked as failed.
    ASSERT_TRUE(exec_sql("default_customer.db", sql + "COMMIT;", &error)) << error;
  }

  // `count` monthly tenants named T<first>, T<first + 1>, ...
  void seed_monthly(int count, int first) {
    // Owns the names while seed() runs, as the tuples hold bare pointers into these strings. The
    // vector is filled completely before the first c_str() is taken: a later push_back could move
    // the strings and leave the pointers dangling.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("T" + std::to_string(first + i));
    std::vector<std::array<const char*, 4>> tenants;
    for (const std::string& name : names) tenants.push_back({name.c_str(), "MONTHLY", "MAY", "1"});
    seed(tenants);
  }

  // Declared before the working directory because members are built in this order and destroyed in
  // the reverse one: the directory exists before it is entered, and is left before it is removed.
  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

// Checks the printed lines of two starts in one directory: the first makes tenant.conf and the
// register, the second finds both and says so. Each take_out() empties the capture, so the second
// comparison sees the second start alone.
TEST_F(MainWindowTest, FirstAndSecondStartPrintTheirSequences) {
  GlibCapture capture;
  auto window = start();
  EXPECT_EQ(capture.take_out(), first_start_lines(dir.path()));
  EXPECT_TRUE(capture.logs.empty()) << capture.logs.front();
  window.reset();

  window = start();
  // The register is empty, yet the printed count is 1: the trace gives at least 1, whereas the
  // status bar shows the true number, 0.
  EXPECT_EQ(capture.take_out(),
            "Chemin du repertoire : " + dir.path() + "\nChemin du fichier : " +
                dir.file("tenant.conf") +
                "\ntenant.conf existe!\n"
                "La base de donnee : default_customer.db existe!\n"
                "Contenu de pathDBCustomer : default_customer.db\n"
                "snbC = 1\n"
                "Initialisation des donnees : 0\n");
  EXPECT_EQ(read_file("tenant.conf"), "FILE_TENANT default_customer.db\n");
  BillingManagementProbe probe(*window);
  EXPECT_EQ(probe.remove().get_register()->printed_path(), "default_customer.db");
  EXPECT_EQ(probe.edit().get_register()->printed_path(), "default_customer.db");
}

// A tenant.conf without a FILE_TENANT line names no register. The program must still start, pass
// the missing path on to its windows as no path at all, and tell the user which line is lacking;
// it must not fall back on a register of its own choosing.
TEST_F(MainWindowTest, ConfigurationWithoutDatabaseKeyLeavesTheWindowsWithoutPath) {
  write_file("tenant.conf", "OTHER x\n");
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_TRUE(capture.logged("pathDB != NULL"));
  EXPECT_NE(capture.out.find("Tentative de creation de la base de donnee (null)\n"
                             "Probleme creation de la base : 14 : "),
            std::string::npos);
  EXPECT_NE(capture.out.find("Probleme dans la creation de la base de donnee\n"),
            std::string::npos);
  // No value, as opposed to an empty string: the window was given a register that has no path.
  EXPECT_EQ(probe.remove().get_register()->printed_path(), std::nullopt);
  EXPECT_EQ(probe.status().get_text(),
            "Le registre n'a pas pu être lu : aucun fichier de registre n'est désigné (ligne "
            "FILE_TENANT de tenant.conf)");
  EXPECT_TRUE(probe.problem().get_visible());
  EXPECT_EQ(label_texts(probe.problem())[0], "Le registre des locataires n'a pas pu être lu.");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "tenant.conf");
}

TEST_F(MainWindowTest, TitleAndMenus) {
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_EQ(window->get_title(), "Velmora");
  // Each with its mnemonic (Alt+F, Alt+S, Alt+L, Alt+G, Alt+A); a screen reader
  // reads the word.
  std::vector<std::string> bar, read;
  // The label holds the underscore that marks the mnemonic, the accessible name does not. Both are
  // gathered in one pass so that the two lists are in the same order as the bar.
  for (Gtk::Widget* child : probe.menu_bar().get_children()) {
    bar.push_back(static_cast<Gtk::MenuItem*>(child)->get_label());
    read.push_back(child->get_accessible()->get_name());
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"_Fichier", "_Société", "_Locataires", "_Gestion",
                                            "_Aide"}));
  EXPECT_EQ(read, (std::vector<std::string>{"Fichier", "Société", "Locataires", "Gestion", "Aide"}));
  EXPECT_EQ(probe.submenu("Fichier"),
            (std::vector<std::string>{"Aperçu Factures", "Imprimer Factures", "Quitter"}));
  EXPECT_EQ(probe.submenu("Société"), (std::vector<std::string>{"Charger donnée",
                                                                "Modification donnée",
                                                                "Sauver donnée"}));
  EXPECT_EQ(probe.submenu("Locataires"),
            (std::vector<std::string>{"Ajouter Locataire", "Modification Locataire",
                                      "Suppression Locataire", "Enregistrer Données Locataires",
                                      "Charger Données Locataires"}));
  EXPECT_EQ(probe.submenu("Gestion"),
            (std::vector<std::string>{"Situation des locataires", "Saisir un paiement…", "Relances…",
                                      "Exporter pour le comptable…", "Importer un relevé bancaire…", "Prélèvements…", "",
                                      "Indices de référence…",
                                      "Révisions des loyers…"}));
  EXPECT_EQ(probe.submenu("Aide"), (std::vector<std::string>{"Manuel", "À propos"}));
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 0");

  // Every item has its work now; none opens a window by itself at the start.
  EXPECT_FALSE(probe.add().get_visible());
  EXPECT_FALSE(probe.remove().get_visible());
  EXPECT_FALSE(probe.edit().get_visible());
  EXPECT_FALSE(probe.billing().get_visible());
}

namespace {
// Ends a main loop that nothing else has ended, and leaves a mark so that the test can tell this
// from a proper quit. Returning G_SOURCE_REMOVE destroys the timeout, whose id is then no longer
// valid.
gboolean stop_waiting(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}
}  // namespace

// Runs a real main loop twice on the same window, left first by the menu item and then by the
// window manager's close. Without the guard, a way of quitting that did not work would hang the
// whole test program instead of failing.
TEST_F(MainWindowTest, QuitterAndClosingEndTheMainLoop) {
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  for (int way = 0; way < 2; ++way) {
    bool timed_out = false;
    const guint guard = g_timeout_add_seconds(5, stop_waiting, &timed_out);
    if (way == 0) {
      // Queued before gtk_main() and run from inside it: the quit has to come while the loop is
      // running, or there would be no loop for it to end.
      Glib::signal_idle().connect_once([&] { probe.item("Quitter").activate(); });
    } else {
      Glib::signal_idle().connect_once([&] { close_like_window_manager(*window); });
    }
    gtk_main();
    EXPECT_FALSE(timed_out) << way;
    // Removed only when it has not fired. After a timeout the source is already gone, and GLib
    // complains when asked to remove an id it does not know.
    if (!timed_out) g_source_remove(guard);
  }
}

// With no tenant the grid still shows its headings and a totals row of zeros, which is how a
// register read and found empty differs from one that could not be read.
TEST_F(MainWindowTest, EmptyRegisterGrid) {
  GlibCapture capture;
  auto window = start();
  OverviewGrid& grid = BillingManagementProbe(*window).grid();
  EXPECT_EQ(text_at(grid, 0, 0), "Nom des locataires");
  // The year shown beside it; the review column's heading.
  auto* first = dynamic_cast<Gtk::Box*>(grid.get_child_at(0, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->get_children().size(), 2u);
  EXPECT_EQ(shown_text(*first->get_children()[1]),
            std::to_string(BillingManagementProbe(*window).month_invoices().today().year));
  EXPECT_EQ(text_at(grid, 13, 0), "Révision");
  const char* const months[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                "Juillet", "Août",    "Septembre", "Octobre", "Novembre",
                                "Décembre"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(text_at(grid, m, 0), months[m - 1]);
    EXPECT_TRUE(grid.get_child_at(m, 0)->get_hexpand());
    // The totals stand in row max(n, 1) + 2 for n tenants, with a blank row above them: row 3 here
    // as with one tenant, row 6 with four, row 62 with sixty.
    EXPECT_EQ(text_at(grid, m, 3), "0");
  }
  EXPECT_FALSE(grid.get_child_at(0, 0)->get_hexpand());
  EXPECT_EQ(text_at(grid, 0, 3), "Total factures");
  // Fourteen headings (columns 0 to 13) and thirteen widgets in the totals row (its label and
  // twelve months) make 27, so the blank rows between them hold no widget.
  EXPECT_EQ(grid.get_children().size(), 27u);
  EXPECT_EQ(grid.get_column_spacing(), 0u);
}

// A month's heading opens that month's invoices of the year shown, from
// the mouse and from the keyboard alike.
TEST_F(MainWindowTest, AMonthsHeadingOpensItsInvoices) {
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  MonthInvoicesWindow& invoices = probe.month_invoices();
  for (int month : {1, 4, 12}) {
    SCOPED_TRACE(month);
    // Hidden at the start of each turn: a window left open by the month before would pass the
    // visibility check even if the heading did nothing.
    invoices.hide();
    auto* heading = dynamic_cast<Gtk::Button*>(probe.grid().get_child_at(month, 0));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->get_can_focus());
    heading->clicked();
    EXPECT_TRUE(invoices.get_visible());
    // The rows of the combo box count from 0, the months from 1: the heading of April, month 4,
    // must select row 3.
    EXPECT_EQ(invoices.month_chooser.combo_month.get_active_row_number(), month - 1);
    EXPECT_EQ(invoices.month_chooser.spin_year.get_value_as_int(), invoices.today().year);
  }
  invoices.hide();
}

// One tenant of each periodicity, seeded out of order, so that the order of the rows, the months
// billed, the totals and the printed trace are all checked on a register small enough to work out
// by hand.
TEST_F(MainWindowTest, GridShowsEachPeriodicityItsCellsAndTotals) {
  seed({{"Delta", "MONTHLY", "JUNE", "1200"},
        {"Bravo", "QUARTERLY", "MAY", "12000"},
        {"Alpha", "BIANNUAL", "MARCH", "600"},
        {"Charlie", "NULL", "APRIL", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  OverviewGrid& grid = probe.grid();
  const std::string out = capture.take_out();
  // The review month sets where a quarterly lease starts: May is month 5, and (5 - 1) % 3 + 1 = 2,
  // so Bravo is billed in months 2, 5, 8 and 11.
  EXPECT_NE(out.find("Trimestrielle Février/Mai/Aout/Novembre\nNom Bravo\nTrimestrielle\n"
                     "Revision loyer de Bravo : MAY 5\nmois =2\nmois =5\nmois =8\nmois =11\n"),
            std::string::npos);
  // A half-yearly lease reviewed in March is billed in months 3 and 9, and a line of counts is
  // printed after each. Both lines stop at May, so September's bill does not show and they are
  // alike. January is still 0 since Alpha, first in the order, comes before the monthly Delta has
  // been counted.
  EXPECT_NE(out.find("Nom Alpha\nAnnuel\nJanvier 0\tFevrier 0\tMars 1\tAvril 0\tMai 0\n"
                     "Janvier 0\tFevrier 0\tMars 1\tAvril 0\tMai 0\n"),
            std::string::npos);
  // Charlie's periodicity is the text "NULL", not an SQL null. It is no known periodicity, so the
  // row is kept, with its name and review month, but no month is billed.
  EXPECT_NE(out.find("Nom Charlie\nPas normal\nNom Delta\nMensuelle\nsnbC = 4\n"),
            std::string::npos);

  const char* const names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
  const std::vector<int> cells[] = {
      {3, 9}, {2, 5, 8, 11}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  // The stored month word, in French.
  const char* const reviews[] = {"Mars", "Mai", "Avril", "Juin"};
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(text_at(grid, 0, row), names[row - 1]);
    auto* name = grid.get_child_at(0, row);
    int width = 0, height = 0;
    name->get_size_request(width, height);
    EXPECT_EQ(width, 140);
    EXPECT_EQ(height, 8);
    for (int m = 1; m <= 12; ++m) {
      // The cells named in the table must show "X" and the others nothing, so that a bill in a
      // wrong month is caught as well as one that is lacking.
      const bool billed = std::count(cells[row - 1].begin(), cells[row - 1].end(), m) > 0;
      EXPECT_EQ(text_at(grid, m, row), billed ? "X" : "") << names[row - 1] << " " << m;
    }
    EXPECT_EQ(text_at(grid, 13, row), reviews[row - 1]);
  }
  // The row between the last tenant and the totals stays empty.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(text_at(grid, m, 5), "");
  // Each total counts the "X" of its column. January has Delta alone, 1; February has Bravo and
  // Delta, 2; March has Alpha and Delta, 2; Charlie adds to none.
  const char* const totals[] = {"1", "2", "2", "1", "2", "1", "1", "2", "2", "1", "2", "1"};
  EXPECT_EQ(text_at(grid, 0, 6), "Total factures");
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(text_at(grid, m, 6), totals[m - 1]) << m;
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 4");
}

// Enough rows that the grid cannot show them all: checks both that every tenant has its row and
// that scrolling leaves the heading and the totals in place.
TEST_F(MainWindowTest, SixtyTenantsAllShown) {
  // The names run from T100 to T159. With the same number of digits, their order as text is also
  // their order as numbers, so T159 is known to be last.
  seed_monthly(60, 100);
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_NE(capture.out.find("snbC = 60\n"), std::string::npos);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 60");
  // Scrolled to the end, the screen shows the last tenant above the totals.
  window->show_all();
  drain_events();
  auto adjustment = probe.scrolled().get_vadjustment();
  // The adjustment clamps the value to its upper bound less one page, so asking for the upper
  // bound itself scrolls exactly to the end.
  adjustment->set_value(adjustment->get_upper());
  wait_for_frame(*window);
  // The first column, as far as it shows whole.
  const std::vector<ScreenCell> cells = cells_on_screen(probe.grid());
  std::vector<std::string> shown;
  // A cell counts when the part on screen equals its whole place, which leaves out a row cut by
  // the edge. Comparing x with that of the first cell keeps the name column alone.
  for (const ScreenCell& cell : cells)
    if (cell.visible == cell.place && cell.place.get_x() == cells.front().place.get_x())
      shown.push_back(shown_text(*cell.widget));
  // An ASSERT because the checks after it read the first, last and last but one entries, which
  // must exist.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), "Nom des locataires");  // the header stays
  EXPECT_EQ(shown.end()[-2], "T159");
  EXPECT_EQ(shown.back(), "Total factures");
  EXPECT_EQ(overlapping(cells), "");  // nothing drawn over the totals
  EXPECT_EQ(text_at(probe.grid(), 0, 60), "T159");
  EXPECT_EQ(text_at(probe.grid(), 0, 62), "Total factures");
  EXPECT_EQ(text_at(probe.grid(), 7, 62), "60");
}

namespace {
// A GObject weak notification: GObject calls it when the widget is disposed of, with the address
// of that widget's counter as its data.
void mark_dead(gpointer counter, GObject*) { ++*static_cast<int*>(counter); }
}  // namespace

// A rebuild leaves one set of widgets: no row's widgets are destroyed, and
// the row that changed shows, and its buttons open, the new data.
TEST_F(MainWindowTest, ARebuildDestroysTheWidgetsOfTheRowsThatChangedOnly) {
  seed({{"A", "MONTHLY", "MAY", "1"}, {"B", "QUARTERLY", "MAY", "2"}});
  GlibCapture capture;
  std::vector<int> dead;  // outlives the window, whose widgets mark it
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  const std::vector<Gtk::Widget*> before = probe.grid().get_children();
  // Sized once, before any address is taken. The weak references keep pointers to the elements, so
  // the vector must not grow or be assigned again while the widgets live.
  dead.assign(before.size(), 0);
  for (std::size_t i = 0; i < before.size(); ++i)
    g_object_weak_ref(G_OBJECT(before[i]->gobj()), mark_dead, &dead[i]);
  // Changes the rent alone, which no cell of the grid shows. The widgets therefore have no visible
  // reason to change, yet what the row's buttons open must hold the new value.
  ASSERT_TRUE(exec_sql("default_customer.db",
                       "UPDATE Customer SET AnnualRentPreTax='3' WHERE CompanyName='B';"));
  // Refreshed twice on purpose: the second build finds a register that has not changed since the
  // first and must leave the same widgets too.
  window->refresh_main_view();
  window->refresh_main_view();
  drain_events();

  // Header 0-12, A's row 13-26, B's row 27-32 (name, four cells, review),
  // totals 33-45: the same widgets.
  EXPECT_EQ(probe.grid().get_children(), before);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dead[i], 0) << i;
  capture.take_out();
  // Row 2 is Bravo's successor here, tenant B, quarterly from May's place in the quarter, so month
  // 5 is a cell with a button. The rent it opens must be the 3 written from outside, not the 2
  // that was seeded.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(5, 2))->clicked();
  EXPECT_EQ(label_texts(probe.billing())[2], "Loyer Annuel HT 3€");
  // The grid scrolls itself: no viewport between it and the scrolled window.
  EXPECT_EQ(probe.grid().get_parent(), &probe.scrolled());
}

// Escape closes the two secondary windows, while the main window answers to Ctrl+Q. Each window is
// checked to be visible before the key is pressed, so that a window that had never opened cannot
// pass as closed.
TEST_F(MainWindowTest, CtrlQQuitsAndEscapeClosesThePreviewAndTheDeleteWindow) {
  seed({{"Alpha", "MONTHLY", "JUNE", "900"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();

  static_cast<Gtk::Button*>(probe.grid().get_child_at(3, 1))->clicked();
  drain_events();
  ASSERT_TRUE(probe.billing().get_visible());
  press_key(probe.billing(), GDK_KEY_Escape);
  EXPECT_FALSE(probe.billing().get_visible());

  probe.item("Suppression Locataire").activate();
  drain_events();
  ASSERT_TRUE(probe.remove().get_visible());
  press_key(probe.remove(), GDK_KEY_Escape);
  EXPECT_FALSE(probe.remove().get_visible());

  // The letter alone must do nothing; otherwise a stray key press would end the program.
  press_key(*window, GDK_KEY_q);  // without Ctrl, nothing
  EXPECT_TRUE(window->get_visible());
  press_key(*window, GDK_KEY_q, GDK_CONTROL_MASK);
  EXPECT_FALSE(window->get_visible());
}

// The two kinds of button in a row lead to two windows: the name to the edit form, a billed month
// to the preview. The tenant's number printed counts from 0 in the order of the grid, so Bravo, in
// row 2, is number 1.
TEST_F(MainWindowTest, NameButtonOpensTheEditFormAndCellsOpenThePreview) {
  seed({{"Alpha", "MONTHLY", "JUNE", "900"}, {"Bravo", "QUARTERLY", "MAY", "12000"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  capture.take_out();
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2))->clicked();
  EXPECT_EQ(capture.take_out(),
            "Nom société : Bravo\nadresse bien louée : (null)\nnumero locataire : 1\n");
  EXPECT_TRUE(probe.edit().get_visible());
  EXPECT_EQ(probe.edit().entry_company_name.get_text(), "Bravo");
  EXPECT_EQ(probe.edit().combo_rent_periodicity.get_active_text(), "Trimestrielle");

  static_cast<Gtk::Button*>(probe.grid().get_child_at(5, 2))->clicked();
  EXPECT_EQ(capture.take_out(), "Numéro du mois 5\n");
  EXPECT_TRUE(probe.billing().get_visible());
  std::vector<std::string> lines = label_texts(probe.billing());
  // The first three labels are the tenant, the month and the rent; whatever the preview shows
  // below them is outside this check.
  lines.resize(3);
  EXPECT_EQ(lines, (std::vector<std::string>{"Société Bravo", "Facture de Mai",
                                             "Loyer Annuel HT 12000€"}));

  // Another tenant's cell while the preview is still open: the same window takes the new tenant
  // and month, and nothing is printed this time.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(7, 1))->clicked();
  EXPECT_EQ(capture.take_out(), "");
  EXPECT_EQ(label_texts(probe.billing())[1], "Facture de Juillet");
}

// Follows one register through an add, an edit and a deletion made from the windows, with the grid
// checked after each. The position of Bravo shows the rebuild: row 1, then row 2 behind Alpha,
// then row 1 again.
TEST_F(MainWindowTest, AddEditAndDeleteRebuildTheGrid) {
  seed({{"Bravo", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();

  probe.item("Ajouter Locataire").activate();
  EXPECT_TRUE(probe.add().get_visible());
  probe.add().entry_company_name.set_text("Alpha");
  probe.add().combo_rent_periodicity.set_active(1);
  capture.take_out();
  probe.add().button_save.clicked();
  const std::string added = capture.take_out();
  // rfind with position 0 can match at the very start alone, so this tests that the output begins
  // with these lines and leaves what follows them free.
  EXPECT_EQ(added.rfind("Bouton Ajouter Locataire\nBase de donnee : default_customer.db\n"
                        "Buttton addC\n",
                        0),
            0u);
  // Alpha sorts before Bravo, so the tenant just added takes row 1 and pushes the seeded one to
  // row 2.
  EXPECT_EQ(text_at(probe.grid(), 0, 1), "Alpha");
  EXPECT_EQ(text_at(probe.grid(), 4, 1), "X");
  EXPECT_TRUE(probe.grid().get_child_at(4, 1)->get_visible());
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 2");

  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2))->clicked();
  // Bravo was monthly and billed in all twelve months. After the change May and November stay,
  // five months being the review month's place and eleven six months later, while June must be
  // emptied.
  probe.edit().combo_rent_periodicity.set_active(2);
  probe.edit().button_save.clicked();
  drain_events();  // the grid follows once the save is over
  EXPECT_EQ(text_at(probe.grid(), 5, 2), "X");
  EXPECT_EQ(text_at(probe.grid(), 6, 2), "");
  EXPECT_EQ(text_at(probe.grid(), 11, 2), "X");

  probe.item("Suppression Locataire").activate();
  EXPECT_TRUE(probe.remove().get_visible());
  // Lets the window be laid out and its list drawn, as the click that follows is aimed at a row's
  // place on the screen.
  run_main_loop_for(50);
  click_row(*find_first<Gtk::TreeView>(probe.remove()), 0);
  probe.remove().button_delete.clicked();
  ASSERT_TRUE(answer_question_shown(CustomerDeleteCustomer::kQuestion, "Supprimer"));
  drain_events();  // the grid follows once the deletion is over
  EXPECT_EQ(text_at(probe.grid(), 0, 1), "Bravo");
  // Back to one tenant, the totals return to row 3.
  EXPECT_EQ(text_at(probe.grid(), 0, 3), "Total factures");
  EXPECT_EQ(query("default_customer.db", "SELECT CompanyName FROM Customer"), (Rows{{"Bravo"}}));
}

// Two halves: style sheets that must be refused, with an error for each cell and the window still
// usable, then a good one, with a count of how many times the file is really opened.
TEST_F(MainWindowTest, StyleSheetIsReadOnceAndOneThatCannotBeUsedIsReported) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}, {"Bravo", "BIANNUAL", "MAY", "1"}});
  // Each is refused at once: a FIFO or a device would hang the program.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string message;
  } refused[] = {
      {"missing", [] {}, "tenant.css : No such file or directory"},
      {"a FIFO", [] { mkfifo("tenant.css", 0600); }, "tenant.css : n'est pas un fichier ordinaire"},
      {"/dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "tenant.css"); },
       "tenant.css : n'est pas un fichier ordinaire"},
      {"larger than 1 MiB",
       [] { write_file("tenant.css", std::string(1024 * 1024 + 1, ' ')); },
       "tenant.css : fichier trop volumineux (plus de 1024 Kio)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind. For the symbolic link this removes the link and not
    // the device it points to.
    std::filesystem::remove("tenant.css");
    c.prepare();
    GlibCapture capture;
    auto window = start();
    // One error for each billed cell: twelve for Alpha, billed monthly, and two for Bravo,
    // half-yearly, 14 in all. The tenants are counted in the status bar all the same: a missing
    // style sheet does not keep the register from being shown.
    std::string expected;
    for (int cell = 0; cell < 12; ++cell)
      expected += "BillingManagement:282: Erreur : " + c.message + "\n";  // Alpha, monthly
    for (int cell = 0; cell < 2; ++cell)
      expected += "BillingManagement:337: Erreur : " + c.message + "\n";  // Bravo, half-yearly
    EXPECT_EQ(capture.err, expected);
    EXPECT_EQ(BillingManagementProbe(*window).status().get_text(), "Nombre de Locataire 2");
  }
  std::filesystem::remove("tenant.css");
  write_file("tenant.css", "button { min-height: 41px; }\n");
  // Every opening of the sheet, as the kernel sees it.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // Closings are watched too: the kernel merges only repeats in a row.
  ASSERT_GE(inotify_add_watch(watch, "tenant.css", IN_OPEN | IN_CLOSE_NOWRITE), 0);
  // Counts the openings since it was last called, as reading takes the events out of the queue.
  // This is why each comparison below expects 1 and not a running total.
  auto openings = [watch] {
    int count = 0;
    // The bytes are read in place as inotify_event structures, so the buffer must have their
    // alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++count;
        // An event is followed by a name field of event->len bytes; stepping by the structure's
        // size alone would land inside that field whenever there is one.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return count;
  };
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_EQ(openings(), 1);  // 14 cells, one reading
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    probe.show_refreshed_grid();
    EXPECT_EQ(openings(), 1);  // read again at each rebuild, once
  }
  close(watch);
  EXPECT_EQ(capture.err, "");
  window->show_all();
  int minimum = 0, natural = 0;
  // Column 5 of row 2 is Bravo's May, a cell with a button, which must follow the sheet's minimum
  // height.
  probe.grid().get_child_at(5, 2)->get_preferred_height(minimum, natural);
  EXPECT_GE(minimum, 41);
  // The month's heading is a button as well and must stay below 41, which shows that the sheet is
  // not applied to the whole screen.
  probe.grid().get_child_at(5, 0)->get_preferred_height(minimum, natural);
  EXPECT_LT(minimum, 41);
}

namespace {

// The problem dialog on screen, of whichever window showed it.
ProblemDialog* shown_problem() {
  // Goes through all top-level windows because the dialog may belong to the main window or to one
  // of its forms. With several dialogs up, it gives the first one met.
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<ProblemDialog*>(window); dialog && dialog->get_visible())
      return dialog;
  return nullptr;
}

// Measured on the monotonic clock, in microseconds, so a change of the system's time during the
// wait does not alter the result.
double seconds_since(gint64 start) { return (g_get_monotonic_time() - start) / 1e6; }

}  // namespace

// Another program holds the register's lock: each action waits about 5 s
// in all, says so once, and can be tried again.
TEST_F(MainWindowTest, ARegisterLockedElsewhereIsToldOnceAndCanBeTriedAgain) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}, {"Bravo", "MONTHLY", "MAY", "1"}});
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open("default_customer.db", &raw), SQLITE_OK);
  Connection other(raw);
  auto lock = [&](const char* sql) {
    ASSERT_EQ(sqlite3_exec(other.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
  };
  // An exclusive lock keeps readers out too in SQLite's rollback journal mode, so even the first
  // reading of the list fails. An immediate one would let the window open normally.
  lock("BEGIN EXCLUSIVE");

  GlibCapture capture;
  gint64 start_time = g_get_monotonic_time();
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_LT(seconds_since(start_time), 10.0);  // one wait of 5 s, not one per statement
  EXPECT_EQ(probe.status().get_text(),
            "Le registre n'a pas pu être lu : le registre est verrouillé par un autre programme "
            "(database is locked)");
  // No widget at all in the first row: an empty row could be taken for an empty register.
  EXPECT_EQ(probe.grid().get_child_at(0, 1), nullptr);  // neither empty nor stale
  ASSERT_EQ(shown_problem(), &probe.problem());
  const std::vector<std::string> texts = label_texts(probe.problem());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "le registre est verrouillé par un autre "
                                                  "programme (database is locked)"),
            texts.end());

  lock("COMMIT");
  // The lock is released first, then the dialog's own retry button is used: the same window must
  // recover without being started again.
  probe.problem().response(ProblemDialog::kRetry);
  EXPECT_EQ(shown_problem(), nullptr);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 2");
  EXPECT_EQ(text_at(probe.grid(), 0, 2), "Bravo");

  // A deletion under the lock: the delete, the list and the grid after it
  // wait about 5 s in all, and one dialog says why.
  window->show_all();
  probe.item("Suppression Locataire").activate();
  run_main_loop_for(50);
  // Row 1 counts from 0 and is Bravo, the tenant expected to be gone at the end.
  click_row(*find_first<Gtk::TreeView>(probe.remove()), 1);
  probe.remove().button_delete.clicked();
  lock("BEGIN EXCLUSIVE");  // taken after the question named the tenant
  capture.take_out();
  start_time = g_get_monotonic_time();
  ASSERT_TRUE(answer_question_shown(CustomerDeleteCustomer::kQuestion, "Supprimer"));
  EXPECT_LT(seconds_since(start_time), 10.0);  // one wait of 5 s, not one per statement
  EXPECT_NE(capture.out.find("Erreur requete : database is locked\n"), std::string::npos);
  ProblemDialog* told = shown_problem();
  ASSERT_NE(told, nullptr);
  // The dialog must sit over the window where the action was taken, here the delete window, and
  // not over the main one.
  EXPECT_EQ(told->get_transient_for(), &probe.remove());
  lock("COMMIT");
  // Both tenants are still there: the refused deletion left nothing behind. This can be read now
  // because the other connection has just let go.
  EXPECT_EQ(query("default_customer.db", "SELECT count(*) FROM Customer"), (Rows{{"2"}}));

  told->response(ProblemDialog::kRetry);  // the tenant confirmed, without asking again
  drain_events();                          // the grid follows once it is done
  EXPECT_EQ(shown_problem(), nullptr);
  EXPECT_EQ(query("default_customer.db", "SELECT CompanyName FROM Customer"), (Rows{{"Alpha"}}));
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 1");
}

TEST_F(MainWindowTest, AShortRegisterOpensWholeAndALongOneScrolls) {
  GlibCapture capture;
  // Starts the program on the register as seeded, shown and laid out.
  auto open_shown = [this] {
    auto window = start();
    window->show_all();
    drain_events();
    return window;
  };
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  {
    auto window = open_shown();
    BillingManagementProbe probe(*window);
    auto adjustment = probe.scrolled().get_vadjustment();
    // An upper bound no larger than the page means there is nothing to scroll: the whole grid is
    // on screen.
    EXPECT_LE(adjustment->get_upper(), adjustment->get_page_size());
    // The window grows with the rows added while the screen holds them.
    const int height = window->get_allocated_height();
    for (const char* name : {"Bravo", "Charlie", "Delta"}) {
      ASSERT_TRUE(exec_sql("default_customer.db",
                           std::string("INSERT INTO Customer (CompanyName) VALUES ('") + name +
                               "');"));
      probe.show_refreshed_grid();
      // Until the display server has resized it, on a slow build too.
      for (int wait = 0; wait < 60; ++wait) {
        run_main_loop_for(50);
        if (adjustment->get_upper() <= adjustment->get_page_size()) break;
      }
    }
    EXPECT_GT(window->get_allocated_height(), height);
    EXPECT_LE(adjustment->get_upper(), adjustment->get_page_size());
  }
  // The first window is destroyed at the end of the block above, so the register is filled with no
  // window open on it, and the next one starts with the long list.
  seed_monthly(150, 1000);
  auto window = open_shown();
  auto adjustment = BillingManagementProbe(*window).scrolled().get_vadjustment();
  EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
  // Past a certain number of rows the window must stop growing and scroll instead, or it would run
  // off the screen.
  EXPECT_LE(window->get_allocated_height(), 1024);
  adjustment->set_value(adjustment->get_upper());
  EXPECT_GT(adjustment->get_value(), 0);
}

namespace {

// The register of the window, as the SQLite register it is here.
SqliteRegister& sqlite_of(BillingManagementProbe& probe) {
  // A cast to a reference, which throws if the window holds another kind of register, so a test
  // cannot go on with a null pointer. It is needed for look_for_changes(), which lets a test ask
  // for the check at once.
  return dynamic_cast<SqliteRegister&>(probe.tenant_register());
}

// Joins the labels with line ends, so that a test can search a dialog for a phrase without knowing
// which label holds it.
std::string dialog_text(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

// Chooses `path` in the next file chooser and opens it.
void choose_file_when_asked(const std::string& path) {
  // Shared with the handler, which runs long after this function has returned: a local variable
  // would be gone by then. For the same reason the path is captured by copy.
  auto asked = std::make_shared<bool>(false);
  // Only arms the answer, so it must be called before the menu item is activated. The handler is
  // offered windows until it returns true: false means "not this one" or "not ready yet".
  answer_when_shown([path, asked](Gtk::Window& window) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&window);
    if (!chooser) return false;
    if (!*asked) {
      EXPECT_EQ(chooser->get_title(), "Ouvrir un registre");
      chooser->set_filename(path);
      *asked = true;
      return false;  // the chooser selects once it has read the folder
    }
    // Accepting before the chooser has taken up the selection would hand back no file or another
    // one, so the handler waits until the name it gives is the name asked for.
    if (chooser->get_filename() != path) return false;
    chooser->response(Gtk::RESPONSE_ACCEPT);
    return true;
  });
}

// Gives `response` to the next question titled `title`.
void answer_question(const std::string& title, int response) {
  answer_when_shown([title, response](Gtk::Window& window) {
    auto* dialog = dynamic_cast<Gtk::MessageDialog*>(&window);
    // A problem dialog is a message dialog too. It is passed over, so that an unexpected error
    // stays on screen for the test to find instead of being answered here.
    if (!dialog || dynamic_cast<ProblemDialog*>(dialog)) return false;
    const std::vector<std::string> texts = label_texts(*dialog);
    // Matches one label in full rather than the window's title, so that two questions that follow
    // each other cannot take one another's answer.
    if (std::find(texts.begin(), texts.end(), title) == texts.end()) return false;
    dialog->response(response);
    return true;
  });
}

}  // namespace

// Another program adds, edits and deletes: the grid, the delete list and
// the open form follow without a click.
TEST_F(MainWindowTest, ChangesMadeElsewhereReachEveryWindowWithoutAClick) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}, {"Bravo", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  probe.item("Suppression Locataire").activate();
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2))->clicked();
  ASSERT_EQ(probe.edit().entry_company_name.get_text(), "Bravo");
  drain_events();
  auto bar_text = [&] { return label_texts(probe.edit())[0]; };
  // The bar exists from the start and is hidden; its visibility, not its presence, tells the user
  // that something changed.
  auto* bar = find_first<Gtk::InfoBar>(probe.edit());
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->get_visible());

  // Written over a connection of its own, as another program would: the window's register is told
  // nothing and has to find out.
  ASSERT_TRUE(exec_sql("default_customer.db",
                       "UPDATE Customer SET PhoneNumber='06 00' WHERE CompanyName='Bravo';"
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
                       "('Charlie', 'MONTHLY', 'MAY');"));
  // Asks for the check at once instead of waiting for the register's own moment; its result says
  // that it did find a change.
  EXPECT_TRUE(sqlite_of(probe).look_for_changes());
  drain_events();
  EXPECT_EQ(text_at(probe.grid(), 0, 3), "Charlie");
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 3");
  EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(probe.remove())),
            (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  EXPECT_TRUE(bar->get_mapped());
  EXPECT_EQ(bar_text(), "Ce locataire a été modifié ailleurs.");
  // Other buttons may exist in the bar without being shown, so only those mapped on the screen are
  // counted: exactly one, the reload.
  std::vector<Gtk::Button*> reload;
  for (Gtk::Button* button : find_all<Gtk::Button>(*bar))
    if (button->get_mapped()) reload.push_back(button);
  ASSERT_EQ(reload.size(), 1u);
  EXPECT_EQ(reload[0]->get_label(), "_Recharger");
  reload[0]->clicked();
  drain_events();
  EXPECT_EQ(probe.edit().entry_phone_number.get_text(), "06 00");
  EXPECT_FALSE(bar->get_visible());

  // Saved from this form now: its own save is no news to it.
  probe.edit().entry_phone_number.set_text("07");
  // The save changes the register like any other write. If the form did not recognise it as its
  // own, it would warn the user about the change just made here.
  probe.edit().button_save.clicked();
  drain_events();
  EXPECT_FALSE(bar->get_visible());

  ASSERT_TRUE(exec_sql("default_customer.db", "DELETE FROM Customer WHERE CompanyName='Bravo'"));
  EXPECT_TRUE(sqlite_of(probe).look_for_changes());
  drain_events();
  EXPECT_EQ(bar_text(), "Ce locataire a été supprimé ailleurs.");
  // A deleted tenant has nothing left to reload, so the button goes while the message stays. The
  // pointer is still good because the button is hidden, not destroyed.
  EXPECT_FALSE(reload[0]->get_mapped());
  EXPECT_EQ(text_at(probe.grid(), 0, 2), "Charlie");
}

// Moves the register's file away under a running window. The tenants read before are kept, but the
// status bar must say they are out of date, and the two errors must come up one after the other
// rather than on top of each other.
TEST_F(MainWindowTest, AReadThatFailsLaterKeepsTheGridMarkedAsNotCurrent) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  std::filesystem::rename("default_customer.db", "ailleurs.db");

  // The add fails and says so; the grid's failed read waits behind it.
  probe.item("Ajouter Locataire").activate();
  probe.add().entry_company_name.set_text("Bravo");
  probe.add().button_save.clicked();
  probe.show_refreshed_grid();
  EXPECT_EQ(text_at(probe.grid(), 0, 1), "Alpha");
  EXPECT_EQ(probe.status().get_text().rfind("La grille n'est pas à jour : le registre n'a pas "
                                            "pu être lu (le fichier du registre est introuvable",
                                            0),
            0u)
      << probe.status().get_text();
  ProblemDialog* first = shown_problem();
  ASSERT_NE(first, nullptr);
  // The first dialog is that of the add form; closing it is what lets the main window's own dialog
  // come up.
  EXPECT_NE(first, &probe.problem());
  first->response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(shown_problem(), &probe.problem());
  EXPECT_NE(dialog_text(probe.problem()).find("Le registre des locataires n'a pas pu être lu."),
            std::string::npos);
  probe.problem().response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(shown_problem(), nullptr);
  // The failed write and the failed read must not have made an empty register in place of the one
  // moved away.
  EXPECT_FALSE(std::filesystem::exists("default_customer.db"));

  std::filesystem::rename("ailleurs.db", "default_customer.db");
  probe.show_refreshed_grid();
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 1");
}

// On a desk whose tenant.conf names a server, "Oui" makes the register
// chosen the one the next start opens: the server's line, which would win,
// stays as a comment.
TEST_F(MainWindowTest, OuiOnAServerDeskMakesTheNextStartOpenTheRegisterChosen) {
  // Names a PostgreSQL service that does not exist, so the start fails to reach a server without
  // needing one.
  write_file("tenant.conf", "SERVER_TENANT service=velmora-absent\n");
  const std::string kept = dir.file("exercice-2027.db");
  {
    TenantStore made;
    made.set_path_database_customer(kept.c_str());
    GlibCapture quiet;
    ASSERT_EQ(made.create_database(), 0);
  }
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  // The start may have put up an error about the server; it is closed first, so that it does not
  // stand in the way of the dialogs to come.
  if (ProblemDialog* problem = shown_problem()) problem->response(Gtk::RESPONSE_CLOSE);
  ASSERT_EQ(probe.register_label().get_text().rfind("Registre : serveur PostgreSQL ", 0), 0u);
  choose_file_when_asked(kept);
  answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_YES);
  probe.item("Charger Données Locataires").activate();
  EXPECT_EQ(probe.register_label().get_text(), "Registre : " + kept);
  EXPECT_EQ(read_file("tenant.conf"), "# SERVER_TENANT service=velmora-absent\nFILE_TENANT " + kept + "\n");
  // The copy holds the file as it was before the change, so the user can go back to the server.
  EXPECT_EQ(read_file("tenant.conf.avant"), "SERVER_TENANT service=velmora-absent\n");
  window.reset();
  window = start();
  BillingManagementProbe again(*window);
  EXPECT_EQ(again.register_label().get_text(), "Registre : " + kept);
}

TEST_F(MainWindowTest, AnotherRegisterIsOpenedFromTheMenuAndKeptOnlyOnOui) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  // The second line means nothing to the program. It is there to show that rewriting the file
  // keeps lines that it does not know.
  write_file("tenant.conf", "FILE_TENANT default_customer.db\nAUTRE ligne gardée\n");
  const std::string other = dir.file("autre registre.db");
  const std::string kept = dir.file("exercice-2027.db");
  for (const std::string& path : {other, kept}) {
    TenantStore made;
    made.set_path_database_customer(path.c_str());
    GlibCapture quiet;
    ASSERT_EQ(made.create_database(), 0);
    ASSERT_TRUE(exec_sql(path, "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                               "VALUES ('Zeta', 'MONTHLY', 'MAY')"));
  }
  write_file("notes.txt", "pas un registre");
  // Opening a FIFO for reading blocks until something writes to it, so the program has to refuse
  // it without trying to read it.
  mkfifo("tuyau", 0600);
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  const std::string conf_before = read_file("tenant.conf");

  // A text file and a FIFO: after each refusal the register opened before must still be the one
  // shown, in the grid as well as in the label.
  for (const char* refused : {"notes.txt", "tuyau"}) {
    SCOPED_TRACE(refused);
    choose_file_when_asked(dir.file(refused));
    probe.item("Charger Données Locataires").activate();
    ASSERT_EQ(shown_problem(), &probe.problem());
    EXPECT_NE(dialog_text(probe.problem()).find("Ce registre n'a pas été ouvert."),
              std::string::npos);
    probe.problem().response(Gtk::RESPONSE_CLOSE);
    EXPECT_EQ(text_at(probe.grid(), 0, 1), "Alpha");
    EXPECT_EQ(probe.register_label().get_text(), "Registre : default_customer.db");
  }
  // The refused file has not been altered by the attempt to open it.
  EXPECT_EQ(read_file("notes.txt"), "pas un registre");

  // Opened for now only: its name holds a space, "Non" besides.
  choose_file_when_asked(other);
  answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_NO);
  probe.item("Charger Données Locataires").activate();
  EXPECT_EQ(text_at(probe.grid(), 0, 1), "Zeta");
  EXPECT_EQ(probe.register_label().get_text(), "Registre : " + other);
  EXPECT_EQ(read_file("tenant.conf"), conf_before);
  probe.item("Ajouter Locataire").activate();
  probe.add().entry_company_name.set_text("Yota");
  probe.add().button_save.clicked();
  // The add form must write to the register now shown: the other one goes from 1 tenant to 2, the
  // first one stays at 1.
  EXPECT_EQ(query(other, "SELECT count(*) FROM Customer"), (Rows{{"2"}}));
  EXPECT_EQ(query("default_customer.db", "SELECT count(*) FROM Customer"), (Rows{{"1"}}));

  choose_file_when_asked(kept);
  answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_YES);
  probe.item("Charger Données Locataires").activate();
  // The old FILE_TENANT line is replaced rather than kept beside the new one, which comes last,
  // and the unknown line survives.
  EXPECT_EQ(read_file("tenant.conf"), "AUTRE ligne gardée\nFILE_TENANT " + kept + "\n");
  // Readable and writable by its owner and by nobody else, although the file has been written
  // anew.
  EXPECT_EQ(std::filesystem::status("tenant.conf").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(read_file("tenant.conf.avant"), conf_before);  // kept as it was
  // Rewriting goes through a temporary file whose name starts with "tenant.conf."; apart from the
  // copy kept on purpose, none of that kind may remain.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "tenant.conf.avant") {
      EXPECT_EQ(entry.path().filename().string().find("tenant.conf."), std::string::npos)
          << "a temporary file stayed: " << entry.path();
    }
  window.reset();
  window = start();
  BillingManagementProbe again(*window);
  EXPECT_EQ(again.register_label().get_text(), "Registre : " + kept);
}

// A register that is named but absent may just be on a drive that is not there, so an empty one
// must not appear by itself. The three windows started here take two answers: 2 makes the
// register, once with success and once without, and 3 quits.
TEST_F(MainWindowTest, AMissingRegisterIsMadeOnlyWhenTheUserSaysSo) {
  write_file("tenant.conf", "FILE_TENANT absent.db\n");
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  ASSERT_NE(probe.missing_register(), nullptr);
  EXPECT_TRUE(probe.missing_register()->get_visible());
  EXPECT_EQ(probe.missing_register()->get_transient_for(), window.get());
  // Checked while the question is still open: starting has not made the file.
  EXPECT_FALSE(std::filesystem::exists("absent.db"));
  probe.missing_register()->response(2);  // "Créer un registre vide"
  EXPECT_TRUE(std::filesystem::exists("absent.db"));
  EXPECT_EQ(std::filesystem::status("absent.db").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 0");
  EXPECT_NE(capture.out.find("Tentative de creation de la base de donnee absent.db\n"
                             "La base de donne a ete cree\n"),
            std::string::npos);
  window.reset();

  // Where it cannot be made, the dialog says why, naming the folder.
  write_file("tenant.conf", "FILE_TENANT dossier-absent/x.db\n");
  window = start();
  BillingManagementProbe second(*window);
  second.missing_register()->response(2);
  ASSERT_EQ(shown_problem(), &second.problem());
  EXPECT_NE(dialog_text(second.problem()).find("le dossier « dossier-absent » n'existe pas"),
            std::string::npos)
      << dialog_text(second.problem());
  // The folder itself is missing, so the text must not suggest that the file was moved.
  EXPECT_EQ(dialog_text(second.problem()).find("déplacé"), std::string::npos);
  second.problem().response(Gtk::RESPONSE_CLOSE);

  // "Quitter" leaves at once.
  window.reset();
  // tenant.conf still names the absent folder, so the same question comes up again.
  window = start();
  BillingManagementProbe third(*window);
  window->show_all();
  third.missing_register()->response(3);
  EXPECT_FALSE(window->get_visible());
}

namespace {

// The ways of leaving a form: the first four close a window or the program, the others put
// something else in the form's place.
enum class Way { title_bar, escape, quitter, ctrl_q, add_again, other_name, reload, other_register };
enum class Form { add, edit, company, index };

// Names a way for SCOPED_TRACE, so that a failure says which of the many cases it belongs to.
const char* way_name(Way way) {
  switch (way) {
    case Way::title_bar: return "title bar";
    case Way::escape: return "Escape";
    case Way::quitter: return "Quitter";
    case Way::ctrl_q: return "Ctrl+Q";
    case Way::add_again: return "Ajouter Locataire again";
    case Way::other_name: return "another tenant's name";
    case Way::reload: return "Recharger";
    case Way::other_register: return "Charger Données Locataires";
  }
  return "";
}

}  // namespace

// Every way of leaving a form that holds changes asks, and each answer does
// what it says: "Enregistrer" stores and goes on, "Ne pas enregistrer" goes
// on without storing, "Annuler" neither stores nor goes on; Enter, the
// keyboard's default, stores. A save that fails keeps the form and does not
// go on. Nothing typed for one register is ever stored in another.
TEST_F(MainWindowTest, EveryWayOfLeavingAFormWithChangesAsksAndDoesWhatTheAnswerSays) {
  const std::string other = dir.file("autre.db");
  {
    TenantStore made;
    made.set_path_database_customer(other.c_str());
    GlibCapture quiet;
    ASSERT_EQ(made.create_database(), 0);
  }
  // One line of the table. An empty answer stands for the Enter key; `stored` is whether the typed
  // value ends up in the register, `went_on` whether the way of leaving was followed through. The
  // two are independent: not saving goes on without storing.
  struct Case {
    Form form;
    Way way;
    const char* answer;
    bool stored, went_on;
  };
  // Adds up to 71 cases: 18 for the add form and 18 for the edit form (six ways, three answers),
  // 24 for the company and index forms, 8 for Enter and 3 for reloading. The answers are compared
  // as std::string because comparing the bare pointers would not compare the text.
  std::vector<Case> cases;
  for (Way way : {Way::title_bar, Way::escape, Way::quitter, Way::ctrl_q, Way::add_again,
                  Way::other_register})
    for (const char* answer : {"Enregistrer", "Ne pas enregistrer", "Annuler"})
      cases.push_back({Form::add, way, answer, answer == std::string("Enregistrer"),
                       answer != std::string("Annuler")});
  for (Way way : {Way::title_bar, Way::escape, Way::quitter, Way::ctrl_q, Way::other_name,
                  Way::other_register})
    for (const char* answer : {"Enregistrer", "Ne pas enregistrer", "Annuler"})
      cases.push_back({Form::edit, way, answer, answer == std::string("Enregistrer"),
                       answer != std::string("Annuler")});
  for (Form form : {Form::company, Form::index})
    for (Way way : {Way::title_bar, Way::escape, Way::quitter, Way::other_register})
      for (const char* answer : {"Enregistrer", "Ne pas enregistrer", "Annuler"})
        cases.push_back({form, way, answer, answer == std::string("Enregistrer"), answer != std::string("Annuler")});
  // Enter in the question is "Enregistrer", never "Ne pas enregistrer".
  for (Form form : {Form::add, Form::edit, Form::company, Form::index})
    for (Way way : {Way::title_bar, Way::other_register})
      cases.push_back({form, way, "", true, true});
  // Reloading a tenant changed elsewhere: its save is refused, so the form
  // stays as typed.
  cases.push_back({Form::edit, Way::reload, "Enregistrer", false, false});
  cases.push_back({Form::edit, Way::reload, "Ne pas enregistrer", false, true});
  cases.push_back({Form::edit, Way::reload, "Annuler", false, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form == Form::add    ? "add, "
                             : c.form == Form::edit ? "edit, "
                             : c.form == Form::index ? "index values, "
                                                     : "company, ") +
                 way_name(c.way) + ", " + (*c.answer ? c.answer : "Enter"));
    // Every case starts from the same files: the stored values of one would otherwise be found by
    // the checks of the next.
    std::filesystem::remove("default_customer.db");
    std::filesystem::remove("tenant.conf");
    std::filesystem::remove(other);
    {
      TenantStore made;
      made.set_path_database_customer(other.c_str());
      GlibCapture quiet;
      ASSERT_EQ(made.create_database(), 0);
    }
    seed({{"Alpha", "MONTHLY", "MAY", "1"}, {"Bravo", "MONTHLY", "MAY", "1"}});
    GlibCapture capture;
    auto window = start();
    BillingManagementProbe probe(*window);
    window->show_all();
    drain_events();
    // Set for the two tenant forms, which share a class, and left null for the company and index
    // windows; the code below chooses by it which window to ask.
    CustomerGuiCustomer* form = nullptr;
    std::string question;
    if (c.form == Form::add) {
      probe.item("Ajouter Locataire").activate();
      probe.add().entry_company_name.set_text("Nouveau");
      form = &probe.add();
      question = "Enregistrer le nouveau locataire ?";
    } else if (c.form == Form::edit) {
      static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
      probe.edit().entry_phone_number.set_text("06");
      form = &probe.edit();
      question = "Enregistrer les modifications de « Alpha » ?";
    } else if (c.form == Form::index) {
      probe.item("Indices de référence…").activate();
      // The value is typed twice, as the window has an entry to repeat it. The decimal comma
      // counts: 136,81 is looked for below as 13681 hundredths.
      probe.index_values().entry_quarter.set_text("2026-T4");
      probe.index_values().entry_value.set_text("136,81");
      probe.index_values().entry_value_again.set_text("136,81");
      question = "Enregistrer l'indice saisi ?";
    } else {
      probe.item("Modification donnée").activate();
      probe.company().entries[0].set_text("Typée");
      question = "Enregistrer les modifications de la société ?";
    }
    drain_events();
    Gtk::Window& shown_form = form                    ? static_cast<Gtk::Window&>(*form)
                              : c.form == Form::index ? static_cast<Gtk::Window&>(probe.index_values())
                                                      : probe.company();
    // Asks anew at each call, as the question comes up some time after the action and is gone once
    // answered.
    const auto question_shown = [&]() -> Gtk::MessageDialog* {
      return form                    ? form->unsaved_question_shown()
             : c.form == Form::index ? probe.index_values().unsaved_question_shown()
                                     : probe.company().unsaved_question_shown();
    };
    ASSERT_TRUE(form ? form->has_unsaved_changes() : c.form == Form::index || probe.company().has_changes());
    switch (c.way) {
      case Way::title_bar: close_like_window_manager(shown_form); break;
      case Way::escape: press_key(shown_form, GDK_KEY_Escape); break;
      case Way::quitter: probe.item("Quitter").activate(); break;
      case Way::ctrl_q: press_key(*window, GDK_KEY_q, GDK_CONTROL_MASK); break;
      case Way::add_again: probe.item("Ajouter Locataire").activate(); break;
      case Way::other_name:
        static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2))->clicked();
        break;
      case Way::reload: {
        // A real change from outside, to a field the test has not typed in. It brings up the
        // reload button, and it is also what makes a save from this form be refused.
        ASSERT_TRUE(exec_sql("default_customer.db",
                             "UPDATE Customer SET ResponsibleName='Anne' WHERE CompanyName='Alpha'"));
        EXPECT_TRUE(sqlite_of(probe).look_for_changes());
        drain_events();
        Gtk::Button* reload = button_labelled(probe.edit(), "Recharger");
        ASSERT_TRUE(reload && reload->get_mapped());
        reload->clicked();
        break;
      }
      case Way::other_register:
        // Both answers are armed first. They are used only when the form's own question lets the
        // loading go on; after "Annuler" no chooser appears.
        choose_file_when_asked(other);
        answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_NO);
        probe.item("Charger Données Locataires").activate();
        break;
    }
    // Asked, without a main loop of its own: the answer comes later.
    ASSERT_TRUE(wait_until([&] { return question_shown() != nullptr; }));
    EXPECT_EQ(question_shown()->get_transient_for(), &shown_form);
    ASSERT_TRUE(*c.answer ? answer_question_shown(question, c.answer)
                          : answer_question_shown(question, "", GDK_KEY_Return));
    // What was put off until the answer, storing and then leaving, runs from the main loop.
    run_main_loop_for(30);

    // Looks in sqlite_master first: a register where no company was ever saved has no such table,
    // and a query on it would fail instead of giving 0.
    const auto typed_company = [](const std::string& file) {
      if (query(file, "SELECT count(*) FROM sqlite_master WHERE name='Company'") == Rows{{"0"}})
        return std::string("0");
      return query(file, "SELECT count(*) FROM Company WHERE Value='Typée'")[0][0];
    };
    // The same for the index values, whose table may also be absent.
    const auto typed_index = [](const std::string& file) {
      if (query(file, "SELECT count(*) FROM sqlite_master WHERE name='IndexValue'") == Rows{{"0"}})
        return std::string("0");
      return query(file, "SELECT count(*) FROM IndexValue WHERE Quarter='2026-T4' AND Hundredths=13681")[0][0];
    };
    if (c.form == Form::add) {
      EXPECT_EQ(query("default_customer.db",
                      "SELECT count(*) FROM Customer WHERE CompanyName='Nouveau'")[0][0],
                c.stored ? "1" : "0");
    } else if (c.form == Form::edit) {
      EXPECT_EQ(query("default_customer.db",
                      "SELECT coalesce(PhoneNumber, '') FROM Customer WHERE CompanyName='Alpha'")[0][0],
                c.stored ? "06" : "");
    } else if (c.form == Form::index) {
      EXPECT_EQ(typed_index("default_customer.db"), c.stored ? "1" : "0");
    } else {
      EXPECT_EQ(typed_company("default_customer.db"), c.stored ? "1" : "0");
    }
    switch (c.way) {
      case Way::title_bar:
      case Way::escape:
        // The window stays exactly when the user did not go on, that is after "Annuler".
        EXPECT_EQ(shown_form.get_visible(), !c.went_on);
        break;
      case Way::quitter:
      case Way::ctrl_q:
        EXPECT_EQ(window->get_visible(), !c.went_on);
        break;
      case Way::add_again:
        EXPECT_TRUE(probe.add().get_visible());
        // Once it has gone on, the form is open again and empty for the next tenant; after
        // "Annuler" it still holds the name typed.
        EXPECT_EQ(probe.add().entry_company_name.get_text(), c.went_on ? "" : "Nouveau");
        break;
      case Way::other_name:
        // Going on puts Bravo in the form, with no telephone number. The number typed for Alpha
        // must not be carried over to him.
        EXPECT_EQ(probe.edit().entry_company_name.get_text(), c.went_on ? "Bravo" : "Alpha");
        EXPECT_EQ(probe.edit().entry_phone_number.get_text(), c.went_on ? "" : "06");
        break;
      case Way::reload:
        // Reloaded, the form shows the name written from outside and drops the number typed;
        // otherwise it keeps the number and does not show the other program's change.
        EXPECT_EQ(probe.edit().entry_responsible_name.get_text(), c.went_on ? "Anne" : "");
        EXPECT_EQ(probe.edit().entry_phone_number.get_text(), c.went_on ? "" : "06");
        if (c.answer == std::string("Enregistrer")) {
          ASSERT_NE(shown_problem(), nullptr);  // the refused save says so
          shown_problem()->response(Gtk::RESPONSE_CLOSE);
        }
        break;
      case Way::other_register:
        EXPECT_EQ(probe.register_label().get_text(),
                  "Registre : " + (c.went_on ? other : std::string("default_customer.db")));
        EXPECT_EQ(shown_form.get_visible(), !c.went_on);
        break;
    }
    // Presses the save button of whichever form is still open. Anything typed for the first
    // register that had been kept would then be written, and the other register must show no trace
    // of it.
    if (c.way == Way::other_register) {
      // Whatever comes next, in the register now shown.
      if (probe.add().get_visible()) probe.add().button_save.clicked();
      if (probe.company().get_visible()) probe.company().button_save.clicked();
      if (probe.index_values().get_visible()) probe.index_values().button_add.clicked();
      drain_events();
      if (ProblemDialog* problem = shown_problem()) problem->response(Gtk::RESPONSE_CLOSE);
      EXPECT_EQ(query(other, "SELECT count(*) FROM Customer")[0][0], "0");
      EXPECT_EQ(typed_company(other), "0");
      EXPECT_EQ(typed_index(other), "0");
    }
    // The main window's quit asks about the form shown only; a form that
    // is left answers nothing more.
    probe.quit();
    // The result is ignored on purpose: a question comes up only in the cases where a form with
    // changes is still open, and answering it lets the program quit.
    answer_question_shown(question, "Ne pas enregistrer");
    drain_events();
    EXPECT_FALSE(window->get_visible());
  }
}

// Keys that must not lose or store anything: Escape on a form without
// changes closes it without a question; Enter in a middle input stores
// nothing; Enter in the last input saves.
TEST_F(MainWindowTest, KeysOfTheFormsAskOnlyWhenSomethingWouldBeLost) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();

  // Alt and the underlined letter open a menu of the menu bar.
  // The menu maps once it holds the keyboard, which a window of another
  // program on the same display may hold for a moment: pressed again then.
  bool opened = false;
  // Ten tries of up to 500 ms each, so 5 s at worst, before the menu is held not to open.
  for (int tries = 0; !opened && tries < 10; ++tries) {
    press_key(*window, GDK_KEY_l, GDK_MOD1_MASK);
    opened = wait_until([&] { return probe.item("Locataires").get_submenu()->get_visible(); }, 500);
  }
  EXPECT_TRUE(opened);
  probe.menu_bar().deactivate();
  drain_events();
  EXPECT_FALSE(probe.item("Locataires").get_submenu()->get_visible());

  // Opened, the first input has the focus, on the first page.
  CustomerAddCustomer& add = probe.add();
  probe.item("Ajouter Locataire").activate();
  drain_events();
  // The first entry of the first page, so that the user can type at once; the same is asked again
  // after an Escape and after a save.
  EXPECT_EQ(add.get_focus(), &add.entry_accounting_coding);
  EXPECT_EQ(add.get_transient_for(), window.get());
  press_key(add, GDK_KEY_Escape);
  EXPECT_FALSE(add.get_visible());

  probe.item("Ajouter Locataire").activate();
  drain_events();
  add.entry_company_name.grab_focus();
  add.entry_company_name.set_text("Bravo");
  // In a middle entry Enter must do nothing. The count of tenants, still 1, and the form still
  // open show that it did not save.
  press_key(add, GDK_KEY_Return);
  run_main_loop_for(400);  // as long as a save from the keyboard would take
  EXPECT_TRUE(add.get_visible());
  EXPECT_EQ(probe.tenant_count(), 1);
  // GTK activates a window's default widget on Enter, so there must be none while the focus is
  // elsewhere than in the last entry.
  EXPECT_EQ(add.get_default_widget(), nullptr);  // only the last input saves on Enter

  find_first<Gtk::Notebook>(add)->set_current_page(3);  // where the last input is
  drain_events();
  add.entry_last_annual_rental_with_tax_and_charges.grab_focus();
  // The save button becomes the default when the last entry takes the focus, and this is what
  // makes Enter save there.
  EXPECT_EQ(add.get_default_widget(), &add.button_save);
  capture.take_out();
  press_key(add, GDK_KEY_Return);
  run_main_loop_for(400);  // a button activated from the keyboard is shown pressed first
  EXPECT_EQ(capture.take_out().rfind("Bouton Ajouter Locataire\n", 0), 0u);
  EXPECT_EQ(probe.tenant_count(), 2);
  EXPECT_FALSE(add.get_visible());

  // Reopened after a save, typing goes into the form, not onto a button.
  probe.item("Ajouter Locataire").activate();
  drain_events();
  EXPECT_EQ(add.get_focus(), &add.entry_accounting_coding);
  press_key(add, GDK_KEY_Escape);
  EXPECT_FALSE(add.get_visible());

  // The edit form alike; the same tenant's name again keeps what was typed.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
  CustomerEditCustomer& edit = probe.edit();
  EXPECT_EQ(edit.get_focus(), &edit.entry_accounting_coding);
  EXPECT_EQ(edit.get_transient_for(), window.get());
  edit.entry_phone_number.set_text("06");
  // The button of the tenant already in the form must bring up no question and load nothing, or
  // the number just typed would be lost.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
  drain_events();
  EXPECT_EQ(edit.entry_phone_number.get_text(), "06");
  // Emptied again, the entry is as it was loaded, so the form counts as unchanged and Escape
  // closes it without asking.
  edit.entry_phone_number.set_text("");
  press_key(edit, GDK_KEY_Escape);
  EXPECT_FALSE(edit.get_visible());
  EXPECT_EQ(question_showing("Enregistrer"), nullptr);
}

// The delete list and the chooser show the grid's rows: opening them
// reads no list of tenants, and a change reaches them as it reaches the
// grid, only its row going and coming.
TEST_F(MainWindowTest, TheTenantListsShowTheGridsRowsAndFollowItsChanges) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}, {"Bravo", "MONTHLY", "MAY", "1"},
        {"Charlie", "MONTHLY", "MAY", "1"}});
  // The SQLite register with a counter on its two ways of reading the whole list. Reading a single
  // tenant is not counted: following a change may need that, but not a reading of everything.
  struct CountingRegister : SqliteRegister {
    using SqliteRegister::SqliteRegister;
    int lists_read = 0;
    RegisterResult read_tenants(std::vector<TenantRow>& rows) override {
      ++lists_read;
      return SqliteRegister::read_tenants(rows);
    }
    RegisterResult read_overview(std::vector<TenantRow>& rows) override {
      ++lists_read;
      return SqliteRegister::read_overview(rows);
    }
  };
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  auto owned = std::make_unique<CountingRegister>(std::string("default_customer.db"));
  CountingRegister& counting = *owned;
  // The window owns the register from here on. The reference taken just before stays good because
  // the object itself does not move when the pointer does.
  probe.use_register(std::move(owned));
  window->show_all();
  drain_events();
  // Renamed, a tenant goes from its place to another; its periodicity
  // changed, it stays where it is.
  const struct {
    const char* item;
    Gtk::Window& list_window;
    std::string printed;  // at opening
    std::size_t edited;   // the row changed
    std::function<void(CustomerDataCustomer&)> edit;
    int column;
    std::vector<std::string> before, after;
    int went, came, changed;
  } lists[] = {
      {"Suppression Locataire", probe.remove(),
       "DB dans DeleteCustomer : default_customer.db\nNombre Locataire : 3\n"
       "Nom Compagnie: Alpha\nNom Compagnie: Bravo\nNom Compagnie: Charlie\n",
       1, [](CustomerDataCustomer& r) { r.CompanyName = "Delta"; }, 0,
       {"Alpha", "Bravo", "Charlie"}, {"Alpha", "Charlie", "Delta"}, 1, 1, 0},
      {"Modification Locataire", probe.chooser(), "", 2,
       [](CustomerDataCustomer& r) { r.CompanyName = "Bravo"; }, 0,
       {"Alpha", "Charlie", "Delta"}, {"Alpha", "Bravo", "Charlie"}, 1, 1, 0},
      {"Modification Locataire", probe.chooser(), "", 1,
       [](CustomerDataCustomer& r) { r.RentPeriodicity = "Trimestrielle"; }, 2,
       {"Mensuelle", "Mensuelle", "Mensuelle"}, {"Mensuelle", "Trimestrielle", "Mensuelle"}, 0, 0,
       1},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.item);
    counting.lists_read = 0;
    capture.take_out();
    probe.item(list.item).activate();
    drain_events();
    EXPECT_EQ(counting.lists_read, 0);
    EXPECT_EQ(capture.take_out(), list.printed);
    Gtk::TreeView& view = *find_first<Gtk::TreeView>(list.list_window);
    EXPECT_EQ(list_texts(view, list.column), list.before);
    int went = 0, came = 0, changed = 0;
    // The model outlives this turn of the loop: its counters must not.
    struct Listening {
      std::vector<sigc::connection> connections;
      ~Listening() {
        for (sigc::connection& connection : connections) connection.disconnect();
      }
    } listening;
    listening.connections = {
        view.get_model()->signal_row_deleted().connect([&](const Gtk::TreeModel::Path&) { ++went; }),
        view.get_model()->signal_row_inserted().connect(
            [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++came; }),
        view.get_model()->signal_row_changed().connect(
            [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++changed; })};
    std::vector<TenantRow> rows;
    ASSERT_TRUE(counting.read_tenants(rows).done());
    // The test's own reading just before has been counted, so the counter goes back to 0 before
    // the change whose effect is measured.
    counting.lists_read = 0;
    // Takes the register's rows to be in the order of the list, so that the index in the table
    // points at the tenant shown on that row.
    const TenantRow& row = rows[list.edited];
    CustomerDataCustomer edited = row.record;
    list.edit(edited);
    RowIdentity identity = row.identity;
    ASSERT_TRUE(counting.update_tenant(identity, row.record, edited).done());
    drain_events();
    EXPECT_EQ(list_texts(view, list.column), list.after);
    EXPECT_EQ(counting.lists_read, 0);
    EXPECT_EQ(went, list.went);
    EXPECT_EQ(came, list.came);
    EXPECT_EQ(changed > 0, list.changed > 0);  // told at least once, in place
    list.list_window.hide();
  }
}

// "Modification Locataire": type part of a name, an address or a code,
// case and accents aside, and open the tenant as its name button does.
TEST_F(MainWindowTest, TheChooserFindsATenantByWhatIsTypedAndOpensIt) {
  seed({{"Tabac de la Gare", "MONTHLY", "MAY", "1"},
        {"Épicerie Martin", "QUARTERLY", "MAY", "1"},
        {"SARL Bâtiment", "BIANNUAL", "MAY", "1"},
        {"epicerie du Port", "MONTHLY", "MAY", "1"}});
  // The doubled apostrophe is SQL's way of writing one inside a string. The address and the code
  // are given to tenants whose names do not hold them, so a match can come from those fields
  // alone.
  ASSERT_TRUE(exec_sql("default_customer.db",
                       "UPDATE Customer SET RentedPropertyAddress='Place de l''Église' WHERE "
                       "CompanyName='Tabac de la Gare';"
                       "UPDATE Customer SET AccountingCoding='411-BAT' WHERE "
                       "CompanyName='SARL Bâtiment';"));
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  CustomerChooseCustomer& chooser = probe.chooser();
  auto* list = find_first<Gtk::TreeView>(chooser);
  ASSERT_NE(list, nullptr);

  // What its name button prints, to compare with.
  capture.take_out();
  // The tenants sort as "epicerie du Port", "Épicerie Martin", "SARL Bâtiment", "Tabac de la
  // Gare", so row 2 is the second, printed as number 1.
  static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 2))->clicked();
  const std::string by_button = capture.take_out();
  ASSERT_EQ(by_button, "Nom société : Épicerie Martin\nadresse bien louée : (null)\n"
                       "numero locataire : 1\n");
  probe.edit().hide();

  probe.item("Modification Locataire").activate();
  drain_events();
  EXPECT_TRUE(chooser.get_visible());
  EXPECT_EQ(chooser.get_transient_for(), window.get());
  EXPECT_EQ(chooser.get_focus(), &chooser.entry_search);
  EXPECT_EQ(list_texts(*list), (std::vector<std::string>{"epicerie du Port", "Épicerie Martin",
                                                         "SARL Bâtiment", "Tabac de la Gare"}));
  EXPECT_EQ(list_texts(*list, 2),
            (std::vector<std::string>{"Mensuelle", "Trimestrielle", "Semestrielle", "Mensuelle"}));
  // The typed text is split into words, each to be found as a part: "épi mar" finds "Épicerie
  // Martin" though the letters do not follow on. Text found nowhere empties the list, and no text
  // shows it whole.
  const struct {
    const char* typed;
    std::vector<std::string> shown;
  } searches[] = {
      {"EPICERIE", {"epicerie du Port", "Épicerie Martin"}},
      {"épi mar", {"Épicerie Martin"}},
      {"eglise", {"Tabac de la Gare"}},  // the property's address
      {"411-b", {"SARL Bâtiment"}},      // the accounting code
      {"bat", {"SARL Bâtiment"}},
      {"zzz", {}},
      {"", {"epicerie du Port", "Épicerie Martin", "SARL Bâtiment", "Tabac de la Gare"}},
  };
  for (const auto& search : searches) {
    chooser.entry_search.set_text(search.typed);
    EXPECT_EQ(list_texts(*list), search.shown) << search.typed;
  }

  // Typed on the keyboard, then Enter: the first tenant shown opens, as
  // its name button opens it, and the chooser goes.
  for (guint key : {GDK_KEY_m, GDK_KEY_A, GDK_KEY_r, GDK_KEY_t}) press_key(chooser, key);
  EXPECT_EQ(chooser.entry_search.get_text(), "mArt");
  EXPECT_EQ(list_texts(*list), (std::vector<std::string>{"Épicerie Martin"}));
  capture.take_out();
  press_key(chooser, GDK_KEY_Return);
  EXPECT_EQ(capture.take_out(), by_button);
  EXPECT_TRUE(probe.edit().get_visible());
  EXPECT_EQ(probe.edit().entry_company_name.get_text(), "Épicerie Martin");
  EXPECT_FALSE(chooser.get_visible());

  // Down goes to the list; a double click opens the row clicked. A form
  // holding changes asks first; "Annuler" keeps it, and the chooser stays.
  probe.edit().entry_phone_number.set_text("06");
  probe.item("Modification Locataire").activate();
  run_main_loop_for(50);
  EXPECT_EQ(chooser.entry_search.get_text(), "");
  // All four tenants have an "e" somewhere in their names, so the list is still whole and its row
  // 3 is "Tabac de la Gare".
  chooser.entry_search.set_text("e");
  press_key(chooser, GDK_KEY_Down);
  EXPECT_EQ(chooser.get_focus(), list);
  click_row(*list, 3, 2);
  ASSERT_TRUE(answer_question_shown("Enregistrer les modifications de « Épicerie Martin » ?",
                                    "Annuler"));
  EXPECT_TRUE(chooser.get_visible());
  EXPECT_EQ(probe.edit().entry_company_name.get_text(), "Épicerie Martin");
  // The same double click again: after "Annuler" the chooser has to be as usable as before.
  click_row(*list, 3, 2);
  capture.take_out();
  ASSERT_TRUE(answer_question_shown("Enregistrer les modifications de « Épicerie Martin » ?",
                                    "Ne pas enregistrer"));
  EXPECT_EQ(capture.take_out(),
            "Nom société : Tabac de la Gare\nadresse bien louée : Place de l'Église\n"
            "numero locataire : 3\n");
  EXPECT_FALSE(chooser.get_visible());

  // What another program adds is found too, and only when it matches.
  probe.item("Modification Locataire").activate();
  // Searched for before it exists: the tenants added from outside have to go through the search
  // that is in force, so Zêta appears and Omega does not.
  chooser.entry_search.set_text("zeta");
  EXPECT_TRUE(list_texts(*list).empty());
  ASSERT_TRUE(exec_sql("default_customer.db",
                       "INSERT INTO Customer (CompanyName) VALUES ('Zêta'), ('Omega')"));
  EXPECT_TRUE(sqlite_of(probe).look_for_changes());
  drain_events();
  EXPECT_EQ(list_texts(*list), (std::vector<std::string>{"Zêta"}));
  chooser.entry_search.set_text("");
  // The four seeded tenants and the two just added, the search being empty.
  EXPECT_EQ(list_texts(*list).size(), 6u);

  // Escape closes it.
  press_key(chooser, GDK_KEY_Escape);
  EXPECT_FALSE(chooser.get_visible());
}

// "Aide": the manual (F1) and "À propos".
TEST_F(MainWindowTest, AideShowsTheManualAndWhatTheProgramIs) {
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  // GLib returns a newly allocated path, or null when there is no such program. The caller frees
  // it, so the answer is kept as a bool first.
  gchar* viewer = g_find_program_in_path("yelp");
  const bool help_viewer = viewer != nullptr;
  g_free(viewer);
  // With the viewer installed this part is skipped, as F1 could open another program instead of
  // the window checked here.
  if (!help_viewer) {
    // Without a help viewer, the manual page itself, in a window.
    press_key(*window, GDK_KEY_F1);
    ASSERT_NE(probe.manual(), nullptr);
    ManualWindow& manual = *probe.manual();
    EXPECT_TRUE(manual.get_visible());
    EXPECT_EQ(manual.get_transient_for(), window.get());
    const std::string text = manual.text_view.get_buffer()->get_text();
    EXPECT_NE(text.find("velmora"), std::string::npos) << text.substr(0, 400);
    // ".SH" is the macro for a heading in the source of a manual page; finding it would mean that
    // the page was shown unformatted.
    EXPECT_EQ(text.find(".SH"), std::string::npos);
    // The French page, laid out, its headings in bold, whatever the
    // session's language.
    auto buffer = manual.text_view.get_buffer();
    Gtk::TextIter heading, end;
    ASSERT_TRUE(buffer->begin().forward_search("\nNOM\n", Gtk::TEXT_SEARCH_TEXT_ONLY, heading, end))
        << text.substr(0, 400);
    // The match starts at the line end before the heading, so one character further on is the
    // first letter, where the tag must be.
    heading.forward_char();
    EXPECT_TRUE(heading.has_tag(buffer->get_tag_table()->lookup("bold")));
    // Formatted manual pages may mark bold by overstriking, with backspaces; none may be left in
    // the text.
    EXPECT_EQ(text.find("\b"), std::string::npos);
    EXPECT_NE(capture.out.find("Manuel : "), std::string::npos);
    press_key(manual, GDK_KEY_Escape);
    EXPECT_FALSE(manual.get_visible());
    probe.item("Manuel").activate();
    EXPECT_TRUE(manual.get_visible());
    manual.hide();
  }

  probe.item("À propos").activate();
  ASSERT_NE(probe.about(), nullptr);
  Gtk::AboutDialog& about = *probe.about();
  EXPECT_TRUE(about.get_visible());
  EXPECT_EQ(about.get_transient_for(), window.get());
  EXPECT_EQ(about.get_program_name(), "Velmora");
  EXPECT_EQ(about.get_version(), VELMORA_VERSION);
  EXPECT_EQ(about.get_license_type(), Gtk::LICENSE_GPL_3_0);  // version 3 or later
  EXPECT_EQ(about.get_logo_icon_name(), "fr.velmora.Velmora");
  about.response(Gtk::RESPONSE_DELETE_EVENT);
  EXPECT_FALSE(about.get_visible());
}

// "Enregistrer Données Locataires" offers to open the register it made.
TEST_F(MainWindowTest, ANewRegisterMadeFromTheMenuCanBeOpenedAtOnce) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  const std::string made = dir.file("neuf.db");
  // First without opening the new register, then with it. The file made in the first turn is
  // removed, so the second makes it again instead of finding it there.
  for (int response : {Gtk::RESPONSE_NO, Gtk::RESPONSE_YES}) {
    SCOPED_TRACE(response);
    std::filesystem::remove(made);
    auto filled = std::make_shared<bool>(false);
    // The raw pointer is captured under the name `window`, since the handler needs it to compare
    // with the chooser's parent and must not take the window over.
    answer_when_shown([this, filled, made, window = window.get()](Gtk::Window& shown) {
      auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&shown);
      if (!chooser) return false;
      EXPECT_EQ(chooser->get_transient_for(), window);
      // The folder and the name are set once, at the first call. The later calls just wait until
      // the chooser reports the full path.
      if (!*filled) {
        chooser->set_current_folder(dir.path());
        chooser->set_current_name("neuf.db");
        *filled = true;
      }
      // The chooser reads the folder before it accepts.
      if (chooser->get_filename() != made) return false;
      chooser->response(Gtk::RESPONSE_ACCEPT);
      return true;
    });
    // Armed in the order in which the questions come; the one about every start appears only once
    // the register has been opened.
    answer_question("Ouvrir le registre créé ?", response);
    if (response == Gtk::RESPONSE_YES)
      answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_NO);
    capture.take_out();
    probe.item("Enregistrer Données Locataires").activate();
    EXPECT_NE(capture.out.find("Fichier enregistre : " + made + "\n"), std::string::npos)
        << capture.out;
    EXPECT_EQ(probe.register_label().get_text(),
              "Registre : " + (response == Gtk::RESPONSE_YES ? made : "default_customer.db"));
    // The new register is empty and shows 0; staying on the old one keeps its single tenant.
    EXPECT_EQ(probe.status().get_text(),
              response == Gtk::RESPONSE_YES ? "Nombre de Locataire 0" : "Nombre de Locataire 1");
  }
  // The second question was answered "Non", so even the turn that opened the new register has left
  // the next start as it was.
  EXPECT_EQ(read_file("tenant.conf"), "FILE_TENANT default_customer.db\n");
}

// A register that can be read but not written is opened, shown, and said
// read-only; the file is not touched.
TEST_F(MainWindowTest, AReadOnlyRegisterIsOpenedAndSaidSo) {
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  const std::string fixed = dir.file("archive.db");
  {
    TenantStore made;
    made.set_path_database_customer(fixed.c_str());
    GlibCapture quiet;
    ASSERT_EQ(made.create_database(), 0);
  }
  // Its rows cannot be named one by one: the register refuses every write.
  ASSERT_TRUE(exec_sql(fixed,
                       "ALTER TABLE Customer ADD COLUMN rowid INTEGER; ALTER TABLE Customer ADD "
                       "COLUMN _rowid_ INTEGER; ALTER TABLE Customer ADD COLUMN oid INTEGER;"
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES "
                       "('Archive', 'MONTHLY', 'MAY');"));
  const std::string before = read_file(fixed);
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  choose_file_when_asked(fixed);
  answer_question("Ouvrir ce registre à chaque démarrage ?", Gtk::RESPONSE_NO);
  probe.item("Charger Données Locataires").activate();
  EXPECT_EQ(text_at(probe.grid(), 0, 1), "Archive");
  EXPECT_EQ(probe.register_label().get_text(), "Registre : " + fixed);
  ASSERT_NE(shown_problem(), nullptr);
  EXPECT_NE(dialog_text(*shown_problem()).find("lecture seule"), std::string::npos);
  shown_problem()->response(Gtk::RESPONSE_CLOSE);
  probe.item("Ajouter Locataire").activate();
  probe.add().entry_company_name.set_text("Refusé");
  probe.add().button_save.clicked();
  EXPECT_TRUE(probe.add().get_visible());  // what was typed stays
  // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would print two whole database
  // files on a failure.
  EXPECT_TRUE(read_file(fixed) == before);
  EXPECT_EQ(read_file("tenant.conf"), "FILE_TENANT default_customer.db\n");
}

namespace {

// The names that follow `prefix` on lines of `out`, in order.
std::vector<std::string> printed_names(const std::string& out, const std::string& prefix) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    // On a last line without an end, `end` is npos and the length so large that substr stops at
    // the end of the text; the loop is then left by the break below.
    const std::string line = out.substr(at, end - at);
    // "Nom " alone is the grid's line, not the delete list's or the form's.
    const bool other = prefix == "Nom " && (line.rfind("Nom Compagnie", 0) == 0 ||
                                            line.rfind("Nom société", 0) == 0);
    if (line.rfind(prefix, 0) == 0 && !other)
      names.push_back(line.substr(prefix.size()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return names;
}

}  // namespace

// Tenants are listed in French order everywhere: case, accents and
// apostrophes aside, digits before letters, equal names one after the
// other; and every printed line follows the same order.
TEST_F(MainWindowTest, TenantsAreInFrenchOrderInEveryListAndEveryPrintedLine) {
  // Stored in no useful order, with "Bravo" twice, so that the order shown can come neither from
  // the order of the rows nor from names being unique.
  const std::vector<std::string> stored = {
      "zoo", "Zèbre", "Épicerie", "garage", "SARL Alpha", "Bravo", "L'Abeille", "2 Roues",
      "Œuf", "La Poste", "epicerie", "Tabac", "10 Pneus", "Labo", "Oasis", "Bravo"};
  // The digits are compared as characters, so 10 comes before 2. The apostrophe does not count,
  // which puts "L'Abeille" between "La Poste" and "Labo"; "Œuf" sorts as "oe", after "Oasis"; and
  // where only the accent differs, the plain spelling comes first.
  const std::vector<std::string> french = {
      "10 Pneus", "2 Roues", "Bravo", "Bravo", "epicerie", "Épicerie", "garage", "La Poste",
      "L'Abeille", "Labo", "Oasis", "Œuf", "SARL Alpha", "Tabac", "Zèbre", "zoo"};
  {
    TenantStore store;
    store.set_path_database_customer("default_customer.db");
    GlibCapture quiet;
    ASSERT_EQ(store.create_database(), 0);
  }
  for (const std::string& name : stored) {
    std::string quoted = name;
    // Doubles each apostrophe for SQL. Stepping by 2 passes over both: in "L'Abeille" the one at 1
    // is doubled and the search goes on from 3. A smaller step would find the second one again,
    // without end.
    for (std::size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 2)
      quoted.insert(at, "'");
    ASSERT_TRUE(exec_sql("default_customer.db",
                         "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) VALUES ('" +
                             quoted + "', 'MONTHLY', 'MAY')"));
  }
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  EXPECT_EQ(printed_names(capture.take_out(), "Nom "), french);
  std::vector<std::string> grid;
  for (std::size_t row = 1; row <= french.size(); ++row)
    grid.push_back(text_at(probe.grid(), 0, static_cast<int>(row)));
  EXPECT_EQ(grid, french);

  // Opening the delete window prints its list, which is compared before the widget's own: the two
  // could differ if they were sorted separately.
  probe.item("Suppression Locataire").activate();
  EXPECT_EQ(printed_names(capture.take_out(), "Nom Compagnie: "), french);
  EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(probe.remove())), french);

  probe.item("Modification Locataire").activate();
  EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(probe.chooser())), french);
  // Found by any spelling, in the same order.
  probe.chooser().entry_search.set_text("EPICERIE");
  EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(probe.chooser())),
            (std::vector<std::string>{"epicerie", "Épicerie"}));
}

// Every input of every form counts: changing that one input alone, and
// nothing else, makes leaving the form ask; put back as it was, it does not.
TEST_F(MainWindowTest, ChangingAnyOneInputOfAnyFormAloneAsksBeforeItIsLost) {
  // The record's 32, the "Facturation" page's six texts and its choice,
  // and the six inputs of its mandate.
  constexpr std::size_t kTenantInputs = 32 + 7 + 6;
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  window->show_all();
  drain_events();
  const struct {
    const char* form;
    // Functions and not references, because the question does not exist until it is asked, and
    // opening the form is part of the test.
    std::function<Gtk::Window&()> open;
    std::function<Gtk::MessageDialog*()> question;
    std::size_t inputs;  // as many as the form shows
  } forms[] = {
      {"Ajout", [&]() -> Gtk::Window& {
         probe.item("Ajouter Locataire").activate();
         return probe.add();
       },
       [&] { return probe.add().unsaved_question_shown(); }, kTenantInputs},
      {"Modification", [&]() -> Gtk::Window& {
         static_cast<Gtk::Button*>(probe.grid().get_child_at(0, 1))->clicked();
         return probe.edit();
       },
       [&] { return probe.edit().unsaved_question_shown(); }, kTenantInputs},
      {"Société", [&]() -> Gtk::Window& {
         probe.item("Modification donnée").activate();
         return probe.company();
       },
       [&] { return probe.company().unsaved_question_shown(); }, CompanyRecord::fields.size()},
  };
  for (const auto& f : forms) {
    Gtk::Window& form = f.open();
    drain_events();
    std::vector<Gtk::Entry*> entries = find_all<Gtk::Entry>(form);
    std::vector<Gtk::ComboBoxText*> combos = find_all<Gtk::ComboBoxText>(form);
    std::vector<Gtk::CheckButton*> choices = find_all<Gtk::CheckButton>(form);
    EXPECT_EQ(entries.size() + combos.size() + choices.size(), f.inputs) << f.form;
    // One name and one setter for each input, whatever its kind: called with true it changes the
    // value, with false it puts back the one read when the form opened.
    std::vector<std::pair<std::string, std::function<void(bool)>>> inputs;
    for (Gtk::Entry* entry : entries) {
      const Glib::ustring was = entry->get_text();
      inputs.emplace_back(entry->get_accessible()->get_name(), [entry, was](bool change) {
        entry->set_text(change ? was + "7" : was);
      });
    }
    for (Gtk::ComboBoxText* combo : combos) {
      const int was = combo->get_active_row_number();
      const int rows = static_cast<int>(combo->get_model()->children().size());
      inputs.emplace_back(combo->get_accessible()->get_name(), [combo, was, rows](bool change) {
        // Takes the next row, and the first after the last. With nothing selected the row number
        // is -1, and -1 + 1 gives row 0, which is a change too.
        combo->set_active(change ? (was + 1) % rows : was);
      });
    }
    for (Gtk::CheckButton* choice : choices) {
      const bool was = choice->get_active();
      // Comparing the two flags covers both states: with `was` true, a change gives false and
      // putting back gives true; with `was` false it is the other way round.
      inputs.emplace_back(choice->get_accessible()->get_name(),
                          [choice, was](bool change) { choice->set_active(change != was); });
    }
    for (const auto& [name, set] : inputs) {
      SCOPED_TRACE(std::string(f.form) + ", " + name);
      set(true);
      press_key(form, GDK_KEY_Escape);
      ASSERT_TRUE(wait_until([&] { return f.question() != nullptr; }));
      // Cancelling keeps the form open with its change, which is then undone by the setter: the
      // next input is thus the only one changed.
      f.question()->response(UnsavedQuestion::kCancel);
      drain_events();
      EXPECT_TRUE(form.get_visible());
      set(false);
    }
    // Everything is back as it was, so this Escape must close the form without a question. It also
    // shows that none of the setters left a difference behind.
    press_key(form, GDK_KEY_Escape);
    drain_events();
    EXPECT_EQ(f.question(), nullptr) << f.form;
    EXPECT_FALSE(form.get_visible()) << f.form;
  }
}

// A register that could not be read shows no tenant and no totals on the
// screen, only why, whatever kept it from being read.
TEST_F(MainWindowTest, ARegisterThatCouldNotBeReadShowsNoTotalsOnTheScreen) {
  // Three ways of having no tenants to show: no register named, a file that is not a database, and
  // a database that belongs to another program.
  const struct {
    const char* conf;
    const char* file;     // made before the start, if any
    const char* content;  // its bytes; a table of another program when null
    const char* status;
  } cases[] = {
      {"OTHER x\n", nullptr, nullptr, "aucun fichier de registre n'est désigné"},
      {"FILE_TENANT texte.db\n", "texte.db",
       "Ceci est un texte, pas un registre : il est bien plus long qu'un en-tete.",
       "pas une base de données SQLite"},
      {"FILE_TENANT compta.db\n", "compta.db", nullptr, "pas de table Customer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    write_file("tenant.conf", c.conf);
    if (c.file && c.content) write_file(c.file, c.content);
    // A null content asks for a real SQLite file with an unrelated table, which opens without
    // trouble and fails only when the Customer table is looked for.
    if (c.file && !c.content) {
      ASSERT_TRUE(exec_sql(c.file, "CREATE TABLE Ecritures (montant REAL)"));
    }
    GlibCapture capture;
    auto window = start();
    BillingManagementProbe probe(*window);
    window->show_all();
    if (ProblemDialog* problem = shown_problem()) problem->response(Gtk::RESPONSE_CLOSE);
    wait_for_frame(*window);
    std::vector<std::string> shown;
    for (const ScreenCell& cell : cells_on_screen(*window)) shown.push_back(shown_text(*cell.widget));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Total factures"), 0);
    // A lone "0" on the screen could come from the totals row, and would tell the user that the
    // register is empty.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "0"), 0);  // no month counted
    const std::string status = probe.status().get_text();
    EXPECT_EQ(status.rfind("Le registre n'a pas pu être lu : ", 0), 0u) << status;
    EXPECT_NE(status.find(c.status), std::string::npos) << status;
    // The status bar is checked among the cells really drawn in the window, since the label could
    // hold the text without being on screen.
    EXPECT_NE(std::find(shown.begin(), shown.end(), status), shown.end());
    window.reset();
    std::filesystem::remove("tenant.conf");
  }
}

TEST_F(MainWindowTest, ARegisterOfANewerVersionIsShownReadOnlyAndBothVersionsAreSaid) {
  // Worked from the version the program knows, so the test stays true when that version moves on.
  const std::string newer = std::to_string(schema_steps::kVersion + 1);
  seed({{"Alpha", "MONTHLY", "MAY", "1"}});
  ASSERT_TRUE(exec_sql("default_customer.db", "PRAGMA user_version = " + newer));
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  EXPECT_EQ(probe.status().get_text(), "Nombre de Locataire 1");
  ASSERT_TRUE(probe.problem().get_visible());
  std::string told;
  for (const std::string& line : label_texts(probe.problem())) told += line + "\n";
  EXPECT_NE(told.find("Ce registre est ouvert en lecture seule."), std::string::npos) << told;
  EXPECT_NE(told.find("le registre est en version " + newer + ", plus récente que celle que ce programme "
                      "connaît (version " + std::to_string(schema_steps::kVersion) + ")"),
            std::string::npos)
      << told;
  // The version must be left as found: lowering it would make the newer program take its own
  // register for an old one.
  EXPECT_EQ(query("default_customer.db", "PRAGMA user_version"), (Rows{{newer}}));
}

namespace {

// A tenant of the register as the refresh test keeps it: its key, name,
// stored periodicity word and review month (1 to 12).
struct Kept {
  std::int64_t key;
  std::string name;
  std::string periodicity;
  int review;
};

const char* const kMonthWords[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// What a build of the grid prints for `tenants`, worked from the rule: a
// quarterly lease starts in its review month's place in the quarter, a
// half-yearly one in its place in the half-year; the half-yearly lines
// give the counts of January to May as they stand after each month.
std::string build_lines(std::vector<Kept> tenants) {
  // Plain byte order is enough here: the names are unaccented and start with T and digits, so it
  // agrees with the French order of the grid.
  std::sort(tenants.begin(), tenants.end(),
            [](const Kept& a, const Kept& b) { return a.name < b.name; });
  static const char* const groups[] = {"Trimestrielle Janvier/Avril/Juillet/Octobre\n",
                                       "Trimestrielle Février/Mai/Aout/Novembre\n",
                                       "Trimestrielle Mars/Juin/Septembre/Decembre\n"};
  // The counts grow from one tenant to the next and are printed on the way by the half-yearly
  // ones, so the lines depend on the order of the tenants as well as on who they are.
  std::array<int, 12> counts{};
  std::string lines;
  for (const Kept& t : tenants) {
    if (t.periodicity == "MONTHLY") {
      lines += "Nom " + t.name + "\nMensuelle\n";
      for (int& count : counts) ++count;
    } else if (t.periodicity == "QUARTERLY") {
      // For a review in December, (12 - 1) % 3 + 1 = 3: the lease starts in March and goes on to
      // June, September and December, and takes the third heading.
      const int first = (t.review - 1) % 3 + 1;
      lines += std::string(groups[first - 1]) + "Nom " + t.name + "\nTrimestrielle\nRevision loyer de " +
               t.name + " : " + kMonthWords[t.review - 1] + " " + std::to_string(t.review) + "\n";
      for (int month = first; month <= 12; month += 3) {
        lines += "mois =" + std::to_string(month) + "\n";
        ++counts[month - 1];
      }
    } else {
      lines += "Nom " + t.name + "\nAnnuel\n";
      // For a review in September, (9 - 1) % 6 + 1 = 3: billed in March, then in September. The
      // count is raised before the line is printed, so that line already includes it.
      for (int month = (t.review - 1) % 6 + 1; month <= 12; month += 6) {
        ++counts[month - 1];
        lines += "Janvier " + std::to_string(counts[0]) + "\tFevrier " + std::to_string(counts[1]) +
                 "\tMars " + std::to_string(counts[2]) + "\tAvril " + std::to_string(counts[3]) +
                 "\tMai " + std::to_string(counts[4]) + "\n";
      }
    }
  }
  // An empty register prints 1, hence the lower bound on the number of tenants.
  return lines + "snbC = " + std::to_string(std::max<std::size_t>(tenants.size(), 1)) + "\n";
}

}  // namespace

// However far behind the writer of the trace is, the window's output is
// each refresh's lines whole and in turn, as fresh builds of the register
// at that moment print them: changes made in the window, which name their
// rows, and another program's, which does not, at 10 and 10,000 tenants.
TEST_F(MainWindowTest, ASequenceOfRefreshesPrintsTheLinesOfFreshBuildsInTurn) {
  for (const int size : {10, 10000}) {
    SCOPED_TRACE(size);
    std::filesystem::remove("default_customer.db");
    std::filesystem::remove("tenant.conf");
    const char* const words[] = {"MONTHLY", "QUARTERLY", "BIANNUAL"};
    std::vector<Kept> kept;
    std::string sql = "BEGIN;";
    for (int i = 0; i < size; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "T%05d", i);
      // Tenant i has key i + 1, and its periodicity and review month go round in turns of 3 and
      // 12: number 4 is key 5, quarterly, reviewed in May.
      kept.push_back({i + 1, name, words[i % 3], i % 12 + 1});
      sql += std::string("INSERT INTO Customer (rowid, CompanyName, RentPeriodicity, RentReview) "
                         "VALUES (") + std::to_string(i + 1) + ", '" + name + "', '" + words[i % 3] +
             "', '" + kMonthWords[i % 12] + "');";
    }
    // Makes the register with no tenants: the rows are inserted separately because they need keys
    // chosen here, which seed() does not set.
    seed({});
    std::string error;
    ASSERT_TRUE(exec_sql("default_customer.db", sql + "COMMIT;", &error)) << error;

    GlibCapture capture;
    std::mutex lock;
    std::string output;
    // Made before the window so that the trace goes through it from the first line. The pause
    // makes the output fall behind the refreshes, and the mutex is there because the text may
    // arrive from another thread than the test's.
    auto writer = std::make_unique<TraceWriter>([&](const char* text, std::size_t bytes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));  // a slow reader of the pipe
      std::lock_guard<std::mutex> guard(lock);
      output.append(text, bytes);
    });
    auto window = start();
    BillingManagementProbe probe(*window);
    window->show_all();
    // One entry for each build expected, in order. The line that ends the first one belongs to the
    // start and does not come back after a refresh.
    std::vector<std::string> builds = {build_lines(kept) + "Initialisation des donnees : 0\n"};
    TenantRegister& tenants = probe.tenant_register();
    // A change as a window writes it, its own lines aside, then its refresh.
    auto written = [&](const std::function<RegisterResult(TenantRegister&)>& change) {
      {
        // Swallows what the change itself prints. It ends before drain_events(), so that the lines
        // of the refresh reach the writer.
        GlibCapture statement_lines;
        const RegisterResult done = change(tenants);
        ASSERT_TRUE(done.done()) << done.reason;
      }
      drain_events();
      builds.push_back(build_lines(kept));
    };
    // Returns a change to be run later by `written`, so it captures its arguments by copy. The row
    // is read just before the edit, to give update_tenant the identity and values as they are now;
    // a null name leaves the name alone.
    auto edit = [&](std::int64_t key, const char* name, const char* periodicity) {
      return [=](TenantRegister& r) {
        std::optional<TenantRow> row;
        r.read_tenant(key, row);
        CustomerDataCustomer edited = row->record;
        if (name) edited.CompanyName = std::string(name);
        edited.RentPeriodicity = std::string(periodicity);
        return r.update_tenant(row->identity, row->record, edited);
      };
    };
    // An edit that moves a tenant across the periodicities and the order.
    kept[1].name = "T99999";
    kept[1].periodicity = "BIANNUAL";
    written(edit(2, "T99999", "Semestrielle"));
    // Position 4 is T00004, whose key is 5: the tenant deleted from the register just after.
    kept.erase(kept.begin() + 4);
    written([](TenantRegister& r) {
      std::optional<TenantRow> row;
      r.read_tenant(5, row);
      return r.delete_tenant(row->identity, row->record.CompanyName);
    });
    // SQLite gives a new row the highest key plus one, here size + 1. The name falls between
    // T00003 and T00005, so this row enters in the middle of the order although it is added last.
    kept.push_back({size + 1, "T00003b", "QUARTERLY", 12});
    written([](TenantRegister& r) {
      CustomerDataCustomer added;
      added.CompanyName = std::string("T00003b");
      added.RentPeriodicity = std::string("Trimestrielle");
      added.RentReview = std::string("Décembre");
      return r.add_tenant(added);
    });
    // Another program's change, which names no row, then one more edit.
    kept[0].periodicity = "QUARTERLY";
    // Goes past the window's register, so the refresh cannot know which row changed and must still
    // print the lines of a fresh build.
    ASSERT_TRUE(exec_sql("default_customer.db",
                         "UPDATE Customer SET RentPeriodicity='QUARTERLY' WHERE rowid=1", &error));
    EXPECT_TRUE(sqlite_of(probe).look_for_changes());
    drain_events();
    builds.push_back(build_lines(kept));
    kept[2].periodicity = "MONTHLY";
    written(edit(3, nullptr, "Mensuelle"));

    // The window goes first, as it may still print; then the writer, whose destruction has to
    // write out all it holds. From then on nothing adds to the output and it is read without the
    // mutex.
    window.reset();
    writer.reset();
    const std::string start_lines = "Contenu de pathDBCustomer : default_customer.db\n";
    // What the start prints before this line does not belong to a build and is checked by another
    // test, so it is cut off.
    const std::size_t grid = output.find(start_lines);
    ASSERT_NE(grid, std::string::npos);
    const std::string refreshes = output.substr(grid + start_lines.size());
    std::string expected;
    for (const std::string& build : builds) expected += build;
    // The texts are too long to be printed on a failure with 10,000 tenants, so only their sizes
    // and the place of the first difference are given. The form of std::mismatch with both ends
    // stops at the shorter text.
    EXPECT_TRUE(refreshes == expected)
        << refreshes.size() << " bytes of " << expected.size() << ", the first difference at "
        << std::mismatch(refreshes.begin(), refreshes.end(), expected.begin(), expected.end()).first -
               refreshes.begin();
  }
}

// The first frame shows the name column as it stays once every name is
// measured, though the widest name is neither the longest nor among the
// first rows: a register of 10,000 narrow names and one wide one near its
// end.
TEST_F(MainWindowTest, TheNameColumnOfTheFirstFrameIsTheOneOfEveryNameMeasured) {
  seed({});
  std::string error;
  // A recursive query makes the 10,000 narrow names within SQLite. The wide one is made of W,
  // which sorts after T, so it stands at the end of the list, far from the rows of the first
  // frame.
  ASSERT_TRUE(exec_sql("default_customer.db",
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                       "SELECT printf('Tiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii %05d', i), 'MONTHLY', 'MAY' FROM n;"
                       "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview) "
                       "VALUES ('WWWWWWWWWWWWWWWWWWWWWWWWW', 'MONTHLY', 'MAY');",
                       &error))
      << error;
  GlibCapture capture;
  auto window = start();
  BillingManagementProbe probe(*window);
  OverviewGrid& grid = probe.grid();
  window->show_all();
  // As the first frame's layout asks, before the main loop has run: the
  // name column does not expand, so that it has its own width.
  const int first = grid.column_widths(4000)[0];
  drain_events();
  // Makes the grid finish whatever measuring it has put off, so that the second width is based on
  // every name even if the loop has not got that far.
  grid.complete();
  EXPECT_EQ(grid.column_widths(4000)[0], first);
}
