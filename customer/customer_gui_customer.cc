/*
 * Builds the five-page tenant form and gives the windows derived from it the means to fill, read,
 * check and close it. A table ties each tenant input to a record member, and the loops that read,
 * compare and mark inputs go through that list; the billing details of the last page are handled
 * field by field. Snapshots taken by remember_filled() are what unsaved changes are measured
 * against, so a window has to take one after each filling. The refuse methods return true when the
 * save must stop, after showing the user the field or a message. The account label follows the
 * chosen IBAN code and the company's record in the register.
 */
#include "customer/customer_gui_customer.h"

#include "billing/billing_type.h"
#include "indexation/lease_clause.h"
#include "invoices/company_checks.h"
#include "invoices/company_record.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"
#include "invoices/tenant_checks.h"
#include "bank/sepa_mandate.h"
#include "register/tenant_details_write.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace {

// Leaves the first item chosen, so a new form has a value in each of these lists.
template <std::size_t N>
void fill_combo(Gtk::ComboBoxText& combo, const std::array<const char*, N>& items) {
  for (const char* item : items) combo.append(item);
  combo.set_active(0);
}

}  // namespace

CustomerGuiCustomer::CustomerGuiCustomer()
    : box_form(Gtk::ORIENTATION_VERTICAL, 0) {
  // Closing only hides, as for every tenant window, but asks first when
  // the form holds changes.
  close_through(*this, [this] { close_asking(); });

  using D = CustomerDataCustomer;
  // One line per tenant input. Pages count from 1 here, and the order of the lines is the order on
  // screen within a page. To add an input, add a line: layout, reading and change detection follow
  // from it.
  struct Row {
    int page;
    const char* label;
    FormInput input;
  };
  // Each input has either an entry or a combo, the other pointer being null; code that walks the
  // list tests the entry first and otherwise relies on the combo.
  const Row rows[] = {
      {1, "Code Comptable", {&entry_accounting_coding, nullptr, nullptr, &D::AccountingCoding}},
      {1, "Nom de la societe", {&entry_company_name, nullptr, nullptr, &D::CompanyName}},
      {1, "Nom du responsable", {&entry_responsible_name, nullptr, nullptr, &D::ResponsibleName}},
      {1, "Adresse locataire", {&entry_tenant_address, nullptr, nullptr, &D::TenantAddress}},
      {1, "Complément adresse locataire",
       {&entry_tenant_address_complement, nullptr, nullptr, &D::TenantAddressComplement}},
      {1, "Code postal locataire",
       {&entry_tenant_postal_code, nullptr, nullptr, &D::TenantPostalCode}},
      {1, "Telephone", {&entry_phone_number, nullptr, nullptr, &D::PhoneNumber}},
      {2, "Adresse du bien loué",
       {&entry_rented_property_address, nullptr, nullptr, &D::RentedPropertyAddress}},
      {2, "Plan cadastral", {&entry_cadastral_plan, nullptr, nullptr, &D::CadastralPlan}},
      {2, "Superficie batiment", {&entry_building_surface, nullptr, nullptr, &D::BuildingSurface}},
      {2, "Superficie terrain", {&entry_field_surface, nullptr, nullptr, &D::FieldSurface}},
      {3, "Debut bail (jj/mm/aa)", {&entry_rent_beginning, nullptr, nullptr, &D::RentBeginning}},
      {3, "Fin bail (jj/mm/aa)", {&entry_rent_ending, nullptr, nullptr, &D::RentEnding}},
      {3, "Révision du loyer", {nullptr, &combo_rent_review, INT_MONTH, &D::RentReview}},
      {3, "Loyer base Annuel H.T",
       {&entry_annual_rent_pre_tax, nullptr, nullptr, &D::AnnualRentPreTax}},
      {3, "Type d'indice", {&entry_index_type, nullptr, nullptr, &D::IndexType}},
      {3, "Trimestre de référence",
       {&entry_reference_quarter, nullptr, nullptr, &D::ReferenceQuarter}},
      {3, "Indice de base", {&entry_base_index, nullptr, nullptr, &D::BaseIndex}},
      {3, "Trimestre de revision",
       {nullptr, &combo_quarter_review, INT_QUARTERREVIEW, &D::QuarterReview}},
      {3, "Périodicité loyer ",
       {nullptr, &combo_rent_periodicity, INT_RENTPERIODICITY, &D::RentPeriodicity}},
      {4, "Nouvel indice", {&entry_new_index, nullptr, nullptr, &D::NewIndex}},
      {4, "indice précédent", {&entry_last_index, nullptr, nullptr, &D::LastIndex}},
      {4, "Depot de garantie H.T",
       {&entry_security_deposit_pre_tax, nullptr, nullptr, &D::SecurityDepositPreTax}},
      {4, "Depot de garantie TTC",
       {&entry_security_deposit_included_tax, nullptr, nullptr, &D::SecurityDepositIncludedTax}},
      {4, "Provisions pour charges",
       {&entry_provisions_for_expenses, nullptr, nullptr, &D::ProvisionsForExpenses}},
      {4, "Paiement charges sur justificatifs",
       {&entry_expenses_payment_receipt, nullptr, nullptr, &D::ExpensesPaymentReceipt}},
      {4, "Montant du dernier loyer annuel H.T",
       {&entry_last_annual_rental_pre_tax, nullptr, nullptr, &D::LastAnnualRentalPreTax}},
      {4, "Montant du dernier loyer HT et HC",
       {&entry_last_annual_rental_pre_tax_and_pre_charges, nullptr, nullptr,
        &D::LastAnnualRentalPreTaxAndPreCharges}},
      {4, "Montant du dernier loyer TTC et HC",
       {&entry_last_annual_rental_with_tax_and_pre_charges, nullptr, nullptr,
        &D::LastAnnualRentalWithTaxAndPreCharges}},
      {4, "Montant loyer HT avec charges",
       {&entry_last_annual_rental_pre_tax_and_charges, nullptr, nullptr,
        &D::LastAnnualRentalPreTaxAndCharges}},
      {4, "loyer TTC avec charges",
       {&entry_last_annual_rental_with_tax_and_charges, nullptr, nullptr,
        &D::LastAnnualRentalWithTaxAndCharges}},
      {4, "Code IBAN de la banque", {nullptr, &combo_iban_code, INT_CODEIBAN, &D::IbanCode}},
  };

  Gtk::Grid* pages[5];
  // Each page counts its own rows from 1. "Code Comptable" gets row 1 of the first page and "Nom
  // de la societe" row 2, while "Adresse du bien loué" starts again at row 1 on the second.
  int next_row[5] = {1, 1, 1, 1, 1};
  for (auto& page : pages) page = Gtk::make_managed<Gtk::Grid>();
  for (const Row& row : rows) {
    Gtk::Grid& grid = *pages[row.page - 1];
    Gtk::Widget* input = row.input.entry ? static_cast<Gtk::Widget*>(row.input.entry)
                                         : static_cast<Gtk::Widget*>(row.input.combo);
    const int grid_row = next_row[row.page - 1]++;
    auto* label = Gtk::make_managed<Gtk::Label>(row.label);
    // Names the input for screen readers and keyboard users.
    label->set_mnemonic_widget(*input);
    grid.attach(*label, 0, grid_row, 1, 1);
    grid.attach(*input, 1, grid_row, 1, 1);
    // This list alone has a third column, for the account its code stands for.
    if (row.input.combo == &combo_iban_code) grid.attach(label_iban_account, 2, grid_row, 1, 1);
    // The two vectors grow together, so index i names an input and its page in both. The page is
    // stored from 0, as the notebook counts: "Debut bail", on page 3, is stored as 2.
    inputs.push_back(row.input);
    input_pages.push_back(row.page - 1);
  }

  // These inputs belong to TenantDetails, not to the tenant record, so they stay out of the inputs
  // list. A new one must also be added to read_details() and show_details(), or it will be neither
  // saved nor filled.
  struct DetailRow {
    const char* label;
    Gtk::Widget* input;
  };
  const DetailRow detail_rows[] = {
      {"Ville", &entry_town},
      {"Pays", &entry_country},
      {"SIREN", &entry_siren},
      {"N° TVA intracommunautaire", &entry_vat_number},
      {"E-mail de facturation", &entry_billing_email},
      {"Adresse de facturation électronique", &entry_einvoice_address},
  };
  for (const DetailRow& row : detail_rows) {
    auto* label = Gtk::make_managed<Gtk::Label>(row.label);
    label->set_mnemonic_widget(*row.input);
    // The counter moves on only with the input, so that the label and its input share a row.
    pages[4]->attach(*label, 0, next_row[4], 1, 1);
    pages[4]->attach(*row.input, 1, next_row[4]++, 1, 1);
  }
  check_sme.set_label("PME");
  pages[4]->attach(check_sme, 1, next_row[4]++, 1, 1);
  auto* mandate_heading = Gtk::make_managed<Gtk::Label>();
  mandate_heading->set_markup("<b>Mandat de prélèvement SEPA</b>");
  mandate_heading->set_xalign(0);
  pages[4]->attach(*mandate_heading, 0, next_row[4]++, 2, 1);
  // The id comes first and the text shown second. The details keep the id, so "Récurrent (RCUR)"
  // is read as "RCUR", and the blank first choice means none.
  for (const char* scheme : {"", "CORE", "B2B"}) combo_mandate_scheme.append(scheme, scheme);
  combo_mandate_sequence.append("", "");
  combo_mandate_sequence.append("FRST", "Premier prélèvement (FRST)");
  combo_mandate_sequence.append("RCUR", "Récurrent (RCUR)");
  entry_mandate_reference.set_max_length(35);
  entry_mandate_signed.set_placeholder_text("jj/mm/aaaa");
  const DetailRow mandate_rows[] = {
      {sepa_mandate::kReference, &entry_mandate_reference},
      {sepa_mandate::kSigned, &entry_mandate_signed},
      {sepa_mandate::kScheme, &combo_mandate_scheme},
      {sepa_mandate::kSequence, &combo_mandate_sequence},
      {sepa_mandate::kDebtorIban, &entry_debtor_iban},
      {sepa_mandate::kDebtorBic, &entry_debtor_bic},
  };
  for (const DetailRow& row : mandate_rows) {
    auto* label = Gtk::make_managed<Gtk::Label>(row.label);
    label->set_mnemonic_widget(*row.input);
    pages[4]->attach(*label, 0, next_row[4], 1, 1);
    pages[4]->attach(*row.input, 1, next_row[4]++, 1, 1);
  }
  entry_town.set_hexpand(true);
  // Typing takes away the red mark that a refusal put on the field. These entries are not in the
  // inputs list, so the loop at the end of the constructor does not reach them.
  for (Gtk::Entry* entry : {&entry_town, &entry_country, &entry_siren, &entry_vat_number,
                            &entry_billing_email, &entry_einvoice_address, &entry_mandate_reference,
                            &entry_mandate_signed, &entry_debtor_iban, &entry_debtor_bic})
    entry->signal_changed().connect([entry] { entry->get_style_context()->remove_class("error"); });
  // Has to follow the filling of the two mandate lists, since an id can be selected only once it
  // exists.
  show_details(std::nullopt);

  fill_combo(combo_rent_review, billing_labels::months_fr);
  fill_combo(combo_quarter_review, billing_labels::quarters);
  fill_combo(combo_rent_periodicity, billing_labels::periodicities_fr);
  fill_combo(combo_iban_code, billing_labels::iban_codes);

  // One input per page takes the extra width, so labels keep theirs.
  entry_company_name.set_hexpand(true);
  entry_rented_property_address.set_hexpand(true);
  entry_rent_beginning.set_hexpand(true);
  entry_new_index.set_hexpand(true);

  label_iban_account.set_xalign(0);
  label_iban_account.set_margin_start(6);
  // Connected after the lists are filled, so filling them does not trigger it.
  combo_iban_code.signal_changed().connect(sigc::mem_fun(*this, &CustomerGuiCustomer::show_account));
  // Company changes are ignored while the window is hidden, so the account is read again at each
  // showing.
  signal_show().connect(sigc::mem_fun(*this, &CustomerGuiCustomer::show_account));

  const char* const tabs[] = {"Informations\nLocataires", "Informations\nBien Loué",
                              "Informations\nContrat", "Informations\nPaiement", "Facturation"};
  for (int page = 0; page < 5; ++page) {
    // A page scrolls on a small screen; the tabs and the window's buttons
    // stay in view.
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling, a page asks for the full width of its content and only its
    // height can shrink.
    scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    fit_to_screen(*scrolled, 40, 220);
    scrolled->add(*pages[page]);
    // Moving by keyboard to an input below the visible part scrolls the page to it.
    pages[page]->set_focus_vadjustment(scrolled->get_vadjustment());
    notebook.append_page(*scrolled, tabs[page]);
  }
  box_form.pack_start(notebook, true, true, 0);

  for (const FormInput& input : inputs) {
    if (!input.entry) continue;
    Gtk::Entry* entry = input.entry;
    entry->signal_changed().connect([entry] { entry->get_style_context()->remove_class("error"); });
  }
  // Gives the untouched form a snapshot, so that the choices preselected above do not count as
  // changes.
  remember_filled();
}

