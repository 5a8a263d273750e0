/*
 * Drives the tenant windows for adding, editing, deleting, choosing and creating a register file
 * through their real widgets, then checks what reached the SQLite file. Fixture tests start from a
 * fresh database in a temporary directory, with one SqliteRegister that is handed to the windows
 * by set_register. Input goes in through entries, clicks and key presses; results are read back
 * with query on the file itself, and printed text with GlibCapture. Changes made "elsewhere" are
 * SQL statements run on the file behind the window's back. Question and failure dialogs are
 * answered after the click that opened them, while the file chooser holds up its caller and is
 * answered from a timer set beforehand.
 */
#include "customer/customer_add_customer.h"
#include "windows/customer_choose_customer.h"
#include "customer/customer_delete_customer.h"
#include "customer/customer_edit_customer.h"
#include "customer/customer_save_customer.h"
#include "customer/tenant_store.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/treeview.h>
#include <gtkmm/notebook.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Test access to the form's protected parts.
class FormProbe : public CustomerAddCustomer {
 public:
  using CustomerGuiCustomer::form_inputs;
  using CustomerGuiCustomer::store_failure_dialog;
};

// Edit-window counterpart of the probe above: the using-declaration makes an inherited member
// public here, so a test can look at the failure dialog.
class FormEditProbe : public CustomerEditCustomer {
 public:
  using CustomerGuiCustomer::store_failure_dialog;
};

// Collects the texts by making each row active in turn, since get_active_text gives the text of
// the active row alone. The combo is really changed on the way, so any handler on its change
// signal runs too.
std::vector<std::string> combo_items(Gtk::ComboBoxText& combo) {
  std::vector<std::string> items;
  // The row number is -1 when no item is chosen, and set_active(-1) at the end brings that state
  // back just as well.
  const int active = combo.get_active_row_number();
  for (int i = 0; i < static_cast<int>(combo.get_model()->children().size()); ++i) {
    combo.set_active(i);
    items.push_back(combo.get_active_text());
  }
  // Without this the combo would stay on its last row, 11 for the months, and the later check that
  // the four combos start on row 0 would fail.
  combo.set_active(active);
  return items;
}

// GoogleTest builds a new instance for every test, so tests share neither the directory nor the
// database and may run in any order.
class TenantWindowsTest : public testing::Test {
 protected:
  // Creates the empty register on disk first and opens the shared one on it afterwards. A failed
  // ASSERT here makes GoogleTest skip the test body, so no test runs without its table.
  void SetUp() override {
    db_path = dir.file("tenants.db");
    TenantStore creator;
    creator.set_path_database_customer(db_path.c_str());
    GlibCapture quiet;
    ASSERT_EQ(creator.create_database(), 0);
    shared = std::make_unique<SqliteRegister>(db_path);
  }

  // Stores tenants the way the add window does.
  void add_tenant(const std::string& name, const std::string& rent = "1000",
                  int periodicity = 0) {
    // Going through the window rather than an INSERT gives rows the stored forms users get: the
    // rent "1000" reads back as 1000.0 and periodicity 0 as MONTHLY. Tests that need NULLs or odd
    // values insert them by SQL instead.
    CustomerAddCustomer add;
    add.set_register(*shared);
    // Puts the combos on their first item, so the fields a test does not name are the same for
    // each tenant added.
    add.clear_entry();
    add.entry_company_name.set_text(name);
    add.entry_annual_rent_pre_tax.set_text(rent);
    add.combo_rent_periodicity.set_active(periodicity);
    GlibCapture quiet;
    add.button_save.clicked();
  }

  // Members are destroyed in reverse order of declaration: the register goes first and the
  // directory that holds its file last. Keep dir above the two others.
  TempDir dir;
  std::string db_path;
  std::unique_ptr<SqliteRegister> shared;
};

}  // namespace

// Pins the layout cell by cell: notebook page, then the grid in it, then column 0 for the label
// and column 1 for the input. It needs no database, hence a plain TEST without the fixture.
TEST(TenantForm, PagesRowsLabelsAndStartingItems) {
  FormProbe form;
  EXPECT_FALSE(form.get_visible());
  auto* notebook = find_first<Gtk::Notebook>(form.box_form);
  ASSERT_NE(notebook, nullptr);
  // An ASSERT, because the loops below dereference get_nth_page for these numbers, and that
  // returns null for a page that does not exist.
  ASSERT_EQ(notebook->get_n_pages(), 5);
  const char* const tabs[] = {"Informations\nLocataires", "Informations\nBien Loué",
                              "Informations\nContrat", "Informations\nPaiement", "Facturation"};
  for (int page = 0; page < 5; ++page)
    EXPECT_EQ(notebook->get_tab_label_text(*notebook->get_nth_page(page)), tabs[page]);

  // Ties a label to the widget expected beside it. The widget is compared by address, so two
  // inputs swapped in the grid are caught even when both labels are right.
  struct Place {
    int page, row;
    const char* label;
    Gtk::Widget* input;
  };
  // A sample of rows per page, not the full list; the child counts further down cover the rest.
  // Texts are compared exactly, so the trailing space in "Périodicité loyer " counts.
  const Place places[] = {
      {0, 1, "Code Comptable", &form.entry_accounting_coding},
      {0, 2, "Nom de la societe", &form.entry_company_name},
      {0, 7, "Telephone", &form.entry_phone_number},
      {1, 1, "Adresse du bien loué", &form.entry_rented_property_address},
      {1, 4, "Superficie terrain", &form.entry_field_surface},
      {2, 3, "Révision du loyer", &form.combo_rent_review},
      {2, 8, "Trimestre de revision", &form.combo_quarter_review},
      {2, 9, "Périodicité loyer ", &form.combo_rent_periodicity},
      {3, 2, "indice précédent", &form.entry_last_index},
      {3, 11, "loyer TTC avec charges", &form.entry_last_annual_rental_with_tax_and_charges},
      {3, 12, "Code IBAN de la banque", &form.combo_iban_code},
      {4, 1, "Ville", &form.entry_town},
      {4, 2, "Pays", &form.entry_country},
      {4, 3, "SIREN", &form.entry_siren},
      {4, 4, "N° TVA intracommunautaire", &form.entry_vat_number},
      {4, 5, "E-mail de facturation", &form.entry_billing_email},
      {4, 6, "Adresse de facturation électronique", &form.entry_einvoice_address},
      {4, 9, "Référence du mandat (RUM)", &form.entry_mandate_reference},
      {4, 14, "BIC du locataire", &form.entry_debtor_bic},
  };
  for (const Place& place : places) {
    auto* grid = find_first<Gtk::Grid>(*notebook->get_nth_page(place.page));
    ASSERT_NE(grid, nullptr);
    // The cast gives null both for an empty cell and for a widget that is not a label, and the
    // ASSERT below stops before either is used.
    auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(0, place.row));
    ASSERT_NE(label, nullptr) << place.label;
    EXPECT_EQ(label->get_text(), place.label);
    EXPECT_EQ(grid->get_child_at(1, place.row), place.input) << place.label;
    // Row 0 stays empty on the pages visited, which is why the row numbers in the table start at
    // 1.
    EXPECT_EQ(grid->get_child_at(0, 0), nullptr);
  }
  // A label and an input per row; beside the bank code, which account it
  // names.
  const int rows_per_page[] = {7, 4, 9, 12};
  // The first three pages must hold 14, 8 and 18 children, two per row. The fourth holds 2 × 12 +
  // 1 = 25, the extra one being the account label checked just after.
  for (int page = 0; page < 4; ++page) {
    auto* grid = find_first<Gtk::Grid>(*notebook->get_nth_page(page));
    EXPECT_EQ(grid->get_children().size(), 2u * rows_per_page[page] + (page == 3 ? 1 : 0));
  }
  EXPECT_EQ(find_first<Gtk::Grid>(*notebook->get_nth_page(3))->get_child_at(2, 12),
            &form.label_iban_account);
  // 32 is 7 + 4 + 9 + 12, the rows of the first four pages, and also the number of columns the
  // save-dialog test expects in Customer. A new input on those pages changes this number and the
  // row counts together.
  EXPECT_EQ(form.form_inputs().size(), 32u);
  // Under the six rows of "Facturation", the choice "PME", yes at first.
  EXPECT_EQ(find_first<Gtk::Grid>(*notebook->get_nth_page(4))->get_child_at(1, 7), &form.check_sme);
  EXPECT_EQ(form.check_sme.get_label(), "PME");
  EXPECT_TRUE(form.check_sme.get_active());
  EXPECT_EQ(form.entry_country.get_text(), "France");

  EXPECT_EQ(combo_items(form.combo_rent_review),
            (std::vector<std::string>{"Janvier", "Février", "Mars", "Avril", "Mai", "Juin",
                                      "Juillet", "Août", "Septembre", "Octobre", "Novembre",
                                      "Décembre"}));
  EXPECT_EQ(combo_items(form.combo_quarter_review),
            (std::vector<std::string>{"1er Trimestre", "2eme Trimestre", "3eme Trimestre",
                                      "4eme Trimestre"}));
  EXPECT_EQ(combo_items(form.combo_rent_periodicity),
            (std::vector<std::string>{"Mensuelle", "Trimestrielle", "Semestrielle"}));
  EXPECT_EQ(combo_items(form.combo_iban_code),
            (std::vector<std::string>{"Code IBAN 1", "Code IBAN 2"}));
  // Runs after combo_items has walked through each list, so it relies on that helper putting the
  // starting row back.
  for (Gtk::ComboBoxText* combo : {&form.combo_rent_review, &form.combo_quarter_review,
                                   &form.combo_rent_periodicity, &form.combo_iban_code})
    EXPECT_EQ(combo->get_active_row_number(), 0);
  EXPECT_TRUE(form.entry_company_name.get_hexpand());
  EXPECT_FALSE(form.entry_accounting_coding.get_hexpand());
}

