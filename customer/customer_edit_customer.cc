#include "customer/customer_edit_customer.h"

#include "billing/billing_type.h"

CustomerEditCustomer::CustomerEditCustomer() : button_save("Enregistrer les modifications") {
  set_title("Modification d'un Locataire");
  box_form.pack_start(button_save, false, false, 0);
  button_save.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerEditCustomer::on_button_save_clicked));
  add(box_form);
}

void CustomerEditCustomer::show_edit_customer(const CustomerDataCustomer& c) {
  g_print("Nom société : %s\n", text_or_null(c.CompanyName));
  bool address_printed = false;
  for (const FormInput& input : form_inputs()) {
    const Text& value = c.*input.member;
    if (input.entry) {
      if (!address_printed && input.entry == &entry_cadastral_plan) {
        g_print("adresse bien louée : %s\n", text_or_null(c.RentedPropertyAddress));
        address_printed = true;
      }
      if (value) input.entry->set_text(displayable(value));
      continue;
    }
    const char* label = text_or_null(value);
    int position = -1;
    if (input.combo == &combo_rent_review) position = INT_MONTH(label);
    else if (input.combo == &combo_rent_periodicity) position = INT_RENTPERIODICITY(label);
    else if (input.combo == &combo_quarter_review) position = INT_QUARTERREVIEW(label);
    else if (input.combo == &combo_iban_code) position = INT_CODEIBAN(label);
    input.combo->set_active(position);
  }
  edited_company_name = c.CompanyName;
  show_all();
}

int CustomerEditCustomer::update_customer(const CustomerDataCustomer& c) {
  const std::string key = edited_company_name.value_or("");
  if (update_table_customer(c, key.c_str()) != 0) return -1;
  // The rows now bear the saved name; a second save must find them by it.
  edited_company_name = c.CompanyName;
  return 0;
}

void CustomerEditCustomer::on_button_save_clicked() {
  read_form(data_customer);
  CustomerDataCustomer copy;
  CustomerDataCustomer::copy(data_customer, copy);
  if (update_customer(copy) == 0) {
    g_print("Enregistrement Modification\n");
    signal_customer_updated.emit();
  } else {
    g_print("Probleme dans l'enregistrement des modifications\n");
    report_store_failure("Les modifications n'ont pas été enregistrées.");
  }
}
