#include "customer/customer_add_customer.h"

#include "register/tenant_details_write.h"

#include <algorithm>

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
  show_details(std::nullopt);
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
  TenantDetails details;
  read_details(details);
  if (refuse_unusable_details(details, "Le locataire n'a pas été enregistré.")) return;
  // Details need a code of their own: looked at before the tenant is
  // added, so that a refusal adds nothing.
  std::vector<TenantRow> before;
  if (!details.blank()) {
    if (const RegisterResult read = shared->read_tenants(before); !read.done()) {
      report_failure("Le locataire n'a pas été enregistré.", read, [this] { button_save.clicked(); });
      return;
    }
    std::vector<std::string> others;
    for (const TenantRow& row : before)
      if (row.record.AccountingCoding == details.accounting_code)
        others.push_back(row.record.CompanyName.value_or(""));
    if (auto refusal = details_code_refusal(details, others)) {
      g_print("Saisie refusee : %s\n", refusal->c_str());
      point_at_code();
      store_failure_dialog.report("Le locataire n'a pas été enregistré.",
                                  *refusal + ". Rien n'a été enregistré, et le formulaire garde "
                                             "ce que vous avez saisi.");
      return;
    }
  }
  CustomerDataCustomer::copy(typed, data_customer);
  const RegisterResult stored = shared->add_tenant(data_customer);
  if (!stored.done()) {
    // Keep what was typed on screen: hiding would lose it.
    report_failure("Le locataire n'a pas été enregistré.", stored,
                   [this] { button_save.clicked(); });
    return;
  }
  if (!details.blank()) {
    std::vector<TenantRow> after;
    RegisterResult written = shared->read_tenants(after);
    auto added = std::find_if(after.begin(), after.end(), [&](const TenantRow& row) {
      return row.record.CompanyName == data_customer.CompanyName &&
             std::none_of(before.begin(), before.end(), [&](const TenantRow& old) {
               return old.identity.key == row.identity.key;
             });
    });
    if (written.done() && added != after.end())
      written = shared->update_tenant_and_details(added->identity, added->record, added->record,
                                                  std::nullopt, details);
    else if (written.done())
      written = RegisterResult::with(RegisterOutcome::conflict,
                                     "le locataire ajouté n'a pas été retrouvé");
    if (!written.done()) {
      // The tenant is there: saving again would add it twice.
      g_print("Erreur %s\n", written.reason.c_str());
      store_failure_dialog.report("Le locataire a été enregistré sans ses données de facturation.",
                                  written.reason + ". Saisissez-les dans Locataires > Modification "
                                                   "Locataire > Facturation.");
    }
  }
  last_store_done = true;
  remember_filled();
  hide();
  tell_unreadable_clause(typed);
}
