#include "customer/customer_add_customer.h"

CustomerAddCustomer::CustomerAddCustomer() : button_save("Enregistrer") {
  set_title("Ajout Locataire");
  box_form.pack_start(button_save, false, false, 0);
  button_save.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerAddCustomer::on_button_save_clicked));
  save_on_enter_in_last_input(button_save);
  save_form = [this] {
    button_save.clicked();
    return last_store_done;
  };
  unsaved_question = [] { return std::string("Enregistrer le nouveau locataire ?"); };
  add(box_form);
}

void CustomerAddCustomer::clear_entry() {
  for (const FormInput& input : form_inputs()) {
    if (input.entry) {
      input.entry->set_text("");
    } else {
      input.combo->set_active(0);
    }
  }
  remember_filled();
}

void CustomerAddCustomer::show_add_customer() {
  show_all();
  focus_first_input();
  present();
}

void CustomerAddCustomer::on_button_save_clicked() {
  last_store_done = false;
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  g_print("Bouton Ajouter Locataire\n");
  g_print("Base de donnee : %s\n", text_or_null(shared->printed_path()));
  // What was last saved stays so until this input is.
  CustomerDataCustomer typed;
  read_form(typed);
  if (refuse_blank_name(typed)) return;
  if (refuse_unreadable_input(typed, "Le locataire n'a pas été enregistré.")) return;
  CustomerDataCustomer::copy(typed, data_customer);
  const RegisterResult stored = shared->add_tenant(data_customer);
  if (!stored.done()) {
    // Keep what was typed on screen: hiding would lose it.
    report_failure("Le locataire n'a pas été enregistré.", stored,
                   [this] { button_save.clicked(); });
    return;
  }
  last_store_done = true;
  remember_filled();
  hide();
}
