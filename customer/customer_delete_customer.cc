#include "customer/customer_delete_customer.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

CustomerDeleteCustomer::CustomerDeleteCustomer()
    : button_delete("Supprimer"), button_cancel("Annuler") {
  set_title("Supprimer un Locataire");
  set_default_size(300, 200);
  hide_on_delete();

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
  selection_current = false;

  select_table_customer();
  const int n = get_number_customer();
  g_print("DB dans DeleteCustomer : %s\n", text_or_null(path_database_customer));
  g_print("Nombre Locataire : %d\n", n);
  for (int i = 0; i < n; ++i) {
    const Text& name = list_data_customer[i].CompanyName;
    g_print("Nom Compagnie: %s\n", text_or_null(name));
    list_box_customer.insert(*Gtk::make_managed<Gtk::Label>(displayable(name)), i);
  }
  list_box_customer.show_all();
}

void CustomerDeleteCustomer::show_delete_customer() { show_all(); }

void CustomerDeleteCustomer::on_row_activated(Gtk::ListBoxRow*) {
  Gtk::ListBoxRow* selected = list_box_customer.get_selected_row();
  index_selected = selected ? selected->get_index() : -1;
  selection_current = index_selected >= 0;
}

void CustomerDeleteCustomer::on_button_delete_clicked() {
  if (!selection_current || index_selected >= get_number_customer()) {
    g_print("Aucun locataire choisi : rien n'est supprime\n");
    return;
  }
  const CustomerDataCustomer& tenant = list_data_customer[index_selected];
  g_print("Suppresionn du Locataire numero : %d %s\n", index_selected,
          text_or_null(tenant.CompanyName));
  // The tenant goes by name; a row with no name is matched as empty.
  const std::string name = tenant.CompanyName.value_or("");
  delete_table_customer(name.c_str());
  refresh_view_delete_customer();
}

void CustomerDeleteCustomer::on_button_cancel_clicked() { hide(); }