// No register is set, so the test takes the way out that stores nothing. It separates hiding the
// window from emptying it: the second show brings back the text because clear_entry is not called.
TEST(TenantForm, ClosingHidesAndKeepsWhatWasTyped) {
  CustomerAddCustomer add;
  EXPECT_EQ(add.get_title(), "Ajout Locataire");
  add.show_add_customer();
  add.entry_phone_number.set_text("01 23");
  // Lets GTK handle what showing the window queued before the close request arrives.
  drain_events();
  close_like_window_manager(add);
  EXPECT_TRUE(add.get_visible());  // asked first: it holds a phone number
  // The question does not block: the close request returns with the window still on screen, and
  // the window goes once this answer is given.
  ASSERT_TRUE(answer_question_shown("Enregistrer le nouveau locataire ?", "Ne pas enregistrer"));
  EXPECT_FALSE(add.get_visible());
  add.show_add_customer();
  EXPECT_EQ(add.entry_phone_number.get_text(), "01 23");
}

// Follows two saves in one window to pin how each kind of input is stored: the rent as a number
// ("12000" gives 12000.0), surfaces as typed ("120,5"), and combo rows as words (4 gives MAY, 1
// gives QUARTERLY). The apostrophes in both names check that quoting survives the trip to the
// database.
TEST_F(TenantWindowsTest, AddWindowStoresWhatWasTyped) {
  CustomerAddCustomer add;
  add.set_register(*shared);
  add.clear_entry();
  add.show_add_customer();
  add.entry_company_name.set_text("L'Épicerie");
  add.entry_responsible_name.set_text("Jean d'Arc");
  add.entry_building_surface.set_text("120,5");
  add.entry_annual_rent_pre_tax.set_text("12000");
  add.combo_rent_review.set_active(4);
  add.combo_rent_periodicity.set_active(1);
  // Row -1 means no item chosen. The two columns must then read back empty rather than take the
  // first item.
  add.combo_quarter_review.set_active(-1);
  add.combo_iban_code.set_active(-1);
  // Started just before the click, since the printed text is compared whole and must hold that
  // click's lines alone.
  GlibCapture capture;
  add.button_save.clicked();
  EXPECT_EQ(capture.out, "Bouton Ajouter Locataire\nBase de donnee : " + db_path + "\n");
  EXPECT_FALSE(add.get_visible());
  EXPECT_EQ(query(db_path,
                  "SELECT CompanyName, ResponsibleName, BuildingSurface, AnnualRentPreTax, "
                  "RentReview, RentPeriodicity, QuarterReview, IbanCode, PhoneNumber "
                  "FROM Customer"),
            (Rows{{"L'Épicerie", "Jean d'Arc", "120,5", "12000.0", "MAY", "QUARTERLY", "", "",
                   ""}}));

  // Clearing is a step of its own after a save. It must bring the bank code back from -1 to row 0,
  // not just empty the entries.
  add.clear_entry();
  EXPECT_EQ(add.entry_company_name.get_text(), "");
  EXPECT_EQ(add.combo_rent_periodicity.get_active_text(), "Mensuelle");
  EXPECT_EQ(add.combo_iban_code.get_active_row_number(), 0);
  EXPECT_EQ(add.data_customer.CompanyName, "L'Épicerie");  // the last save stays

  // Optional fields stay free text: spaces, nothing, anything.
  add.entry_company_name.set_text("Bravo");
  // Two spaces come back as two spaces: optional text is stored untrimmed.
  add.entry_building_surface.set_text("  ");
  add.entry_field_surface.set_text("environ 900");
  {
    GlibCapture quiet;
    add.button_save.clicked();
  }
  // The combos were left alone since clear_entry, so their first items are stored. Month and
  // periodicity become words such as JANUARY, while quarter and bank code keep the text shown on
  // screen.
  EXPECT_EQ(query(db_path, "SELECT RentReview, RentPeriodicity, QuarterReview, IbanCode, "
                           "BuildingSurface, FieldSurface, PhoneNumber FROM Customer "
                           "WHERE CompanyName = 'Bravo'"),
            (Rows{{"JANUARY", "MONTHLY", "1er Trimestre", "Code IBAN 1", "  ", "environ 900", ""}}));
}

// The failure must reach the user on three paths: the console line from SQLite, a modal dialog
// with a plain explanation, and a form left open with its text so nothing has to be typed again.
TEST_F(TenantWindowsTest, AFailedStoreKeepsTheFormAndSaysWhy) {
  // The register was opened by SetUp while the table existed, so it is the store itself that
  // fails, not the opening.
  exec_sql(db_path, "DROP TABLE Customer");
  FormProbe add;
  add.set_register(*shared);
  add.show_add_customer();
  add.entry_company_name.set_text("Perdu?");
  GlibCapture capture;
  add.button_save.clicked();
  // A search rather than an equality, because the click prints other lines as well.
  EXPECT_NE(capture.out.find("Error : no such table: Customer\n"), std::string::npos);
  EXPECT_TRUE(add.get_visible());
  EXPECT_EQ(add.entry_company_name.get_text(), "Perdu?");
  EXPECT_TRUE(add.store_failure_dialog.get_visible());
  EXPECT_TRUE(add.store_failure_dialog.get_modal());
  const std::vector<std::string> texts = label_texts(add.store_failure_dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Le locataire n'a pas été enregistré."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "le fichier ne contient pas de table Customer : ce n'est pas un registre "
                      "de locataires (no such table: Customer)"),
            texts.end());
  // Emits the dialog's response without a click, so what is tested is that its handler hides it.
  add.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
  EXPECT_FALSE(add.store_failure_dialog.get_visible());
}

// Guards the rule that a save writes the changed columns of one row. Two tenants share a company
// name, and the second holds an invalid UTF-8 byte, a very long text, a blob and unknown words,
// any of which a rewrite of the whole row would spoil.
TEST_F(TenantWindowsTest, EditWindowWritesWhatChangedOnTheRowShownAndNothingElse) {
  // Two leases of one company; the second holds values that the form
  // cannot show as they are.
  exec_sql(db_path,
           "INSERT INTO Customer (CompanyName, RentedPropertyAddress, RentPeriodicity, "
           "RentReview, AnnualRentPreTax, IbanCode) VALUES "
           "('Bati', 'Boutique', 'MONTHLY', 'OCTOBER', 1000, 'Code IBAN 2');"
           "INSERT INTO Customer (CompanyName, RentedPropertyAddress, TenantAddress, "
           "RentPeriodicity, RentReview, AnnualRentPreTax, BaseIndex, QuarterReview) VALUES "
           "('Bati', CAST(X'456E747265FF' AS TEXT), hex(zeroblob(51200)), 'WEEKLY', 'Avril', "
           "0.1 + 0.2, X'00FF', NULL);");
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  ASSERT_EQ(reader.select_table_customer(), 0);
  // Snapshots for later comparison: the first row whole, the second without PhoneNumber, the one
  // column the first save is meant to change.
  const std::string shop = row_dump(db_path, 1);
  const std::string storeroom = row_dump(db_path, 2, {"PhoneNumber"});
  // Both rows are named Bati, so the name cannot tell them apart and their order in the store is
  // not assumed. If index 0 has rowid 2 the wanted index is 0, otherwise 1.
  const int second = reader.get_row_identity(0)->key == 2 ? 0 : 1;

  CustomerEditCustomer edit;
  EXPECT_EQ(edit.get_title(), "Modification d'un Locataire");
  edit.set_register(*shared);
  int updates = 0;
  // Counts the register's change notifications; one save must give exactly one.
  shared->signal_changed.connect([&](const RegisterChange&) { ++updates; });
  // Taking the output also empties the capture, so each comparison that follows sees the lines of
  // one action.
  capture.take_out();
  edit.show_edit_customer(reader.get_data_customer(second), reader.get_row_identity(second));
  // The console gets the stored byte as it is, while the entry below shows U+FFFD (EF BF BD) in
  // its place, since GTK text must be valid UTF-8.
  EXPECT_EQ(capture.take_out(), "Nom société : Bati\nadresse bien louée : Entre\xff\n");
  EXPECT_TRUE(edit.get_visible());
  EXPECT_EQ(edit.entry_rented_property_address.get_text(), "Entre\xef\xbf\xbd");
  // "Avril", "WEEKLY" and NULL match no item, so the combos show none. Falling back to a first
  // item would pass for a choice by the user and could be written at the next save.
  EXPECT_EQ(edit.combo_rent_review.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_quarter_review.get_active_row_number(), -1);

  edit.entry_phone_number.set_text("02 99");
  edit.button_save.clicked();
  // The statement carries the changed column alone, with the rowid to tell the two leases apart.
  // The replacement character shown in the address is not taken for an edit and so does not
  // overwrite the original byte.
  EXPECT_EQ(capture.take_out(),
            "Requete UPDATE Customer SET PhoneNumber='02 99' WHERE rowid=2;\n"
            "Enregistrement Modification\n");
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(edit.get_visible());
  EXPECT_EQ(row_dump(db_path, 1), shop);
  EXPECT_TRUE(row_dump(db_path, 2, {"PhoneNumber"}) == storeroom);  // too long to print
  EXPECT_EQ(query(db_path, "SELECT PhoneNumber FROM Customer WHERE rowid=2"), (Rows{{"02 99"}}));

  // A second save goes on from what the first one wrote, on the same row.
  edit.combo_rent_periodicity.set_active(2);
  edit.combo_rent_review.set_active(5);
  edit.button_save.clicked();
  // PhoneNumber is absent here because the first save moved the form's point of comparison. The
  // row check has moved on as well, or the form would refuse this save as a change made elsewhere.
  EXPECT_EQ(capture.take_out(),
            "Requete UPDATE Customer SET RentReview='JUNE', RentPeriodicity='BIANNUAL' WHERE "
            "rowid=2;\nEnregistrement Modification\n");
  EXPECT_EQ(row_dump(db_path, 1), shop);
  // 102400 is two hex digits for each of the 51200 zero bytes inserted, so the long address was
  // not cut; the blob still has both its bytes.
  EXPECT_EQ(query(db_path, "SELECT PhoneNumber, RentReview, RentPeriodicity, "
                           "length(TenantAddress), hex(BaseIndex) FROM Customer WHERE rowid=2"),
            (Rows{{"02 99", "JUNE", "BIANNUAL", "102400", "00FF"}}));
}