// Reads the widgets instead of keeping the record they were filled from: an absent value reads
// back as empty text, and compared with the record it would look like a change.
void CustomerGuiCustomer::remember_filled() {
  read_form(filled);
  read_details(filled_details);
}

// The accounting code comes from the first page and ties the details to their tenant. The version
// is left alone, since the form does not hold it; a caller that needs it keeps the details it read
// from the register.
void CustomerGuiCustomer::read_details(TenantDetails& details) const {
  details.accounting_code = entry_accounting_coding.get_text();
  details.town = entry_town.get_text();
  details.country = entry_country.get_text();
  details.siren = entry_siren.get_text();
  details.vat_number = entry_vat_number.get_text();
  details.billing_email = entry_billing_email.get_text();
  details.einvoice_address = entry_einvoice_address.get_text();
  details.sme = check_sme.get_active();
  details.mandate_reference = entry_mandate_reference.get_text();
  details.mandate_signed = entry_mandate_signed.get_text();
  details.mandate_scheme = combo_mandate_scheme.get_active_id();
  details.mandate_sequence = combo_mandate_sequence.get_active_id();
  details.debtor_iban = entry_debtor_iban.get_text();
  details.debtor_bic = entry_debtor_bic.get_text();
}

// Absent details are shown as a default TenantDetails, which replaces whatever the previous tenant
// left in the fields. The accounting code is not touched: it is filled with the tenant's record.
void CustomerGuiCustomer::show_details(const std::optional<TenantDetails>& details) {
  const TenantDetails shown = details.value_or(TenantDetails{});
  entry_town.set_text(shown.town);
  entry_country.set_text(shown.country);
  entry_siren.set_text(shown.siren);
  entry_vat_number.set_text(shown.vat_number);
  entry_billing_email.set_text(shown.billing_email);
  entry_einvoice_address.set_text(shown.einvoice_address);
  check_sme.set_active(shown.sme);
  entry_mandate_reference.set_text(shown.mandate_reference);
  const auto signed_on = CalendarDate::from_iso(shown.mandate_signed);
  // A date stored in ISO form is shown the French way; text that does not parse as one is shown as
  // stored, so it is not lost from view.
  entry_mandate_signed.set_text(signed_on ? signed_on->french() : shown.mandate_signed);
  combo_mandate_scheme.set_active_id(shown.mandate_scheme);
  combo_mandate_sequence.set_active_id(shown.mandate_sequence);
  entry_debtor_iban.set_text(shown.debtor_iban);
  entry_debtor_bic.set_text(shown.debtor_bic);
}

