/*
 * Shows the tenants, narrows them by a search and opens the chosen one through open_tenant. `all`
 * holds the rows and `search` the query; a change to either ends in apply_search, which puts the
 * matching rows in `tenants`. The rows come from overview_rows when it is set, with follow()
 * bringing later changes, or else from a register read that is repeated when the register changes.
 * Hiding the window empties both lists, so show_choose_customer fetches the rows before presenting
 * it.
 */
#include "windows/customer_choose_customer.h"
#include "register/register_wait.h"

#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace {

Gtk::TreeViewColumn* text_column(const char* title, int column, int width) {
  auto* view_column = Gtk::make_managed<Gtk::TreeViewColumn>(title);
  auto* cell = Gtk::make_managed<Gtk::CellRendererText>();
  cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  view_column->pack_start(*cell, true);
  view_column->add_attribute(*cell, "text", column);
  // Fixed sizes: the list is laid out without measuring every row.
  view_column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  view_column->set_fixed_width(width);
  view_column->set_resizable(true);
  view_column->set_expand(true);
  return view_column;
}

}  // namespace

CustomerChooseCustomer::CustomerChooseCustomer() {
  set_title("Modification Locataire");
  fit_default_size(*this, 640, 420);
  hide_on_delete();
  hide_on_escape(*this);

  list_customer.set_model(tenants.model());
  list_customer.append_column(*text_column("Société", TenantRowsModel::name, 240));
  list_customer.append_column(*text_column("Adresse du bien loué", TenantRowsModel::address, 220));
  list_customer.append_column(*text_column("Périodicité", TenantRowsModel::periodicity, 110));
  // GTK allows this mode only when every column has fixed sizing, which text_column sets. A column
  // added here any other way has to do the same.
  list_customer.set_fixed_height_mode(true);
  list_customer.set_enable_search(false);  // the entry above searches
  list_customer.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        open(tenants.model()->get_iter(path));
      });
  // Closed, it holds no rows: opened, it takes the overview's as they are.
  signal_hide().connect([this] {
    all = OverviewSnapshot{};
    tenants.show({}, list_customer);
  });

  entry_search.set_placeholder_text("Nom, adresse du bien ou code comptable");
  entry_search.signal_changed().connect(
      sigc::mem_fun(*this, &CustomerChooseCustomer::on_search_changed));
  entry_search.signal_activate().connect(sigc::mem_fun(*this, &CustomerChooseCustomer::open_chosen));
  // Connected with false to run before the entry's own key handling, which would otherwise deal
  // with the Down key first.
  entry_search.signal_key_press_event().connect(
      sigc::mem_fun(*this, &CustomerChooseCustomer::on_entry_key), false);

  auto* label = Gtk::make_managed<Gtk::Label>("_Rechercher un locataire :", true);
  label->set_mnemonic_widget(entry_search);
  label->set_halign(Gtk::ALIGN_START);
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->add(list_customer);
  auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  layout->set_border_width(6);
  layout->pack_start(*label, false, false, 0);
  layout->pack_start(entry_search, false, false, 0);
  layout->pack_start(*scrolled, true, true, 0);
  add(*layout);
}

// The former connection is dropped before the new one is made, so a second call does not have each
// change handled twice.
void CustomerChooseCustomer::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &CustomerChooseCustomer::on_register_changed));
}

void CustomerChooseCustomer::on_register_changed(const RegisterChange& change) {
  if (!change.everything && change.keys.empty()) return;  // the company, the journal
  // Shared rows are followed as the main window changes them.
  if (overview_rows || !get_visible() || pending_refresh.connected()) return;
  pending_refresh = Glib::signal_idle().connect([this] {
    // Not while a register call waits: once it is over.
    if (RegisterWait::under_way()) {
      // track_obj ties the slot to this window: if the window is destroyed before the wait ends,
      // the slot is emptied and calling it does nothing. The bare lambda would keep a dangling
      // pointer.
      sigc::slot<void()> later = sigc::track_obj([this] { refresh_view_choose_customer(); }, *this);
      RegisterWait::when_over([later] { later(); });
    } else {
      refresh_view_choose_customer();
    }
    return false;
  });
}

