/*
 * A window that lists the tenants by company name and deletes the one selected. Each reload
 * rebuilds the list box and shown_tenants together, so a row's index in one is its index in the
 * other; a deletion takes the identity kept there and hands it to the register. Changes announced
 * by the register queue one reload for when the main loop is idle, and only while the window is
 * visible. The register must be handed over before the first reload.
 */
#include "customer/customer_delete_customer.h"

#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

CustomerDeleteCustomer::CustomerDeleteCustomer()
    : button_delete("Supprimer"), button_cancel("Annuler") {
  set_title("Supprimer un Locataire");
  set_default_size(300, 200);
  hide_on_delete();
  hide_on_escape(*this);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->add(list_box_customer);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  buttons->pack_start(button_delete, false, false, 0);
  buttons->pack_start(button_cancel, false, false, 0);

  auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  layout->pack_start(*scrolled, true, true, 0);
  layout->pack_start(*buttons, false, false, 0);
  add(*layout);

  button_delete.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_button_delete_clicked));
  button_cancel.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_button_cancel_clicked));
  list_box_customer.signal_row_activated().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_row_activated));
}

// Hides the base version, which is not virtual, so it must be called on this type: through a
// CustomerCustomer reference the pointer would be set but no change heard. Dropping the old
// connection first keeps a second call from answering each change twice.
void CustomerDeleteCustomer::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_register_changed));
}

void CustomerDeleteCustomer::on_register_changed(const RegisterChange& change) {
  if (!change.everything && change.keys.empty()) return;  // the company, the journal
  // Several changes before the idle moment share one reload, and a hidden window queues none.
  if (!get_visible() || pending_refresh.connected()) return;
  // Once the action that changed the register is over: a deletion here
  // reloads the list itself.
  pending_refresh = Glib::signal_idle().connect([this] {
    refresh_view_delete_customer();
    return false;
  });
}

void CustomerDeleteCustomer::refresh_view_delete_customer() {
  // Cancels a reload still queued, since this one already does its work.
  pending_refresh.disconnect();
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  // The choice follows its tenant through the reload.
  Gtk::ListBoxRow* selected = list_box_customer.get_selected_row();
  std::optional<std::int64_t> chosen;
  // An index of -1 becomes a huge unsigned number and fails the test too.
  if (selected && static_cast<std::size_t>(selected->get_index()) < shown_tenants.size())
    chosen = shown_tenants[selected->get_index()].row.key;

  // The list box wraps each label in a row of its own, so destroying the row takes the label with
  // it.
  for (Gtk::Widget* row : list_box_customer.get_children()) gtk_widget_destroy(row->gobj());
  shown_tenants.clear();

  // A register that could not be read lists nothing: the previous list
  // would look current.
  std::vector<TenantRow> rows;
  const RegisterResult read = shared->read_overview(rows);
  if (!read.done()) rows.clear();
  g_print("DB dans DeleteCustomer : %s\n", text_or_null(shared->printed_path()));
  g_print("Nombre Locataire : %d\n", static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Text& name = rows[i].record.CompanyName;
    g_print("Nom Compagnie: %s\n", text_or_null(name));
    list_box_customer.insert(*Gtk::make_managed<Gtk::Label>(displayable(name)),
                             static_cast<int>(i));
    shown_tenants.push_back({name, rows[i].identity});
  }
  list_box_customer.show_all();
  // Matched on the key, not the position: if the tenant at index 3 is chosen and the one at index
  // 1 goes while the others keep their order, the choice moves to index 2. A tenant no longer
  // listed leaves nothing selected.
  if (chosen) {
    for (std::size_t i = 0; i < shown_tenants.size(); ++i)
      if (shown_tenants[i].row.key == *chosen)
        list_box_customer.select_row(*list_box_customer.get_row_at_index(static_cast<int>(i)));
  }
  // Reported last, once the list and shown_tenants are both empty. A retry therefore starts with
  // no choice to restore.
  if (!read.done())
    report_failure("La liste des locataires n'a pas pu être lue.", read,
                   [this] { refresh_view_delete_customer(); });
}

// Does not read the register: changes missed while hidden appear only after
// refresh_view_delete_customer.
void CustomerDeleteCustomer::show_delete_customer() { show_all(); }

void CustomerDeleteCustomer::on_row_activated(Gtk::ListBoxRow*) {
  Gtk::ListBoxRow* selected = list_box_customer.get_selected_row();
  index_selected = selected ? selected->get_index() : -1;
}

void CustomerDeleteCustomer::on_button_delete_clicked() {
  // The row shown selected, whether the mouse or the keyboard chose it.
  Gtk::ListBoxRow* selected = list_box_customer.get_selected_row();
  const int index = selected ? selected->get_index() : -1;
  if (index < 0 || static_cast<std::size_t>(index) >= shown_tenants.size()) {
    g_print("Aucun locataire choisi : rien n'est supprime\n");
    return;
  }
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  index_selected = index;
  // A copy, because the reload below clears shown_tenants.
  const ShownTenant tenant = shown_tenants[index];
  g_print("Suppresionn du Locataire numero : %d %s\n", index, text_or_null(tenant.name));
  const RegisterResult deleted = shared->delete_tenant(tenant.row, tenant.name);
  switch (deleted.outcome) {
    case RegisterOutcome::done:
      refresh_view_delete_customer();
      break;
    // The row no longer matches what was listed, so no retry is passed and the list is read again
    // for a fresh choice.
    case RegisterOutcome::conflict:
      store_failure_dialog.report(
          "Le locataire n'a pas été supprimé.",
          "Ce locataire a été modifié ou supprimé ailleurs (dans une autre fenêtre de Velmora "
          "ou par un autre programme) depuis l'affichage de la liste. Rien n'a été supprimé. La "
          "liste montre maintenant le registre tel qu'il est.");
      refresh_view_delete_customer();
      break;
    default:
      // The list stays as shown, its choice with it, so that trying again
      // deletes the same tenant.
      report_failure("Le locataire n'a pas été supprimé.", deleted,
                     [this] { button_delete.clicked(); });
      break;
  }
}

void CustomerDeleteCustomer::on_button_cancel_clicked() { hide(); }