// Returns true when the details are refused. Normalising works on a copy, so the caller's details
// change only on success, when they receive the normalised values.
bool CustomerGuiCustomer::refuse_unusable_details(TenantDetails& details, const std::string& what) {
  TenantDetails checked = details;
  const std::optional<std::string> problem = normalise_details(checked);
  if (!problem) {
    details = checked;
    return false;
  }
  g_print("Saisie refusee : %s\n", problem->c_str());
  // Where the focus goes when the message names none of the fields below.
  Gtk::Widget* field = &entry_vat_number;
  const std::pair<const char*, Gtk::Widget*> named[] = {
      {"« SIREN »", &entry_siren},
      {"« N° TVA", &entry_vat_number},
      {sepa_mandate::kReference, &entry_mandate_reference},
      {sepa_mandate::kSigned, &entry_mandate_signed},
      {sepa_mandate::kScheme, &combo_mandate_scheme},
      {sepa_mandate::kSequence, &combo_mandate_sequence},
      {sepa_mandate::kDebtorIban, &entry_debtor_iban},
      {sepa_mandate::kDebtorBic, &entry_debtor_bic},
  };
  for (const auto& [name, widget] : named)
    if (problem->find(name) != std::string::npos && problem->find(name) < 6) field = widget;
  // The page is turned first, so that the field is on screen when it takes the focus.
  notebook.set_current_page(4);
  field->grab_focus();
  field->get_style_context()->add_class("error");
  store_failure_dialog.report(what, *problem +
                                        ". Corrigez ce champ : rien n'a été enregistré, et "
                                        "le formulaire garde ce que vous avez saisi.");
  return true;
}