void CustomerChooseCustomer::refresh_view_choose_customer() {
  // A refresh asked for directly makes the waiting one needless.
  pending_refresh.disconnect();
  if (overview_rows) {
    all = overview_rows();
    apply_search();
    return;
  }
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  std::vector<TenantRow> rows;
  const RegisterResult read = shared->read_overview(rows);
  // After a failed read the list is emptied rather than left partly filled. The failure is
  // reported last, once the list shows this state, with a retry that runs the whole refresh again.
  if (!read.done()) rows.clear();
  // The model's rows stay alive in the snapshot.
  all = snapshot_of(make_overview(std::move(rows), read.done(), own_rules, own_counters));
  apply_search();
  if (!read.done())
    report_failure("La liste des locataires n'a pas pu être lue.", read,
                   [this] { refresh_view_choose_customer(); });
}

// Ignored while hidden, so that the rows released on closing are not taken back.
void CustomerChooseCustomer::follow(const OverviewSnapshot& rows) {
  if (!get_visible()) return;
  all = rows;
  apply_search();
}

void CustomerChooseCustomer::show_choose_customer() {
  // Clearing the text emits "changed" at once, unlike GtkSearchEntry's delayed "search-changed",
  // so `search` is already empty when the refresh below applies it.
  entry_search.set_text("");
  refresh_view_choose_customer();
  show_all();
  entry_search.grab_focus();
  present();
}

void CustomerChooseCustomer::on_search_changed() {
  search = TenantSearch(entry_search.get_text().raw());
  apply_search();
}

// Keeps the order of `all`, since matches are collected in one pass. `all.rows` is null once the
// window was hidden, and the list is then empty. The rows are pointers, so filtering copies no
// tenant.
void CustomerChooseCustomer::apply_search() {
  std::vector<OverviewRows::Row> matched;
  if (all.rows) {
    if (search.empty()) {
      matched.assign(all.rows->begin(), all.rows->end());
    } else {
      for (const OverviewRows::Row& row : *all.rows)
        if (search.matches(row->search)) matched.push_back(row);
    }
  }
  // Most keystrokes change little of what is shown (every tenant still
  // matches "l", then "lo"): only the rows that go or come are told.
  tenants.show(std::move(matched), list_customer);
}

bool CustomerChooseCustomer::on_entry_key(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Down && event->keyval != GDK_KEY_KP_Down) return false;
  // Down goes from the search to the list, on its first row.
  const auto first = tenants.model()->children().begin();
  // With no match there is no row to go to, but the key is still consumed and the focus stays in
  // the entry.
  if (!first) return true;
  list_customer.grab_focus();
  list_customer.set_cursor(tenants.model()->get_path(first));
  return true;
}

// With nothing selected, Enter opens the first row shown; with an empty list, begin() gives no row
// and nothing opens.
void CustomerChooseCustomer::open_chosen() {
  auto chosen = list_customer.get_selection()->get_selected();
  if (!chosen) chosen = tenants.model()->children().begin();
  if (chosen) open(chosen);
}

void CustomerChooseCustomer::open(const Gtk::TreeModel::iterator& shown) {
  if (!shown || !open_tenant) return;
  const int shown_index = tenants.index_of(shown);
  if (shown_index < 0) return;
  const OverviewTenant& tenant = tenants[static_cast<std::size_t>(shown_index)];
  // Its place in the register's order, as the grid numbers it.
  int index = shown_index;
  if (all.rows) {
    const auto& rows = *all.rows;
    // Turns the place in the filtered list into the place in `all`, by comparing addresses, as
    // both lists point to the same tenants. With A, B, C, D in `all` and a search that shows B and
    // D, opening D starts from 1 and passes on 3. If the tenant is not found, the place shown is
    // kept.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].get() == &tenant) {
        index = static_cast<int>(i);
        break;
      }
  }
  open_tenant(tenant.identity, index, [this] { hide(); });
}