// One window shows a full tenant and then a nearly empty one. A field that is not reset for a NULL
// column would show Alpha's value under Bravo and might be saved there.
TEST_F(TenantWindowsTest, EditWindowCarriesNothingOverFromThePreviousTenant) {
  exec_sql(db_path,
           "INSERT INTO Customer (CompanyName, ResponsibleName, TenantAddress, "
           "SecurityDepositPreTax, IbanCode, RentPeriodicity, RentReview) VALUES "
           "('Alpha', 'Anne', '1 rue Haute', 900, 'Code IBAN 2', 'MONTHLY', 'MAY');"
           "INSERT INTO Customer (CompanyName) VALUES ('Bravo');");
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  // The lines below count on Alpha being at index 0 and Bravo at index 1.
  ASSERT_EQ(reader.select_table_customer(), 0);
  CustomerEditCustomer edit;
  edit.set_register(*shared);
  edit.show_edit_customer(reader.get_data_customer(0), reader.get_row_identity(0));
  ASSERT_EQ(edit.entry_responsible_name.get_text(), "Anne");
  edit.show_edit_customer(reader.get_data_customer(1), reader.get_row_identity(1));
  for (Gtk::Entry* entry : {&edit.entry_responsible_name, &edit.entry_tenant_address,
                            &edit.entry_security_deposit_pre_tax})
    EXPECT_EQ(entry->get_text(), "");
  EXPECT_EQ(edit.combo_iban_code.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  // Showing NULL columns must not log anything through GLib either.
  EXPECT_TRUE(capture.logs.empty());

  edit.entry_phone_number.set_text("03");
  edit.button_save.clicked();
  // SQLite's quote() returns the word NULL for a null and '' for an empty text. The query thus
  // proves that untouched empty entries were not written back as empty strings.
  EXPECT_EQ(query(db_path, "SELECT quote(ResponsibleName), quote(TenantAddress), "
                           "quote(SecurityDepositPreTax), quote(IbanCode), PhoneNumber "
                           "FROM Customer WHERE CompanyName = 'Bravo'"),
            (Rows{{"NULL", "NULL", "NULL", "NULL", "03"}}));
}

// A tenant's invoices are kept under its code: changing it is said while
// it differs, never for spaces or a code typed for the first time.
TEST_F(TenantWindowsTest, EditWindowSaysIssuedInvoicesStayUnderTheOldCode) {
  exec_sql(db_path,
           "INSERT INTO Customer (CompanyName, AccountingCoding) VALUES ('Alpha', '411A'), "
           "('Bravo', NULL)");
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  ASSERT_EQ(reader.select_table_customer(), 0);
  CustomerEditCustomer edit;
  edit.set_register(*shared);
  const std::string said =
      "Les factures déjà émises restent sous le code « 411A » : les suivantes seront émises sous "
      "le nouveau code.";
  // Here row is an index in the reader: 0 is Alpha with code 411A, 1 is Bravo whose code is NULL.
  struct Case {
    int row;
    const char* typed;
    bool told;
  };
  // Emptying the code counts as a change, so "" is told. For " 411A " the spaces are ignored and
  // nothing differs. Bravo's 411B is a first code, with no old one to keep invoices under.
  for (const Case& one : {Case{0, "411B", true}, Case{0, "", true}, Case{0, " 411A ", false},
                          Case{0, "411A", false}, Case{1, "411B", false}}) {
    SCOPED_TRACE(one.typed);
    // Nothing is saved inside the loop, so the records and identities read once stay current.
    // Showing a tenant again must also drop the notice left by the case before, as the next line
    // checks.
    edit.show_edit_customer(reader.get_data_customer(one.row), reader.get_row_identity(one.row));
    EXPECT_FALSE(edit.label_code_history.get_visible());
    edit.entry_accounting_coding.set_text(one.typed);
    EXPECT_EQ(edit.label_code_history.get_visible(), one.told);
    // The text goes with the visibility: a hidden label must be empty, not keep the old sentence.
    EXPECT_EQ(edit.label_code_history.get_text(), one.told ? said : "");
  }
  // Once saved, the new code is the tenant's.
  edit.show_edit_customer(reader.get_data_customer(0), reader.get_row_identity(0));
  edit.entry_accounting_coding.set_text("411B");
  edit.button_save.clicked();
  EXPECT_EQ(query(db_path, "SELECT AccountingCoding FROM Customer WHERE CompanyName='Alpha'"),
            (Rows{{"411B"}}));
  EXPECT_FALSE(edit.label_code_history.get_visible());
}

// A code typed for the first time offers the invoices issued to the tenant
// under its name and address before; asked once, whatever the answer.
TEST_F(TenantWindowsTest, ACodeTypedFirstOffersTheInvoicesIssuedBeforeOnce) {
  // The four tenants cover the starting points: a NULL code with invoices, an empty code with an
  // invoice, a NULL code without any, and a code already set.
  exec_sql(db_path,
           "INSERT INTO Customer (CompanyName, RentedPropertyAddress, AccountingCoding) VALUES "
           "('Alpha', 'Lyon', NULL), ('Bravo', 'Lyon', ''), ('Delta', 'Nice', NULL), ('Echo', 'Nice', '411E')");
  // Builds one journal request. The date puts a fixed "0" before the month, so it suits months 1
  // to 9: month 2 gives 2027-02-02.
  const auto entry = [](const std::string& key, int month, const std::string& period) {
    JournalRequest asked;
    asked.issue_date = "2027-0" + std::to_string(month) + "-02";
    asked.tenant_key = key;
    asked.period_year = 2027;
    asked.period_month = month;
    asked.period_text = period;
    asked.content = "page";
    return asked;
  };
  std::vector<JournalEntry> issued;
  // Numbers follow the order of this list, 2027-0001 to 2027-0004. The keys are those of tenants
  // without a code, name and address each preceded by its length, as in 5:Alpha and 4:Lyon. Alpha
  // has one key starting with "-" and one with "0:", and the offer must find both.
  ASSERT_TRUE(shared
                  ->issue_invoices(2027,
                                   {entry("-|5:Alpha|4:Lyon", 1, "janvier 2027"),
                                    entry("0:|5:Bravo|4:Lyon", 1, "janvier 2027"),
                                    entry("0:|5:Alpha|4:Lyon", 2, "février 2027"),
                                    entry("0:|4:Echo|4:Nice", 2, "février 2027")},
                                   issued)
                  .done());
  struct Case {
    const char* name;
    int answer;
    const char* details;  // empty: no question
    const char* key_after;  // of its first invoice
  };
  // Delta has no invoice to attach. Echo has one under its name and address, but its code was
  // already set, so replacing it must not raise the question.
  const std::vector<Case> cases = {
      {"Alpha", Gtk::RESPONSE_YES,
       "Émises avant que ce locataire ait un Code Comptable :\n2027-0001 : janvier 2027\n"
       "2027-0003 : février 2027",
       "411X"},
      {"Bravo", Gtk::RESPONSE_NO, "Émises avant que ce locataire ait un Code Comptable :\n2027-0002 : janvier 2027",
       "0:|5:Bravo|4:Lyon"},
      {"Delta", Gtk::RESPONSE_YES, "", ""},
      {"Echo", Gtk::RESPONSE_YES, "", ""},  // a code changed, not typed first
  };
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    GlibCapture capture;
    // Read again for each case, because the case before saved a row.
    ASSERT_EQ(reader.select_table_customer(), 0);
    // The search below stops at the matching name and at nothing else, so each name in the cases
    // must exist in the table.
    int row = 0;
    while (reader.get_data_customer(row).CompanyName != std::string(one.name)) ++row;
    // A new window per case, so that "already asked" in one cannot hide a missing question in the
    // next.
    CustomerEditCustomer edit;
    edit.set_register(*shared);
    edit.show_edit_customer(reader.get_data_customer(row), reader.get_row_identity(row));
    edit.entry_accounting_coding.set_text("411X");
    edit.button_save.clicked();
    Gtk::MessageDialog* asked = edit.attach_question_shown();
    // An empty details text starts with the terminating zero, which stands for "no question
    // expected". Both sides are then false for Delta and Echo.
    ASSERT_EQ(asked != nullptr, *one.details != 0);
    if (asked) {
      EXPECT_EQ(asked->property_text().get_value(), "Rattacher ces factures au code « 411X » ?");
      EXPECT_EQ(asked->property_secondary_text().get_value(), one.details);
      asked->response(one.answer);
      EXPECT_FALSE(edit.attach_question_shown());
      // Wrapped in std::string to compare the characters, not the pointers. Cases with a question
      // are Alpha, whose first invoice is 0001, and Bravo, whose is 0002.
      const std::string number = one.key_after == std::string("411X") ? "2027-0001" : "2027-0002";
      // Attaching changes the key alone: the stored page must still be what was issued.
      EXPECT_EQ(query(db_path, "SELECT TenantKey, Content FROM Invoice WHERE Number='" + number + "'"),
                (Rows{{one.key_after, "page"}}));
      // The code taken away and typed again: not asked again.
      for (const char* code : {"", "411X"}) {
        // Bravo is the telling case. After the answer no, its invoice is still under the old key,
        // so there would be something to offer when the code is typed again, and the window must
        // still stay quiet.
        edit.entry_accounting_coding.set_text(code);
        edit.button_save.clicked();
        EXPECT_FALSE(edit.attach_question_shown()) << code;
      }
    }
  }
  // The rest of the journal as issued.
  EXPECT_EQ(query(db_path, "SELECT Number, TenantKey FROM Invoice ORDER BY Number"),
            (Rows{{"2027-0001", "411X"},
                  {"2027-0002", "0:|5:Bravo|4:Lyon"},
                  {"2027-0003", "411X"},
                  {"2027-0004", "0:|4:Echo|4:Nice"}}));
}

