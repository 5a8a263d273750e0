#include "customer/customer_delete_customer.h"

#include "shell/window_keys.h"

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

void CustomerDeleteCustomer::refresh_view_delete_customer() {
  for (Gtk::Widget* row : list_box_customer.get_children()) gtk_widget_destroy(row->gobj());
  shown_tenants.clear();

  // A register that could not be read lists nothing: the previous list
  // would look current.
  const bool read = select_table_customer() == 0;
  const int n = read ? get_number_customer() : 0;
  g_print("DB dans DeleteCustomer : %s\n", text_or_null(path_database_customer));
  g_print("Nombre Locataire : %d\n", n);
  for (int i = 0; i < n; ++i) {
    const Text& name = list_data_customer[i].CompanyName;
    g_print("Nom Compagnie: %s\n", text_or_null(name));
    list_box_customer.insert(*Gtk::make_managed<Gtk::Label>(displayable(name)), i);
    shown_tenants.push_back({name, get_row_identity(i)});
  }
  list_box_customer.show_all();
  if (!read)
    report_store_failure("La liste des locataires n'a pas pu être lue.",
                         [this] { refresh_view_delete_customer(); });
}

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
  index_selected = index;
  const ShownTenant tenant = shown_tenants[index];
  g_print("Suppresionn du Locataire numero : %d %s\n", index, text_or_null(tenant.name));
  if (!tenant.row) {
    error_code = SQLITE_MISUSE;
    error_message = std::string("ce locataire n'a pas d'identifiant de ligne dans le registre");
    g_print("Erreur requete : %s\n", error_message->c_str());
    report_store_failure("Le locataire n'a pas été supprimé.");
    return;
  }
  switch (delete_row(*tenant.row, tenant.name.value_or("").c_str())) {
    case RowWrite::done:
      refresh_view_delete_customer();
      break;
    case RowWrite::conflict:
      store_failure_dialog.report(
          "Le locataire n'a pas été supprimé.",
          "Ce locataire a été modifié ou supprimé ailleurs (dans une autre fenêtre de Velmora "
          "ou par un autre programme) depuis l'affichage de la liste. Rien n'a été supprimé. La "
          "liste montre maintenant le registre tel qu'il est.");
      refresh_view_delete_customer();
      break;
    case RowWrite::failed:
      // The list stays as shown, its choice with it, so that trying again
      // deletes the same tenant.
      report_store_failure("Le locataire n'a pas été supprimé.",
                           [this] { button_delete.clicked(); });
      break;
  }
}

void CustomerDeleteCustomer::on_button_cancel_clicked() { hide(); }