// Only shows and marks the field; the message is left to the caller, which knows the register's
// reason.
void CustomerGuiCustomer::point_at_code() {
  notebook.set_current_page(0);
  entry_accounting_coding.grab_focus();
  entry_accounting_coding.get_style_context()->add_class("error");
}

// Compares what the widgets hold now with the snapshots, so text typed and then put back counts as
// no change. A hidden form has none to lose.
bool CustomerGuiCustomer::has_unsaved_changes() const {
  if (!get_visible()) return false;
  CustomerDataCustomer now;
  read_form(now);
  for (const FormInput& input : inputs)
    if (now.*input.member != filled.*input.member) return true;
  TenantDetails details;
  read_details(details);
  return !details.same_fields(filled_details);
}

// The way out for anything that would drop the input, such as closing or reloading: the action is
// handed over as `then` instead of being run here. The question and the save come from the derived
// window, with a plain wording when it set no question.
void CustomerGuiCustomer::settle_changes(std::function<void()> then) {
  unsaved.settle(has_unsaved_changes(), unsaved_question ? unsaved_question() : "Enregistrer ?",
                 save_form, std::move(then));
}

Gtk::MessageDialog* CustomerGuiCustomer::unsaved_question_shown() { return unsaved.shown(); }

void CustomerGuiCustomer::close_asking() {
  settle_changes([this] { hide(); });
}