// A save holds only if the row is still as it was when shown, even if the other change touched a
// different column. Here the phone changed elsewhere and the rent in the form, and the rent is
// refused.
TEST_F(TenantWindowsTest, AnEditOfATenantChangedElsewhereIsRefusedAndSaysSo) {
  add_tenant("Bravo");
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  ASSERT_EQ(reader.select_table_customer(), 0);
  FormEditProbe edit;
  edit.set_register(*shared);
  int updates = 0;
  shared->signal_changed.connect([&](const RegisterChange&) { ++updates; });
  edit.show_edit_customer(reader.get_data_customer(0), reader.get_row_identity(0));
  // Another window changes the phone in between.
  exec_sql(db_path, "UPDATE Customer SET PhoneNumber = '06'");
  edit.entry_annual_rent_pre_tax.set_text("2000");
  capture.take_out();
  edit.button_save.clicked();
  // The statement is printed even though it is refused, so the console line alone does not prove a
  // write; the query below does.
  EXPECT_EQ(capture.take_out(),
            "Requete UPDATE Customer SET AnnualRentPreTax='2000' WHERE rowid=1;\n"
            "Erreur ce locataire a été modifié ou supprimé ailleurs depuis son affichage\n"
            "Probleme dans l'enregistrement des modifications\n");
  EXPECT_EQ(query(db_path, "SELECT PhoneNumber, AnnualRentPreTax FROM Customer"),
            (Rows{{"06", "1000.0"}}));
  EXPECT_EQ(edit.entry_annual_rent_pre_tax.get_text(), "2000");  // what was typed stays
  EXPECT_EQ(updates, 1);                                         // the grid shows what is there
  EXPECT_TRUE(edit.store_failure_dialog.get_visible());
  const std::vector<std::string> texts = label_texts(edit.store_failure_dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Les modifications n'ont pas été enregistrées."),
            texts.end());
}

// Shows a record built by hand, with no register and no row identity, since only the mapping from
// stored text to combo row matters.
TEST_F(TenantWindowsTest, EditWindowShowsFormsItCannotMatchAsNoItem) {
  CustomerDataCustomer odd;
  odd.CompanyName = "Odd";
  // The word on the screen, not a stored one such as MAY or JUNE, so it matches no item.
  odd.RentReview = "Avril";
  odd.RentPeriodicity = "MONTHLY";
  odd.QuarterReview = "1er Trimestre";
  odd.IbanCode = "Code IBAN 1";
  CustomerEditCustomer edit;
  GlibCapture capture;
  edit.show_edit_customer(odd);
  EXPECT_EQ(edit.combo_rent_review.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  // Quarters are stored with the same text as the item shown, hence a match on row 0.
  EXPECT_EQ(edit.combo_quarter_review.get_active_row_number(), 0);
}

// A register without a path makes the save fail before any row is looked at. The failure must be
// printed, shown once in a dialog, and not announced to other windows as a change.
TEST_F(TenantWindowsTest, AFailedEditSaysSo) {
  CustomerEditCustomer edit;
  SqliteRegister nowhere{std::nullopt};  // no database path
  edit.set_register(nowhere);
  int updates = 0;
  nowhere.signal_changed.connect([&](const RegisterChange&) { ++updates; });
  CustomerDataCustomer record;
  record.CompanyName = "X";
  GlibCapture capture;
  // The identity is made up: with no database there is nothing to compare it with, but the form
  // needs one to attempt the update.
  edit.show_edit_customer(record, RowIdentity{1, "read before"});
  edit.button_save.clicked();
  EXPECT_NE(capture.out.find("Error : 14 : aucun chemin de base de donnees n'est defini\n"
                             "Probleme dans l'enregistrement des modifications\n"),
            std::string::npos);
  EXPECT_EQ(updates, 0);
  // Looks for the dialog among all top-level windows instead of using a probe. That list includes
  // hidden windows too, so a dialog counts only if it is visible and belongs to this edit window;
  // exactly one must remain.
  std::vector<Gtk::MessageDialog*> dialogs;
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window))
      if (dialog->get_visible() && dialog->get_transient_for() == &edit) dialogs.push_back(dialog);
  EXPECT_EQ(dialogs.size(), 1u);
}

namespace {

// The delete window opened as the main window opens it, on screen, its
// list taking the focus as it does for the user.
Gtk::TreeView& open_delete_window(CustomerDeleteCustomer& remove) {
  // The list is filled before the window is shown. The reference returned points to a widget
  // inside the window, so it is good only as long as the window lives.
  remove.refresh_view_delete_customer();
  remove.show_delete_customer();
  // Gives the window time to come up on screen before the list asks for the focus.
  run_main_loop_for(50);
  auto* list = find_first<Gtk::TreeView>(remove);
  list->grab_focus();
  drain_events();
  return *list;
}

// What the questions before a deletion said, and to which window.
struct Asked {
  // The counter adds up over the calls that share this object, while the texts and the parent are
  // those of the last question.
  int times = 0;
  std::string texts;
  Gtk::Window* parent = nullptr;
};

// Answers the question on screen before a deletion as the user does, with
// its button `label` or the key `keyval`, and keeps what it said. False
// when no question is on screen.
bool answer_deletion(CustomerDeleteCustomer& remove, Asked& asked, const std::string& label,
                     guint keyval = 0, guint state = 0) {
  // The question is looked up after the action that should have opened it. Returning here leaves
  // the record untouched, so a missing question is not counted.
  Gtk::MessageDialog* dialog = remove.question_shown();
  if (!dialog) return false;
  ++asked.times;
  asked.texts.clear();
  for (const std::string& text : label_texts(*dialog)) asked.texts += text + "\n";
  asked.parent = dialog->get_transient_for();
  EXPECT_TRUE(dialog->get_modal());
  // An empty label selects the keyboard route, and keyval and state are used in that case alone.
  if (label.empty())
    press_key(*dialog, keyval, state);
  else
    button_labelled(*dialog, label)->clicked();
  // A button pressed from the keyboard is shown pressed a moment first.
  EXPECT_TRUE(wait_until([&] { return !remove.question_shown(); }));
  return true;
}

}  // namespace

