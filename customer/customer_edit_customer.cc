#include "customer/customer_edit_customer.h"

CustomerEditCustomer::CustomerEditCustomer() : button_save("Enregistrer les modifications") {
  set_title("Modification d'un Locataire");
  box_form.pack_start(button_save, false, false, 0);
  button_save.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerEditCustomer::on_button_save_clicked));
  add(box_form);
}

void CustomerEditCustomer::show_edit_customer(const CustomerDataCustomer& c,
                                              std::optional<RowIdentity> row) {
  g_print("Nom société : %s\n", text_or_null(c.CompanyName));
  for (const FormInput& input : form_inputs()) {
    if (input.member == &CustomerDataCustomer::CadastralPlan)
      g_print("adresse bien louée : %s\n", text_or_null(c.RentedPropertyAddress));
    const Text& value = c.*input.member;
    if (input.entry) {
      // An absent value opens empty, never with the previous tenant's text.
      input.entry->set_text(displayable(value));
    } else {
      input.combo->set_active(value ? input.position_of(value->c_str()) : -1);
    }
  }
  shown_row = std::move(row);
  read_form(shown_form);
  show_all();
}

int CustomerEditCustomer::update_customer(const CustomerDataCustomer& c) {
  save_conflicted = false;
  if (!shown_row) {
    error_code = SQLITE_MISUSE;
    error_message = std::string("aucune ligne du registre n'est associee a ce formulaire");
    g_print("Erreur %s\n", error_message->c_str());
    return -1;
  }
  switch (update_row(*shown_row, shown_form, c)) {
    case RowWrite::done:
      CustomerDataCustomer::copy(c, shown_form);
      return 0;
    case RowWrite::conflict:
      save_conflicted = true;
      return -1;
    case RowWrite::failed:
      break;
  }
  return -1;
}

void CustomerEditCustomer::on_button_save_clicked() {
  read_form(data_customer);
  CustomerDataCustomer copy;
  CustomerDataCustomer::copy(data_customer, copy);
  if (update_customer(copy) == 0) {
    g_print("Enregistrement Modification\n");
    signal_customer_updated.emit();
    return;
  }
  g_print("Probleme dans l'enregistrement des modifications\n");
  if (!save_conflicted) {
    report_store_failure("Les modifications n'ont pas été enregistrées.",
                         [this] { button_save.clicked(); });
    return;
  }
  // What the user typed stays in the form; the grid shows the register as
  // it now is, so the tenant can be opened again from there.
  store_failure_dialog.report(
      "Les modifications n'ont pas été enregistrées.",
      "Ce locataire a été modifié ou supprimé ailleurs (dans une autre fenêtre de Velmora ou "
      "par un autre programme) depuis que vous l'avez ouvert. Rien n'a été écrit. La grille "
      "montre maintenant le registre tel qu'il est : rouvrez le locataire pour le modifier.");
  signal_customer_updated.emit();
}