void CustomerGuiCustomer::focus_first_input() {
  notebook.set_current_page(0);
  entry_accounting_coding.grab_focus();
}

// Enter activates a window's default button, so the button is made the default only while the last
// input has the focus; Enter elsewhere does not save through it. The handler keeps a reference to
// the button, which must therefore live as long as the signal can fire.
void CustomerGuiCustomer::save_on_enter_in_last_input(Gtk::Button& save) {
  Gtk::Entry& last = entry_last_annual_rental_with_tax_and_charges;
  save.set_can_default(true);
  last.set_activates_default(true);
  signal_set_focus().connect([this, &save, &last](Gtk::Widget* focus) {
    if (focus == &last)
      set_default(save);
    else
      unset_default();
  });
}

// Returns true when the name is blank and the save must stop.
bool CustomerGuiCustomer::refuse_blank_name(const CustomerDataCustomer& record) {
  if (!company_name_is_blank(record.CompanyName)) return false;
  g_print("Nom de la societe vide : rien n'est enregistre\n");
  notebook.set_current_page(0);
  entry_company_name.grab_focus();
  entry_company_name.get_style_context()->add_class("error");
  store_failure_dialog.report("Le locataire n'a pas été enregistré.",
                              "Un locataire doit avoir un nom : saisissez-le dans « Nom de la "
                              "societe ». Rien n'a été enregistré.");
  return true;
}