// Walks one window through the whole deletion: nothing chosen, chosen but cancelled, chosen and
// confirmed. Two tenants named B make sure that the row chosen goes, not the first one of that
// name.
TEST_F(TenantWindowsTest, DeleteWindowDeletesOnlyARowChosenAndConfirmed) {
  // Added out of order on purpose: B, A, C and a second B must be listed as A, B, B, C.
  for (const char* name : {"B", "A", "C"}) add_tenant(name);
  add_tenant("B", "2000");
  // Gives the second B an address, so the question can be seen to describe that lease and not its
  // namesake.
  exec_sql(db_path, "UPDATE Customer SET RentedPropertyAddress = 'Quai 2' WHERE AnnualRentPreTax = 2000");
  CustomerDeleteCustomer remove;
  EXPECT_EQ(remove.get_title(), "Supprimer un Locataire");
  remove.set_register(*shared);
  GlibCapture capture;
  Gtk::TreeView& list = open_delete_window(remove);
  EXPECT_EQ(capture.take_out(), "DB dans DeleteCustomer : " + db_path +
                                    "\nNombre Locataire : 4\nNom Compagnie: A\n"
                                    "Nom Compagnie: B\nNom Compagnie: B\nNom Compagnie: C\n");
  EXPECT_EQ(list_texts(list), (std::vector<std::string>{"A", "B", "B", "C"}));
  int inserted = 0, deleted = 0;
  // Connected after the first fill, so these count later changes to the model. A rebuild of the
  // list would show up as several deletions and insertions.
  list.get_model()->signal_row_inserted().connect(
      [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++inserted; });
  list.get_model()->signal_row_deleted().connect([&](const Gtk::TreeModel::Path&) { ++deleted; });

  // Opened, the list has the focus and nothing is chosen: "Supprimer"
  // cannot be pressed, and pressing it anyway asks nothing, deletes nothing.
  EXPECT_EQ(remove.get_focus(), &list);
  EXPECT_EQ(selected_row(list), -1);
  Gtk::Button& supprimer = *button_labelled(remove, "Supprimer");
  EXPECT_FALSE(supprimer.is_sensitive());
  Asked asked;
  // clicked() emits the signal even on an insensitive button, so this tests the check inside the
  // handler and not just the greyed button.
  supprimer.clicked();
  EXPECT_EQ(capture.take_out(), "Aucun locataire choisi : rien n'est supprime\n");
  EXPECT_FALSE(answer_deletion(remove, asked, "Annuler"));

  // The second B chosen, then "Annuler" in the question: nothing goes.
  click_row(list, 2);
  EXPECT_EQ(selected_row(list), 2);
  EXPECT_TRUE(supprimer.is_sensitive());
  supprimer.clicked();
  ASSERT_TRUE(answer_deletion(remove, asked, "Annuler"));
  EXPECT_EQ(asked.parent, &remove);
  EXPECT_NE(asked.texts.find(CustomerDeleteCustomer::kQuestion), std::string::npos);
  // The rent reads 2000 here, without the ".0" that the database query gives.
  EXPECT_NE(asked.texts.find("Société : B\nAdresse du bien loué : Quai 2\nLoyer annuel H.T : 2000\n"),
            std::string::npos)
      << asked.texts;
  EXPECT_EQ(capture.take_out(), "");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "4");
  EXPECT_EQ(selected_row(list), 2);

  // Again, with "Supprimer": that lease goes, the other B stays.
  supprimer.clicked();
  ASSERT_TRUE(answer_deletion(remove, asked, "Supprimer"));
  // Row numbers start at 0, so the second B is number 2. The printed statement names just the
  // company, which fits both B rows; it is the query below that shows a single one went, the lease
  // at 2000.
  EXPECT_EQ(capture.take_out(),
            "Suppresionn du Locataire numero : 2 B\n"
            "Requete DELETE FROM Customer WHERE CompanyName='B';\n"
            "DB dans DeleteCustomer : " + db_path +
                "\nNombre Locataire : 3\nNom Compagnie: A\nNom Compagnie: B\nNom Compagnie: C\n");
  EXPECT_EQ(query(db_path, "SELECT CompanyName, AnnualRentPreTax FROM Customer ORDER BY 1"),
            (Rows{{"A", "1000.0"}, {"B", "1000.0"}, {"C", "1000.0"}}));
  EXPECT_EQ(list_texts(list), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(deleted, 1);  // one row removed, nothing rebuilt
  EXPECT_EQ(inserted, 0);
  EXPECT_TRUE(remove.get_visible());
  // Pending events run first, so a selection that GTK might move to the neighbouring row would be
  // seen by the next check.
  drain_events();
  EXPECT_EQ(selected_row(list), -1);  // the next row is not chosen for the user
  EXPECT_FALSE(supprimer.is_sensitive());

  // "Annuler" of the window hides it and touches nothing.
  button_labelled(remove, "Annuler")->clicked();
  EXPECT_FALSE(remove.get_visible());
  EXPECT_EQ(capture.take_out(), "");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "3");
}

// Covers the same deletion without a mouse, and the ways out that must not delete: Escape, and
// Enter pressed straight away.
TEST_F(TenantWindowsTest, DeleteWindowWithTheKeyboard) {
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) add_tenant(name);
  CustomerDeleteCustomer remove;
  remove.set_register(*shared);
  GlibCapture capture;
  Gtk::TreeView& list = open_delete_window(remove);
  // Throws away what opening the window printed, so the later check for an empty output is about
  // the questions alone.
  capture.take_out();
  Asked asked;

  press_key(remove, GDK_KEY_Delete);  // nothing chosen: no question
  EXPECT_FALSE(answer_deletion(remove, asked, "", GDK_KEY_Escape));
  EXPECT_EQ(selected_row(list), -1);
  // The first Down chooses the first row; each next one the row below.
  press_key(remove, GDK_KEY_Down);
  ASSERT_EQ(selected_row(list), 0);
  press_key(remove, GDK_KEY_Down);
  press_key(remove, GDK_KEY_Down);
  ASSERT_EQ(selected_row(list), 2);
  press_key(remove, GDK_KEY_Up);
  ASSERT_EQ(selected_row(list), 1);

  // Escape, then Enter, in the question keep the tenant.
  press_key(remove, GDK_KEY_Delete);
  ASSERT_TRUE(answer_deletion(remove, asked, "", GDK_KEY_Escape));
  press_key(remove, GDK_KEY_Delete);
  // Enter triggers whatever the dialog offers by default. The tenant is still there afterwards, so
  // that default is not the deletion.
  ASSERT_TRUE(answer_deletion(remove, asked, "", GDK_KEY_Return));
  EXPECT_EQ(capture.take_out(), "");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "3");
  EXPECT_TRUE(remove.get_visible());

  // Its mnemonic, Alt+S, deletes.
  press_key(remove, GDK_KEY_Delete);
  ASSERT_TRUE(answer_deletion(remove, asked, "", GDK_KEY_s, GDK_MOD1_MASK));
  // rfind from position 0 can match only at the very start, so this reads as "begins with". Bravo
  // is row 1, counted from 0.
  EXPECT_EQ(capture.take_out().rfind("Suppresionn du Locataire numero : 1 Bravo\n", 0), 0u);
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer ORDER BY 1"),
            (Rows{{"Alpha"}, {"Charlie"}}));
  drain_events();
  EXPECT_EQ(selected_row(list), -1);
  press_key(remove, GDK_KEY_Delete);  // nothing chosen again
  EXPECT_FALSE(answer_deletion(remove, asked, "", GDK_KEY_Escape));
  // Escape, Enter and Alt+S make three. The two calls with nothing chosen returned false before
  // counting.
  EXPECT_EQ(asked.times, 3);

  press_key(remove, GDK_KEY_Escape);
  EXPECT_FALSE(remove.get_visible());
}

