#include "windows/customer_choose_customer.h"
#include "register/register_wait.h"

#include "shell/screen_fit.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace {

Gtk::TreeViewColumn* text_column(const char* title, const Gtk::TreeModelColumn<Glib::ustring>& column,
                                 int width) {
  auto* view_column = Gtk::make_managed<Gtk::TreeViewColumn>(title);
  auto* cell = Gtk::make_managed<Gtk::CellRendererText>();
  cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  view_column->pack_start(*cell, true);
  view_column->add_attribute(cell->property_text(), column);
  // Fixed sizes: the list is laid out without measuring every row.
  view_column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  view_column->set_fixed_width(width);
  view_column->set_resizable(true);
  view_column->set_expand(true);
  return view_column;
}

}  // namespace

CustomerChooseCustomer::CustomerChooseCustomer()
    : shown_model(tenants.store) {
  set_title("Modification Locataire");
  fit_default_size(*this, 640, 420);
  hide_on_delete();
  hide_on_escape(*this);

  list_customer.set_model(shown_model);
  list_customer.append_column(*text_column("Société", tenants.columns.name, 240));
  list_customer.append_column(*text_column("Adresse du bien loué", tenants.columns.address, 220));
  list_customer.append_column(*text_column("Périodicité", tenants.columns.periodicity, 110));
  list_customer.set_fixed_height_mode(true);
  list_customer.set_enable_search(false);  // the entry above searches
  list_customer.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        open(shown_model->get_iter(path));
      });

  entry_search.set_placeholder_text("Nom, adresse du bien ou code comptable");
  entry_search.signal_changed().connect(
      sigc::mem_fun(*this, &CustomerChooseCustomer::on_search_changed));
  entry_search.signal_activate().connect(sigc::mem_fun(*this, &CustomerChooseCustomer::open_chosen));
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

Glib::RefPtr<Gtk::TreeModelFilter> CustomerChooseCustomer::new_filter() {
  // The toolkit's own filter, not one derived in C++, and its visible
  // function through the toolkit's interface: both are called once per
  // tenant, and the wrapped forms cost several times the look-up.
  auto* made = GTK_TREE_MODEL_FILTER(
      gtk_tree_model_filter_new(GTK_TREE_MODEL(tenants.store->gobj()), nullptr));
  gtk_tree_model_filter_set_visible_func(made, &CustomerChooseCustomer::shows, this, nullptr);
  return Glib::wrap(made);
}

gboolean CustomerChooseCustomer::shows(GtkTreeModel* model, GtkTreeIter* row, gpointer self) {
  const TenantList::Entry* entry = static_cast<CustomerChooseCustomer*>(self)->tenants.entry_of(model, row);
  return entry && entry->matched;
}

void CustomerChooseCustomer::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &CustomerChooseCustomer::on_register_changed));
}

void CustomerChooseCustomer::on_register_changed(const RegisterChange& change) {
  if (!change.everything && change.keys.empty()) return;  // the company, the journal
  if (!get_visible() || pending_refresh.connected()) return;
  pending_refresh = Glib::signal_idle().connect([this] {
    // Not while a register call waits: once it is over.
    if (RegisterWait::under_way()) {
      sigc::slot<void()> later = sigc::track_obj([this] { refresh_view_choose_customer(); }, *this);
      RegisterWait::when_over([later] { later(); });
    } else {
      refresh_view_choose_customer();
    }
    return false;
  });
}

void CustomerChooseCustomer::refresh_view_choose_customer() {
  pending_refresh.disconnect();
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  std::vector<TenantRow> rows;
  const RegisterResult read = shared->read_tenants(rows);
  if (!read.done()) rows.clear();
  tenants.show(rows, list_customer, shown_model);
  apply_search();
  if (!read.done())
    report_failure("La liste des locataires n'a pas pu être lue.", read,
                   [this] { refresh_view_choose_customer(); });
}

void CustomerChooseCustomer::show_choose_customer() {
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

void CustomerChooseCustomer::apply_search() {
  // Matched beside the store: most keystrokes change nothing shown (every
  // tenant still matches "l", then "lo"), and then the list is left alone.
  bool changed = false, every = true;
  for (const auto& entry : tenants.entries()) {
    const bool matched = search.empty() || search.matches(entry->search);
    changed = changed || matched != entry->matched;
    entry->matched = matched;
    every = every && matched;
  }
  if (!changed) return;
  // Every tenant: the store itself. Otherwise a new filter, which reads
  // each row once as the list asks for them, where refiltering the one
  // shown signals every row to the list, several times slower.
  if (every) {
    filter.reset();
    shown_model = tenants.store;
  } else {
    filter = new_filter();
    shown_model = filter;
  }
  list_customer.set_model(shown_model);
}

int CustomerChooseCustomer::store_index(const Gtk::TreeModel::iterator& shown) {
  const auto row = filter ? filter->convert_iter_to_child_iter(shown) : shown;
  return tenants.store->get_path(row)[0];
}

bool CustomerChooseCustomer::on_entry_key(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Down && event->keyval != GDK_KEY_KP_Down) return false;
  // Down goes from the search to the list, on its first row.
  const auto first = shown_model->children().begin();
  if (!first) return true;
  list_customer.grab_focus();
  list_customer.set_cursor(shown_model->get_path(first));
  return true;
}

void CustomerChooseCustomer::open_chosen() {
  auto chosen = list_customer.get_selection()->get_selected();
  if (!chosen) chosen = shown_model->children().begin();
  if (chosen) open(chosen);
}

void CustomerChooseCustomer::open(const Gtk::TreeModel::iterator& shown) {
  if (!shown || !open_tenant) return;
  const int index = store_index(shown);
  if (index < 0 || static_cast<std::size_t>(index) >= tenants.size()) return;
  open_tenant(tenants.identity(index), index, [this] { hide(); });
}