bool CustomerGuiCustomer::refuse_unreadable_input(const CustomerDataCustomer& record,
                                                  const std::string& what) {
  const std::optional<TenantInputProblem> problem = tenant_input_problem(record);
  if (!problem) return false;
  g_print("Saisie refusee : %s\n", problem->message.c_str());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Finds the input by the record member the problem names. A list is skipped, so a problem with
    // one gives the message without moving the focus.
    if (inputs[i].member != problem->member || !inputs[i].entry) continue;
    notebook.set_current_page(input_pages[i]);
    inputs[i].entry->grab_focus();
    inputs[i].entry->get_style_context()->add_class("error");
  }
  store_failure_dialog.report(what, problem->message +
                                        ". Corrigez ce champ : rien n'a été enregistré, et "
                                        "le formulaire garde ce que vous avez saisi.");
  return true;
}

// Writes each listed member, so nothing of the record's earlier content remains in them. An empty
// entry gives empty text, whereas a list without a choice gives an absent value.
void CustomerGuiCustomer::read_form(CustomerDataCustomer& record) const {
  for (const FormInput& input : inputs) {
    Text value;
    if (input.entry) {
      value = std::string(input.entry->get_text());
    } else if (input.combo->get_active_row_number() >= 0) {
      value = std::string(input.combo->get_active_text());
    }
    record.*input.member = std::move(value);
  }
}

void CustomerGuiCustomer::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  // Called again with another register, the form must stop following the first one.
  company_changed.disconnect();
  // A member function, so that the connection ends with the window.
  company_changed =
      shared.signal_changed.connect(sigc::mem_fun(*this, &CustomerGuiCustomer::on_company_changed));
}

void CustomerGuiCustomer::on_company_changed(const RegisterChange& change) {
  if (change.company && get_visible()) show_account();
}

// Needs both a chosen code and a register; without them the label is emptied, so that it never
// keeps an account that no longer applies.
void CustomerGuiCustomer::show_account() {
  const int code = combo_iban_code.get_active_row_number();
  if (code < 0 || !tenant_register) {
    label_iban_account.set_text("");
    return;
  }
  CompanyFields fields;
  bool exists = false;
  tenant_register->read_company(fields, exists);
  const CompanyRecord company = CompanyRecord::from_fields(fields);
  // Position 0 is the first account and any later position the second; the bank and the IBAN must
  // be picked by the same test.
  const Text& bank = code == 0 ? company.account1_bank : company.account2_bank;
  const Text& iban = code == 0 ? company.account1_iban : company.account2_iban;
  // An IBAN made only of spaces counts as undefined, like an absent or empty one.
  if (!iban || iban->find_first_not_of(" ") == std::string::npos) {
    label_iban_account.set_text("compte non défini");
    return;
  }
  const std::string named = bank && !bank->empty() ? displayable(bank) + " — " : "";
  // The label gets the masked IBAN, after the bank's name when there is one.
  label_iban_account.set_text(named + iban_masked(*iban));
}

// Meant for after a successful save, as its text says that the tenant is saved. A readable clause
// hides the notice left by an earlier save.
void CustomerGuiCustomer::tell_unreadable_clause(const CustomerDataCustomer& saved) {
  const std::optional<std::string> why = unreadable_clause(saved);
  if (!why) {
    if (clause_notice) clause_notice->hide();
    return;
  }
  g_print("Clause d'indexation illisible : %s\n", why->c_str());
  Gtk::Window* over = get_transient_for() ? get_transient_for() : this;
  // Not modal, so work can go on beside it. Assigning the new notice destroys the previous one.
  clause_notice = std::make_unique<Gtk::MessageDialog>(*over, "Le locataire est enregistré, mais sa clause "
                                                              "d'indexation ne peut pas être lue.",
                                                       false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_CLOSE, false);
  clause_notice->set_secondary_text(*why + ". Son loyer ne sera pas révisé tant que « Type d'indice », « Trimestre "
                                           "de revision » et l'indice ne seront pas lisibles.");
  // Hidden rather than destroyed, because the dialog is still emitting this signal; the object
  // goes when the next notice replaces it or with the window.
  clause_notice->signal_response().connect([this](int) { clause_notice->hide(); });
  clause_notice->present();
}