// Goes through three ways for the list to be out of date: a rename before the question, a change
// while it is on screen, and a register file that is gone.
TEST_F(TenantWindowsTest, ADeleteThatFailsOrComesTooLateSaysSo) {
  add_tenant("Alpha");
  add_tenant("Bravo");
  class DeleteProbe : public CustomerDeleteCustomer {
   public:
    using CustomerCustomer::store_failure_dialog;
  } remove;
  remove.set_register(*shared);
  GlibCapture capture;
  Gtk::TreeView& list = open_delete_window(remove);
  Asked asked;

  // Renamed elsewhere since the list was shown: the question names it as
  // it now is.
  exec_sql(db_path, "UPDATE Customer SET CompanyName = 'Bravo et fils' WHERE CompanyName = 'Bravo'");
  // The row still shows the old name. The window must look the tenant up again on the click, which
  // the new name in the question proves.
  click_row(list, 1);
  remove.button_delete.clicked();
  ASSERT_TRUE(answer_deletion(remove, asked, "Annuler"));
  EXPECT_NE(asked.texts.find("Société : Bravo et fils\n"), std::string::npos) << asked.texts;

  // Changed again while the question was on screen: nothing goes, and the
  // list shows the register as it is.
  remove.button_delete.clicked();
  // Possible because the question does not block: the row changes between the opening of the
  // question and its answer. The confirmation was for the earlier state, so it no longer holds.
  exec_sql(db_path, "UPDATE Customer SET PhoneNumber = '06' WHERE CompanyName = 'Bravo et fils'");
  ASSERT_TRUE(answer_deletion(remove, asked, "Supprimer"));
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "2");
  EXPECT_TRUE(remove.store_failure_dialog.get_visible());
  EXPECT_TRUE(shows_text(remove.store_failure_dialog, "Le locataire n'a pas été supprimé."));
  EXPECT_EQ(list_texts(list), (std::vector<std::string>{"Alpha", "Bravo et fils"}));
  remove.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);

  // The register was moved away: the reason is shown, nothing is asked,
  // and no empty file is made in its place.
  std::filesystem::rename(db_path, dir.file("moved.db"));
  click_row(list, 0);
  // Clears the earlier lines, so that the search below for the deletion message concerns this last
  // attempt.
  capture.take_out();
  remove.button_delete.clicked();
  EXPECT_FALSE(answer_deletion(remove, asked, "Supprimer"));
  EXPECT_EQ(capture.take_out().find("Suppresionn"), std::string::npos);
  // SQLite can create a missing file when it opens a database, so a careless open would leave an
  // empty one at the old path.
  EXPECT_FALSE(std::filesystem::exists(db_path));
  EXPECT_TRUE(shows_text(remove.store_failure_dialog,
                         "le fichier du registre est introuvable : il a peut-être été déplacé ou "
                         "supprimé"))
      << label_texts(remove.store_failure_dialog)[1];
  EXPECT_EQ(selected_row(list), 0);  // kept for another try
  // The helper must follow the moved file, to show that both tenants are still in it.
  db_path = dir.file("moved.db");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "2");
}

// A tenant chosen in the list, then deleted or changed elsewhere: the
// Delete key deletes nothing, and no other row is chosen in its place; a
// row changed elsewhere is no longer chosen once the list is read again.
TEST_F(TenantWindowsTest, TheDeleteKeyOnATenantGoneOrChangedElsewhereDeletesNothing) {
  // The three cases differ in what the window can know: a row gone without notice, a row gone and
  // the list read again, and a row still there but altered and read again.
  const struct {
    const char* elsewhere;
    bool read_again;  // the list read anew before the key
    std::vector<std::string> listed;
  } cases[] = {
      {"DELETE FROM Customer WHERE CompanyName = 'Bravo'", false, {"Alpha", "Charlie"}},
      {"DELETE FROM Customer WHERE CompanyName = 'Bravo'", true, {"Alpha", "Charlie"}},
      {"UPDATE Customer SET PhoneNumber = '06' WHERE CompanyName = 'Bravo'", true,
       {"Alpha", "Bravo", "Charlie"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.elsewhere) + (c.read_again ? ", read again" : ""));
    // All cases use the same file, so what the one before left has to go before the three names
    // are added again.
    exec_sql(db_path, "DELETE FROM Customer");
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) add_tenant(name);
    class DeleteProbe : public CustomerDeleteCustomer {
     public:
      using CustomerCustomer::store_failure_dialog;
    } remove;
    remove.set_register(*shared);
    GlibCapture capture;
    Gtk::TreeView& list = open_delete_window(remove);
    Asked asked;
    // Two presses choose row 1, Bravo, the tenant each statement acts on.
    press_key(remove, GDK_KEY_Down);
    press_key(remove, GDK_KEY_Down);
    ASSERT_EQ(selected_row(list), 1);
    ASSERT_TRUE(exec_sql(db_path, c.elsewhere));
    if (c.read_again) {
      remove.refresh_view_delete_customer();
      EXPECT_EQ(selected_row(list), -1);
    }
    press_key(remove, GDK_KEY_Delete);
    // Whether a question or a failure dialog appears depends on the case, so both are handled if
    // present. What is pinned is the end: the right rows listed, none chosen, no deletion printed.
    if (remove.question_shown()) answer_deletion(remove, asked, "Supprimer");
    if (remove.store_failure_dialog.get_visible())
      remove.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
    drain_events();
    EXPECT_EQ(list_texts(list), c.listed);
    EXPECT_EQ(selected_row(list), -1);
    press_key(remove, GDK_KEY_Delete);  // nothing chosen: nothing asked
    EXPECT_EQ(remove.question_shown(), nullptr);
    EXPECT_EQ(capture.take_out().find("Suppresionn"), std::string::npos);
    // The count is one digit as text: '3' - '0' gives 3. This works for counts below 10.
    EXPECT_EQ(static_cast<int>(query(db_path, "SELECT count(*) FROM Customer")[0][0][0] - '0'),
              static_cast<int>(c.listed.size()));
  }
}

namespace {

// Answers the next file chooser that appears, as a user would.
struct ChooserAnswer {
  // Carries the user's intended answer and the progress of the timer callback: filled after the
  // first step, answered once the response is sent.
  std::string folder, name;
  int response;
  bool filled = false;
  bool answered = false;
};

// Timer callback that works in two ticks. The first tick that finds the chooser sets folder and
// name, the next one responds and removes the timer. The data pointer must stay good until then,
// so the caller keeps the answer alive across the dialog.
gboolean answer_chooser(gpointer data) {
  auto* answer = static_cast<ChooserAnswer*>(data);
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(window);
    // Skips other windows, and choosers that exist but are not on screen.
    if (!chooser || !chooser->get_visible()) continue;
    if (!answer->filled) {
      EXPECT_EQ(chooser->get_title(), "Enregistrer le nom du fichier");
      EXPECT_TRUE(chooser->get_modal());
      chooser->set_current_folder(answer->folder);
      chooser->set_current_name(answer->name);
      answer->filled = true;
      return G_SOURCE_CONTINUE;  // the chooser loads the folder before it accepts
    }
    chooser->response(answer->response);
    answer->answered = true;
    return G_SOURCE_REMOVE;
  }
  // No chooser yet, so the timer stays and looks again at the next tick.
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The chooser can hand back a name in the folder or a full path typed over it, and both must end
// in a new register with 32 columns and no tenant, readable by its owner alone.
TEST_F(TenantWindowsTest, SaveDialogCreatesAnOwnerOnlyRegisterWhereTheUserSays) {
  std::filesystem::create_directory(dir.file("sub"));
  // A name in the chosen folder, and a full path typed in the name field.
  const ChooserAnswer answers[] = {
      {dir.path(), "nouveau.db", Gtk::RESPONSE_ACCEPT},
      {dir.path(), dir.file("sub/tape.db"), Gtk::RESPONSE_ACCEPT},
  };
  // Taken by value because the callback writes its progress into it and the array is const.
  for (ChooserAnswer answer : answers) {
    const std::string expected = answer.name[0] == '/' ? answer.name : dir.file(answer.name);
    SCOPED_TRACE(expected);
    // Set before the window is built: its constructor runs the chooser and comes back once it is
    // answered, so nothing after it could give the answer.
    g_timeout_add(200, answer_chooser, &answer);
    GlibCapture capture;
    CustomerSaveCustomer save;
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(capture.out, "Bouton Enregistrer\n");
    EXPECT_TRUE(save.saved);
    EXPECT_EQ(save.problem_what, "");
    EXPECT_EQ(save.get_path_database_customer(), expected);
    EXPECT_EQ(query(expected, "SELECT count(*) FROM Customer"), (Rows{{"0"}}));
    EXPECT_EQ(query(expected, "SELECT count(*) FROM pragma_table_info('Customer')"),
              (Rows{{"32"}}));
    struct stat info {};
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 leaves reading and writing
    // to the owner and nothing to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

// What the chosen place already holds decides: only an empty file may be
// changed; a register stays as it is; anything else is refused untouched.
TEST_F(TenantWindowsTest, SaveDialogChangesNoExistingFileButAnEmptyOne) {
  add_tenant("Garde");
  exec_sql(dir.file("compta.db"), "CREATE TABLE Ecritures (montant REAL)");
  write_file(dir.file("notes.db"), "pas une base");
  write_file(dir.file("vide.db"), "");
  std::filesystem::create_directory(dir.file("dossier.db"));
  // For the existing register saved is true although a message is shown: the file is accepted as
  // the chosen place, but nothing new was created in it. For the other refusals saved is false.
  const struct {
    const char* name;
    bool saved;
    const char* printed;
    const char* problem;  // empty when nothing is to be said
  } cases[] = {
      {"tenants.db", true, "Erreur requete : table Customer already exists\n",
       "Aucun nouveau registre n'a été créé."},
      {"compta.db", false, "Fichier existant, qui n'est pas un registre",
       "Aucun registre n'a été créé."},
      {"notes.db", false, "Fichier existant, qui n'est pas un registre",
       "Aucun registre n'a été créé."},
      {"dossier.db", false, "Fichier existant, qui n'est pas un registre",
       "Aucun registre n'a été créé."},
      {"vide.db", true, "", ""},
  };
  // The constructor insists on its dialog, so that is cancelled once. The cases then hand their
  // paths straight to accept_location, all on the same window, so each must also reset the result
  // of the one before.
  ChooserAnswer cancel{dir.path(), "", Gtk::RESPONSE_CANCEL};
  g_timeout_add(200, answer_chooser, &cancel);
  CustomerSaveCustomer save;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    // A directory has no content to read, so it gets an empty text and is left out of the
    // comparison below.
    const std::string before = std::filesystem::is_regular_file(path) ? read_file(path) : "";
    GlibCapture capture;
    save.accept_location(path);
    EXPECT_EQ(save.saved, c.saved);
    EXPECT_EQ(save.problem_what, c.problem);
    // For the empty file the expected text is "", which find reports at position 0, so this line
    // passes there whatever was printed.
    EXPECT_NE(capture.out.find(c.printed), std::string::npos) << capture.out;
    if (std::string(c.name) == "vide.db") {
      EXPECT_EQ(query(path, "SELECT count(*) FROM Customer"), (Rows{{"0"}}));
    } else if (std::filesystem::is_regular_file(path)) {
      // Compares the whole content, so even a change that leaves the tables as they were would be
      // caught.
      EXPECT_TRUE(read_file(path) == before);
    }
  }
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"), (Rows{{"Garde"}}));
  // One entry in sqlite_master means no Customer table was added beside the accounting one.
  EXPECT_EQ(query(dir.file("compta.db"), "SELECT count(*) FROM sqlite_master"), (Rows{{"1"}}));
}

// Leaves the window with no path in two ways, a cancelled dialog and an empty location. The first
// says nothing, since the user chose it; the second has to explain itself.
TEST_F(TenantWindowsTest, SaveDialogCancelledOrWithoutLocalFolderCreatesNothing) {
  ChooserAnswer answer{dir.path(), "jamais.db", Gtk::RESPONSE_CANCEL};
  g_timeout_add(200, answer_chooser, &answer);
  GlibCapture capture;
  CustomerSaveCustomer save;
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(capture.take_out(), "");
  EXPECT_EQ(save.get_path_database_customer(), std::nullopt);
  EXPECT_FALSE(save.saved);

  // An empty path stands for a place that has no local folder, as the printed message says.
  save.accept_location("");
  EXPECT_EQ(capture.take_out(),
            "Bouton Enregistrer\nEmplacement sans dossier local : aucun fichier cree\n");
  EXPECT_EQ(save.get_path_database_customer(), std::nullopt);
  EXPECT_EQ(save.problem_what, "Aucun registre n'a été créé.");
  EXPECT_FALSE(std::filesystem::exists(dir.file("jamais.db")));
}

// The add and edit windows share this rule: a name made of blanks is refused before anything is
// written, and the user is taken to the field.
TEST_F(TenantWindowsTest, ATenantWithoutANameIsRefusedWithTheFieldShown) {
  class AddProbe : public CustomerAddCustomer {
   public:
    using CustomerCustomer::store_failure_dialog;
  } add;
  add.set_register(*shared);
  // The last one is a no-break space in UTF-8, so the check has to know more than the ASCII space.
  for (const char* blank : {"", "   ", "\xc2\xa0"}) {
    SCOPED_TRACE(std::string("\"") + blank + "\"");
    add.clear_entry();
    add.show_add_customer();
    add.entry_company_name.set_text(blank);
    add.entry_annual_rent_pre_tax.set_text("1200");
    auto* notebook = find_first<Gtk::Notebook>(add);
    // Moves away from the first page, so that finding page 0 afterwards proves the refusal
    // switched to it.
    notebook->set_current_page(2);
    GlibCapture capture;
    add.button_save.clicked();
    EXPECT_EQ(capture.out, "Bouton Ajouter Locataire\nBase de donnee : " + db_path +
                               "\nNom de la societe vide : rien n'est enregistre\n");
    EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "0");
    EXPECT_TRUE(add.get_visible());
    EXPECT_EQ(notebook->get_current_page(), 0);
    EXPECT_EQ(add.get_focus(), &add.entry_company_name);
    EXPECT_TRUE(add.entry_company_name.get_style_context()->has_class("error"));
    EXPECT_TRUE(add.store_failure_dialog.get_visible());
    EXPECT_TRUE(shows_text(add.store_failure_dialog, "Le locataire n'a pas été enregistré."));
    // The same window serves the next round, where the dialog must be seen to open anew.
    add.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
  }
  // Typed, the name is taken and the mark goes.
  add.entry_company_name.set_text(" Alpha ");
  EXPECT_FALSE(add.entry_company_name.get_style_context()->has_class("error"));
  {
    GlibCapture quiet;
    add.button_save.clicked();
  }
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"), (Rows{{" Alpha "}}));

  // An edit that empties the name is refused the same way.
  class EditProbe : public CustomerEditCustomer {
   public:
    using CustomerCustomer::store_failure_dialog;
  } edit;
  edit.set_register(*shared);
  std::vector<TenantRow> rows;
  ASSERT_TRUE(shared->read_tenants(rows).done());
  GlibCapture capture;
  // Record and identity come from the same read, so the refusal below is due to the empty name and
  // not to a row changed in the meantime.
  edit.show_edit_customer(rows[0].record, rows[0].identity);
  edit.entry_company_name.set_text(" ");
  capture.take_out();
  edit.button_save.clicked();
  EXPECT_EQ(capture.take_out(),
            "Nom de la societe vide : rien n'est enregistre\n"
            "Probleme dans l'enregistrement des modifications\n");
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"), (Rows{{" Alpha "}}));
  EXPECT_EQ(edit.get_focus(), &edit.entry_company_name);
  EXPECT_TRUE(edit.store_failure_dialog.get_visible());
}

// The lists build no widget per tenant: 300 tenants take the widgets of 3.
TEST_F(TenantWindowsTest, TheListsBuildNoWidgetPerTenant) {
  // Fills the table with the given number of tenants, opens both list windows and returns their
  // widget counts as a pair. The recursive query numbers the names, T0001 to T0003 for 3.
  auto widgets_of = [this](int tenants) {
    exec_sql(db_path, "DELETE FROM Customer; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                      "FROM n WHERE i < " + std::to_string(tenants) +
                          ") INSERT INTO Customer (CompanyName) SELECT printf('T%04d', i) FROM n");
    GlibCapture quiet;
    CustomerDeleteCustomer remove;
    remove.set_register(*shared);
    open_delete_window(remove);
    CustomerChooseCustomer chooser;
    chooser.set_register(*shared);
    chooser.show_choose_customer();
    drain_events();
    // Checks that the rows are really listed; two empty lists would also have equal widget counts
    // and prove nothing.
    EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(remove)).size(), static_cast<std::size_t>(tenants));
    EXPECT_EQ(list_texts(*find_first<Gtk::TreeView>(chooser)).size(), static_cast<std::size_t>(tenants));
    return std::make_pair(find_all<Gtk::Widget>(remove).size(), find_all<Gtk::Widget>(chooser).size());
  };
  EXPECT_EQ(widgets_of(3), widgets_of(300));
}

namespace {

// Opens up two more members and finds the notebook by its type, so the tests can ask which page a
// refusal brought up.
class DetailsEditProbe : public CustomerEditCustomer {
 public:
  using CustomerGuiCustomer::store_failure_dialog;
  using CustomerEditCustomer::bar_stale;
  Gtk::Notebook& pages() { return *find_first<Gtk::Notebook>(box_form); }
};

}  // namespace

// Follows the billing details, which live in their own TenantDetails table under the tenant's
// code: first save, a change of code, four refusals, and a conflict with another desk. The steps
// build on each other: Alpha must hold 411Z at version 2 before the refusals and the conflict.
TEST_F(TenantWindowsTest, TheFacturationPageIsSavedWithTheTenantAndFollowsItsCode) {
  exec_sql(db_path, "INSERT INTO Customer (CompanyName, AccountingCoding, RentPeriodicity, "
                    "RentReview) VALUES ('Alpha', '411A', 'MONTHLY', 'MAY'), "
                    "('Bravo', '411B', 'MONTHLY', 'MAY'), ('Charlie', '', 'MONTHLY', 'MAY')");
  // Reads the tenants anew on each call, so the form starts from the current identity even after
  // earlier saves.
  auto open = [&](DetailsEditProbe& edit, const std::string& name) {
    std::vector<TenantRow> rows;
    ASSERT_TRUE(shared->read_tenants(rows).done());
    for (const TenantRow& row : rows)
      if (row.record.CompanyName == name) edit.show_edit_customer(row.record, row.identity);
  };
  const std::string details =
      "SELECT AccountingCoding, Town, Country, Siren, VatNumber, BillingEmail, EInvoiceAddress, "
      "Sme, Version FROM TenantDetails ORDER BY AccountingCoding";
  GlibCapture capture;
  DetailsEditProbe edit;
  edit.set_register(*shared);
  open(edit, "Alpha");
  edit.entry_town.set_text("Quimper");
  // Numbers are accepted as people write them and tidied on saving: "732 829 320" is stored as
  // 732829320, and "fr44 732829320" as FR44732829320.
  edit.entry_siren.set_text("732 829 320");
  edit.entry_vat_number.set_text("fr44 732829320");
  edit.entry_einvoice_address.set_text("0009:73282932000074");
  edit.check_sme.set_active(false);
  EXPECT_TRUE(edit.has_unsaved_changes());
  edit.button_save.clicked();
  EXPECT_FALSE(edit.store_failure_dialog.get_visible()) << capture.out;
  EXPECT_FALSE(edit.has_unsaved_changes());
  // "France" was not typed; it is the form's starting value. The 0 is the unticked PME box, and
  // the version starts at 1 with the first save.
  const Rows alpha{{"411A", "Quimper", "France", "732829320", "FR44732829320", "",
                    "0009:73282932000074", "0", "1"}};
  EXPECT_EQ(query(db_path, details), alpha);
  EXPECT_EQ(edit.entry_siren.get_text(), "732829320");  // as the register keeps it

  // Opened again, the page shows them; a new code carries them along.
  DetailsEditProbe again;
  again.set_register(*shared);
  open(again, "Alpha");
  EXPECT_EQ(again.entry_town.get_text(), "Quimper");
  EXPECT_FALSE(again.check_sme.get_active());
  // The details must move with the code. A single row under 411Z at version 2 shows the old one
  // was carried over, not copied or left behind.
  again.entry_accounting_coding.set_text("411Z");
  again.button_save.clicked();
  EXPECT_FALSE(again.store_failure_dialog.get_visible()) << capture.out;
  EXPECT_EQ(query(db_path, "SELECT AccountingCoding, Town, Version FROM TenantDetails"),
            (Rows{{"411Z", "Quimper", "2"}}));

  // What is refused: named, shown on its page, nothing written, every
  // input kept.
  struct Refusal {
    const char* tenant;
    const char* code;  // typed over the tenant's, or nothing
    const char* siren;
    const char* said;
    int page;
    // A pointer to member, because the table is written before any window exists; it is applied to
    // each window with .* below.
    Gtk::Entry DetailsEditProbe::*field;
    const char* mandate = "";  // its reference, typed alone
  };
  // The first SIREN fails the Luhn check: 732829320 adds up to 40, a multiple of ten, and ending
  // it in 1 gives 41. Then come a mandate without its date, a code Alpha now holds, and a tenant
  // with no code to keep the details under.
  const Refusal refusals[] = {
      {"Bravo", nullptr, "732829321", "« SIREN » : numéro invalide (clé de Luhn)", 4,
       &DetailsEditProbe::entry_siren},
      {"Bravo", nullptr, "732829320", "« Date de signature du mandat » : à remplir", 4,
       &DetailsEditProbe::entry_mandate_signed, "RUM-BRAVO-1"},
      {"Bravo", "411Z", "732829320", "le code « 411Z » est aussi celui de « Alpha »", 0,
       &DetailsEditProbe::entry_accounting_coding},
      {"Charlie", nullptr, "732829320", "« Code Comptable » : les données de la page", 0,
       &DetailsEditProbe::entry_accounting_coding},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::string(r.tenant) + " " + r.said);
    DetailsEditProbe refused;
    refused.set_register(*shared);
    open(refused, r.tenant);
    if (r.code) refused.entry_accounting_coding.set_text(r.code);
    refused.entry_siren.set_text(r.siren);
    refused.entry_mandate_reference.set_text(r.mandate);
    // A valid change to the Customer row, typed along with the bad one. It must not be saved by
    // itself when the details are refused.
    refused.entry_phone_number.set_text("02 98");
    // The whole file is compared, so a write to either table would show.
    const std::string before = read_file(db_path);
    refused.button_save.clicked();
    EXPECT_EQ(read_file(db_path), before);
    ASSERT_TRUE(refused.store_failure_dialog.get_visible());
    std::string told;
    for (const std::string& line : label_texts(refused.store_failure_dialog)) told += line + "\n";
    EXPECT_NE(told.find(r.said), std::string::npos) << told;
    EXPECT_EQ(refused.pages().get_current_page(), r.page);
    EXPECT_EQ(refused.get_focus(), &(refused.*r.field));
    EXPECT_TRUE((refused.*r.field).get_style_context()->has_class("error"));
    EXPECT_EQ(refused.entry_siren.get_text(), r.siren);
    EXPECT_EQ(refused.entry_phone_number.get_text(), "02 98");
  }

  // Saved on another desk while the form is open: a conflict, nothing
  // written over it.
  DetailsEditProbe stale;
  stale.set_register(*shared);
  open(stale, "Alpha");
  // The order matters: watching starts before the outside change, and the look afterwards finds it
  // without waiting for a timer.
  shared->watch();
  exec_sql(db_path, "UPDATE TenantDetails SET Town='Brest', Version=Version+1");
  shared->look_for_changes();
  EXPECT_TRUE(stale.bar_stale.get_visible());  // said before anything is typed
  stale.entry_billing_email.set_text("compta@alpha.fr");
  stale.button_save.clicked();
  EXPECT_TRUE(stale.store_failure_dialog.get_visible());
  // Version 3 is the 2 from the change of code plus the other desk's one. The refused save added
  // nothing and left Town alone.
  EXPECT_EQ(query(db_path, "SELECT Town, BillingEmail, Version FROM TenantDetails"),
            (Rows{{"Brest", "", "3"}}));
  EXPECT_EQ(stale.entry_billing_email.get_text(), "compta@alpha.fr");
}

// Tenant and details are two tables but one save: when the details cannot be kept, the Customer
// row must not stay behind alone.
TEST_F(TenantWindowsTest, ANewTenantWithDetailsIsAddedWithThemOrNotAtAll) {
  exec_sql(db_path, "INSERT INTO Customer (CompanyName, AccountingCoding) VALUES ('Alpha', '411A')");
  struct Case {
    const char* code;
    bool added;
  };
  // 411A belongs to Alpha and an empty code gives the town nothing to be kept under, so both are
  // refused. 411N is free. The refused cases come first, so their count of 0 is not blurred by the
  // one that succeeds.
  for (const Case& c : {Case{"411A", false}, Case{"", false}, Case{"411N", true}}) {
    SCOPED_TRACE(c.code);
    FormProbe add;
    add.set_register(*shared);
    add.clear_entry();
    add.entry_company_name.set_text("Nouveau");
    add.entry_accounting_coding.set_text(c.code);
    add.entry_town.set_text("Brest");
    GlibCapture capture;
    add.button_save.clicked();
    EXPECT_EQ(add.store_failure_dialog.get_visible(), !c.added) << capture.out;
    EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer WHERE CompanyName='Nouveau'"),
              (Rows{{c.added ? "1" : "0"}}));
  }
  EXPECT_EQ(query(db_path, "SELECT AccountingCoding, Town FROM TenantDetails"),
            (Rows{{"411N", "Brest"}}));
}

// "Enregistrer" stores the tenant whatever its clause says, and tells when
// the clause the inputs begin cannot be read; a lease without indexation,
// or one whose clause reads, says nothing.
TEST_F(TenantWindowsTest, AnUnreadableClauseIsToldOnceTheTenantIsSaved) {
  // One index clause as typed in the three inputs, with the start of the reason expected in the
  // notice; a null reason means no notice at all.
  struct Case {
    const char* type;
    const char* reference;
    const char* base;
    const char* told;  // the notice's reason, or nothing
  };
  // The first lease has no clause, and the second shows that "I.L.C." is read with its dots and a
  // decimal comma. The last three each spoil one part in turn: the type, the reference quarter,
  // the base index.
  const Case cases[] = {
      {"", "", "", nullptr},
      {"I.L.C.", "T2 2024", "136,72", nullptr},
      {"loyer indexé", "T2 2024", "136,72", "Type d'indice non reconnu"},
      {"ILC", "", "136,72", "Trimestre de référence non saisi"},
      {"ILC", "T2 2024", "cent", "Indice de base illisible : n'est pas une valeur d'indice : « cent »"},
  };
  // Runs on over all cases, as the table is not emptied between them. It also makes each name
  // different, from "Atelier 0" on.
  int saved = 0;
  for (const Case& one : cases) {
    SCOPED_TRACE(one.type);
    CustomerAddCustomer add;
    add.set_register(*shared);
    add.clear_entry();
    add.entry_company_name.set_text("Atelier " + std::to_string(saved));
    add.entry_index_type.set_text(one.type);
    add.entry_reference_quarter.set_text(one.reference);
    add.entry_base_index.set_text(one.base);
    GlibCapture capture;
    add.button_save.clicked();
    // Checked before the notice and for every case: the count must grow by one even when the
    // clause cannot be read.
    EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer"), (Rows{{std::to_string(++saved)}}));
    Gtk::MessageDialog* notice = add.clause_notice_shown();
    EXPECT_EQ(notice != nullptr, one.told != nullptr);
    if (notice && one.told) {
      // The reason is looked for inside the longer text of the notice, and the same reason must be
      // on the console line.
      const std::string said = notice->property_secondary_text().get_value();
      EXPECT_NE(said.find(one.told), std::string::npos) << said;
      EXPECT_NE(capture.out.find(std::string("Clause d'indexation illisible : ") + one.told), std::string::npos)
          << capture.out;
    }
  }
}
