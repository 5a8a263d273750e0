/*
 * Drives the tenant windows through their own widgets, clicks and key presses, then compares
 * printed text, dialogs and the rows in the database file. The windows that add, edit and delete
 * reach the file through a SqliteRegister, which must be handed over with set_register before they
 * write; its signal_changed lets the tests count the refreshes a save causes. For an edit, a
 * separate TenantStore reads the row first and supplies the record with its RowIdentity. The save
 * dialog blocks in its constructor, so the timer that answers it has to be started beforehand.
 */
#include "customer/customer_add_customer.h"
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
#include <gtkmm/listbox.h>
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

class FormEditProbe : public CustomerEditCustomer {
 public:
  using CustomerGuiCustomer::store_failure_dialog;
};

// Reads the items by selecting each in turn, since get_active_text gives the text of the selected
// one. The selection is put back afterwards, -1 for none included, so that a later check of the
// starting item still holds.
std::vector<std::string> combo_items(Gtk::ComboBoxText& combo) {
  std::vector<std::string> items;
  const int active = combo.get_active_row_number();
  for (int i = 0; i < static_cast<int>(combo.get_model()->children().size()); ++i) {
    combo.set_active(i);
    items.push_back(combo.get_active_text());
  }
  combo.set_active(active);
  return items;
}

// The register is built in SetUp and not as a plain member, because its path is known only once
// dir exists and the table has to be there first. Being fixture members, the register and the file
// outlive the windows that a test declares in its body.
class TenantWindowsTest : public testing::Test {
 protected:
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
    CustomerAddCustomer add;
    add.set_register(*shared);
    add.clear_entry();
    add.entry_company_name.set_text(name);
    add.entry_annual_rent_pre_tax.set_text(rent);
    add.combo_rent_periodicity.set_active(periodicity);
    GlibCapture quiet;
    // clicked() runs the handlers before it returns, so the row is stored when add_tenant ends.
    // The capture above swallows what the save prints.
    add.button_save.clicked();
  }

  TempDir dir;
  std::string db_path;
  std::unique_ptr<SqliteRegister> shared;
};

}  // namespace

TEST(TenantForm, PagesRowsLabelsAndStartingItems) {
  FormProbe form;
  EXPECT_FALSE(form.get_visible());
  auto* notebook = find_first<Gtk::Notebook>(form.box_form);
  ASSERT_NE(notebook, nullptr);
  ASSERT_EQ(notebook->get_n_pages(), 4);
  const char* const tabs[] = {"Informations\nLocataires", "Informations\nBien Loué",
                              "Informations\nContrat", "Informations\nPaiement"};
  for (int page = 0; page < 4; ++page)
    EXPECT_EQ(notebook->get_tab_label_text(*notebook->get_nth_page(page)), tabs[page]);

  // One input with the page and grid row where it must stand. Column 0 holds the label and column
  // 1 the input, and rows count from 1: row 0 stays empty.
  struct Place {
    int page, row;
    const char* label;
    Gtk::Widget* input;
  };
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
  };
  for (const Place& place : places) {
    auto* grid = dynamic_cast<Gtk::Grid*>(notebook->get_nth_page(place.page));
    ASSERT_NE(grid, nullptr);
    auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(0, place.row));
    ASSERT_NE(label, nullptr) << place.label;
    EXPECT_EQ(label->get_text(), place.label);
    EXPECT_EQ(grid->get_child_at(1, place.row), place.input) << place.label;
    EXPECT_EQ(grid->get_child_at(0, 0), nullptr);
  }
  // A label and an input per row; beside the bank code, which account it
  // names.
  const int rows_per_page[] = {7, 4, 9, 12};
  for (int page = 0; page < 4; ++page) {
    auto* grid = dynamic_cast<Gtk::Grid*>(notebook->get_nth_page(page));
    EXPECT_EQ(grid->get_children().size(), 2u * rows_per_page[page] + (page == 3 ? 1 : 0));
  }
  EXPECT_EQ(dynamic_cast<Gtk::Grid*>(notebook->get_nth_page(3))->get_child_at(2, 12),
            &form.label_iban_account);
  EXPECT_EQ(form.form_inputs().size(), 32u);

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
  for (Gtk::ComboBoxText* combo : {&form.combo_rent_review, &form.combo_quarter_review,
                                   &form.combo_rent_periodicity, &form.combo_iban_code})
    EXPECT_EQ(combo->get_active_row_number(), 0);
  EXPECT_TRUE(form.entry_company_name.get_hexpand());
  EXPECT_FALSE(form.entry_accounting_coding.get_hexpand());
}

TEST(TenantForm, ClosingHidesAndKeepsWhatWasTyped) {
  CustomerAddCustomer add;
  EXPECT_EQ(add.get_title(), "Ajout Locataire");
  add.show_add_customer();
  add.entry_phone_number.set_text("01 23");
  drain_events();
  // Goes through the window's close request, as the title bar would. The window object lives on,
  // so its entries keep their text, and showing it again does not clear them; clear_entry is a
  // separate call.
  close_like_window_manager(add);
  EXPECT_FALSE(add.get_visible());
  add.show_add_customer();
  EXPECT_EQ(add.entry_phone_number.get_text(), "01 23");
}

TEST_F(TenantWindowsTest, AddWindowStoresWhatWasTyped) {
  CustomerAddCustomer add;
  add.set_register(*shared);
  add.clear_entry();
  add.show_add_customer();
  add.entry_company_name.set_text("L'Épicerie");
  add.entry_responsible_name.set_text("Jean d'Arc");
  add.entry_building_surface.set_text("120,5");
  add.entry_annual_rent_pre_tax.set_text("12000");
  // Positions count from 0, so 4 is Mai, stored as MAY, and 1 in the next combo is Trimestrielle,
  // stored as QUARTERLY. The two combos set to -1 have no item chosen and are stored as empty.
  add.combo_rent_review.set_active(4);
  add.combo_rent_periodicity.set_active(1);
  add.combo_quarter_review.set_active(-1);
  add.combo_iban_code.set_active(-1);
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

  // Empties the entries and puts the combos back on their first item, but leaves data_customer
  // with the record last saved.
  add.clear_entry();
  EXPECT_EQ(add.entry_company_name.get_text(), "");
  EXPECT_EQ(add.combo_rent_periodicity.get_active_text(), "Mensuelle");
  EXPECT_EQ(add.combo_iban_code.get_active_row_number(), 0);
  EXPECT_EQ(add.data_customer.CompanyName, "L'Épicerie");  // the last save stays

  {
    GlibCapture quiet;
    add.button_save.clicked();
  }
  // Saving the cleared form is accepted, even with an empty name. The combos then supply their
  // first items, the month and the periodicity in their stored words.
  EXPECT_EQ(query(db_path, "SELECT CompanyName, RentReview, RentPeriodicity, QuarterReview, "
                           "IbanCode FROM Customer WHERE CompanyName = ''"),
            (Rows{{"", "JANUARY", "MONTHLY", "1er Trimestre", "Code IBAN 1"}}));
}

TEST_F(TenantWindowsTest, AFailedStoreKeepsTheFormAndSaysWhy) {
  // The file stays a valid database, so opening it works and the insert is what fails. This is the
  // case of a user who picked a database that is no tenant register.
  exec_sql(db_path, "DROP TABLE Customer");
  FormProbe add;
  add.set_register(*shared);
  add.show_add_customer();
  add.entry_company_name.set_text("Perdu?");
  GlibCapture capture;
  add.button_save.clicked();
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
  add.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);
  EXPECT_FALSE(add.store_failure_dialog.get_visible());
}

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
  // Plays the part of the screen from which a tenant is chosen: it supplies both the record and
  // the identity that the edit window needs to save.
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  ASSERT_EQ(reader.select_table_customer(), 0);
  const std::string shop = row_dump(db_path, 1);
  // Dumped without PhoneNumber, the column that the first save is meant to change, so that the
  // rest of the row can be compared as a whole.
  const std::string storeroom = row_dump(db_path, 2, {"PhoneNumber"});
  // Both rows are called Bati, so the name does not tell which comes first. The slot is found by
  // its key, 2.
  const int second = reader.get_row_identity(0)->key == 2 ? 0 : 1;

  CustomerEditCustomer edit;
  EXPECT_EQ(edit.get_title(), "Modification d'un Locataire");
  edit.set_register(*shared);
  int updates = 0;
  shared->signal_changed.connect([&](const RegisterChange&) { ++updates; });
  capture.take_out();
  edit.show_edit_customer(reader.get_data_customer(second), reader.get_row_identity(second));
  EXPECT_EQ(capture.take_out(), "Nom société : Bati\nadresse bien louée : Entre\xff\n");
  EXPECT_TRUE(edit.get_visible());
  // A GTK entry takes only valid UTF-8, so the byte FF shows as the replacement character, EF BF
  // BD in bytes. The console line above still has the raw byte.
  EXPECT_EQ(edit.entry_rented_property_address.get_text(), "Entre\xef\xbf\xbd");
  // WEEKLY, Avril and NULL correspond to no item, so each combo shows nothing chosen. Falling back
  // to the first item would display, and perhaps save, a value that the row does not hold.
  EXPECT_EQ(edit.combo_rent_review.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_quarter_review.get_active_row_number(), -1);

  edit.entry_phone_number.set_text("02 99");
  edit.button_save.clicked();
  // The statement names the one column that was edited. Had the save sent back the whole form, the
  // replacement character would have overwritten the stored byte and the unmatched combos would
  // have wiped their columns.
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
  // Item 5 is Juin, stored as JUNE, and item 2 of the combo above is Semestrielle, stored as
  // BIANNUAL. The statement lists them in the order of the table's columns, not in the order they
  // were set here.
  edit.combo_rent_review.set_active(5);
  edit.button_save.clicked();
  // PhoneNumber is not written again, so the first save has become the baseline for this one. It
  // also gets through the version check, which means that the window holds the identity as the
  // first save left it.
  EXPECT_EQ(capture.take_out(),
            "Requete UPDATE Customer SET RentReview='JUNE', RentPeriodicity='BIANNUAL' WHERE "
            "rowid=2;\nEnregistrement Modification\n");
  EXPECT_EQ(row_dump(db_path, 1), shop);
  EXPECT_EQ(query(db_path, "SELECT PhoneNumber, RentReview, RentPeriodicity, "
                           "length(TenantAddress), hex(BaseIndex) FROM Customer WHERE rowid=2"),
            (Rows{{"02 99", "JUNE", "BIANNUAL", "102400", "00FF"}}));
}

TEST_F(TenantWindowsTest, EditWindowCarriesNothingOverFromThePreviousTenant) {
  exec_sql(db_path,
           "INSERT INTO Customer (CompanyName, ResponsibleName, TenantAddress, "
           "SecurityDepositPreTax, IbanCode, RentPeriodicity, RentReview) VALUES "
           "('Alpha', 'Anne', '1 rue Haute', 900, 'Code IBAN 2', 'MONTHLY', 'MAY');"
           "INSERT INTO Customer (CompanyName) VALUES ('Bravo');");
  TenantStore reader;
  reader.set_path_database_customer(db_path.c_str());
  GlibCapture capture;
  ASSERT_EQ(reader.select_table_customer(), 0);
  CustomerEditCustomer edit;
  edit.set_register(*shared);
  edit.show_edit_customer(reader.get_data_customer(0), reader.get_row_identity(0));
  ASSERT_EQ(edit.entry_responsible_name.get_text(), "Anne");
  // The same window now shows a tenant whose fields are nearly all NULL. Each field absent from
  // the record has to be emptied, or Anne and her address would stay on screen under Bravo.
  edit.show_edit_customer(reader.get_data_customer(1), reader.get_row_identity(1));
  for (Gtk::Entry* entry : {&edit.entry_responsible_name, &edit.entry_tenant_address,
                            &edit.entry_security_deposit_pre_tax})
    EXPECT_EQ(entry->get_text(), "");
  EXPECT_EQ(edit.combo_iban_code.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  EXPECT_TRUE(capture.logs.empty());

  edit.entry_phone_number.set_text("03");
  edit.button_save.clicked();
  // quote() writes SQL NULL as NULL and empty text as two quotes, which a plain select might not
  // tell apart. The empty entries must leave the columns NULL, since the user did not touch them.
  EXPECT_EQ(query(db_path, "SELECT quote(ResponsibleName), quote(TenantAddress), "
                           "quote(SecurityDepositPreTax), quote(IbanCode), PhoneNumber "
                           "FROM Customer WHERE CompanyName = 'Bravo'"),
            (Rows{{"NULL", "NULL", "NULL", "NULL", "03"}}));
}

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
  // The user edits the rent while the outside change was to the phone. The save is refused all the
  // same, because the version covers the whole row and not just the columns being written.
  edit.entry_annual_rent_pre_tax.set_text("2000");
  capture.take_out();
  edit.button_save.clicked();
  EXPECT_EQ(capture.take_out(),
            "Erreur ce locataire a été modifié ou supprimé ailleurs depuis son affichage\n"
            "Probleme dans l'enregistrement des modifications\n");
  EXPECT_EQ(query(db_path, "SELECT PhoneNumber, AnnualRentPreTax FROM Customer"),
            (Rows{{"06", "1000.0"}}));
  EXPECT_EQ(edit.entry_annual_rent_pre_tax.get_text(), "2000");  // what was typed stays
  // A conflict also raises signal_changed, although nothing was written, because the row on screen
  // is out of date. A save that fails for want of a database raises none, as a later test shows.
  EXPECT_EQ(updates, 1);                                         // the grid shows what is there
  EXPECT_TRUE(edit.store_failure_dialog.get_visible());
  const std::vector<std::string> texts = label_texts(edit.store_failure_dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Les modifications n'ont pas été enregistrées."),
            texts.end());
}

TEST_F(TenantWindowsTest, EditWindowShowsFormsItCannotMatchAsNoItem) {
  // A read leaves the month as APRIL but turns MONTHLY into Mensuelle. This record has both the
  // other way round, so neither matches an item, while the quarter is stored as its label and is
  // found at position 0.
  CustomerDataCustomer odd;
  odd.CompanyName = "Odd";
  odd.RentReview = "Avril";
  odd.RentPeriodicity = "MONTHLY";
  odd.QuarterReview = "1er Trimestre";
  odd.IbanCode = "Code IBAN 1";
  CustomerEditCustomer edit;
  GlibCapture capture;
  // Called without an identity: the record is only shown here, not saved.
  edit.show_edit_customer(odd);
  EXPECT_EQ(edit.combo_rent_review.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_rent_periodicity.get_active_row_number(), -1);
  EXPECT_EQ(edit.combo_quarter_review.get_active_row_number(), 0);
}

TEST_F(TenantWindowsTest, AFailedEditSaysSo) {
  CustomerEditCustomer edit;
  SqliteRegister nowhere{std::nullopt};  // no database path
  edit.set_register(nowhere);
  int updates = 0;
  nowhere.signal_changed.connect([&](const RegisterChange&) { ++updates; });
  CustomerDataCustomer record;
  record.CompanyName = "X";
  GlibCapture capture;
  // The identity is made up by hand, since no row could be read without a database. It lets the
  // save get as far as opening the file, which is the step that fails.
  edit.show_edit_customer(record, RowIdentity{1, "read before"});
  edit.button_save.clicked();
  EXPECT_NE(capture.out.find("Error : 14 : aucun chemin de base de donnees n'est defini\n"
                             "Probleme dans l'enregistrement des modifications\n"),
            std::string::npos);
  EXPECT_EQ(updates, 0);
  // The dialog is reached without a probe class by searching the toplevel windows. Others may
  // exist in the same program, so only a visible one that belongs to this edit window counts.
  std::vector<Gtk::MessageDialog*> dialogs;
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window))
      if (dialog->get_visible() && dialog->get_transient_for() == &edit) dialogs.push_back(dialog);
  EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(TenantWindowsTest, DeleteWindowDeletesTheOneRowShownSelected) {
  for (const char* name : {"B", "A", "C"}) add_tenant(name);
  add_tenant("B", "2000");
  CustomerDeleteCustomer remove;
  EXPECT_EQ(remove.get_title(), "Supprimer un Locataire");
  remove.set_register(*shared);
  GlibCapture capture;
  remove.refresh_view_delete_customer();
  EXPECT_EQ(capture.take_out(), "DB dans DeleteCustomer : " + db_path +
                                    "\nNombre Locataire : 4\nNom Compagnie: A\n"
                                    "Nom Compagnie: B\nNom Compagnie: B\nNom Compagnie: C\n");
  remove.show_delete_customer();
  auto* list = find_first<Gtk::ListBox>(remove);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(label_texts(*list), (std::vector<std::string>{"A", "B", "B", "C"}));

  // Showing the window may leave a row selected, so the selection is cleared to reach the case
  // where nothing is chosen.
  list->unselect_all();
  remove.button_delete.clicked();  // nothing chosen
  EXPECT_EQ(capture.take_out(), "Aucun locataire choisi : rien n'est supprime\n");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "4");

  // One of the two B: the other lease stays.
  Gtk::ListBoxRow* second = list->get_row_at_index(1);
  // select_row marks the row and activate reports it as activated, the two things a click or Enter
  // would do.
  list->select_row(*second);
  second->activate();
  remove.button_delete.clicked();
  const std::string out = capture.take_out();
  // The number is the position in the list, counted from 0, and the printed statement gives only
  // the name. That the other B is still there below shows that the row's identity was used.
  EXPECT_EQ(out.rfind("Suppresionn du Locataire numero : 1 B\n"
                      "Requete DELETE FROM Customer WHERE CompanyName='B';\n",
                      0),
            0u);
  // The list is read again after the delete, so the count falls from 4 to 3 and the new rows start
  // without a selection. A second press of the button therefore removes nobody.
  EXPECT_NE(out.find("Nombre Locataire : 3\n"), std::string::npos);
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer ORDER BY 1"),
            (Rows{{"A"}, {"B"}, {"C"}}));
  EXPECT_EQ(label_texts(*list), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(remove.get_visible());

  remove.button_delete.clicked();  // the rebuilt list has nothing selected
  EXPECT_EQ(capture.take_out(), "Aucun locataire choisi : rien n'est supprime\n");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "3");
}

TEST_F(TenantWindowsTest, DeleteWindowFollowsTheKeyboard) {
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) add_tenant(name);
  CustomerDeleteCustomer remove;
  remove.set_register(*shared);
  GlibCapture capture;
  remove.refresh_view_delete_customer();
  remove.show_delete_customer();
  drain_events();
  auto* list = find_first<Gtk::ListBox>(remove);
  Gtk::ListBoxRow* bravo = list->get_row_at_index(1);
  // Bravo is both selected and activated, then the Down key moves the selection alone. A window
  // that remembered the last activated row would delete Bravo in place of Charlie.
  list->select_row(*bravo);
  bravo->activate();
  bravo->grab_focus();
  // The user presses Down: Charlie is now the row shown selected.
  press_key(remove, GDK_KEY_Down);
  // Fatal, because if the key had not moved the selection, the delete below would be aimed at a
  // different row and prove nothing.
  ASSERT_EQ(list->get_selected_row(), list->get_row_at_index(2));
  capture.take_out();
  remove.button_delete.clicked();
  EXPECT_EQ(capture.take_out().rfind("Suppresionn du Locataire numero : 2 Charlie\n", 0), 0u);
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer ORDER BY 1"),
            (Rows{{"Alpha"}, {"Bravo"}}));
}

TEST_F(TenantWindowsTest, ADeleteThatFailsOrComesTooLateSaysSo) {
  add_tenant("Alpha");
  add_tenant("Bravo");
  class DeleteProbe : public CustomerDeleteCustomer {
   public:
    using CustomerCustomer::store_failure_dialog;
  } remove;
  remove.set_register(*shared);
  GlibCapture capture;
  remove.refresh_view_delete_customer();
  auto* list = find_first<Gtk::ListBox>(remove);
  // Looks the row up in the list each time instead of keeping a pointer, as the window rebuilds
  // its rows after a delete or a conflict.
  auto choose = [&](int index) {
    list->select_row(*list->get_row_at_index(index));
    list->get_row_at_index(index)->activate();
  };

  // Renamed by another window since the list was shown: nothing goes.
  exec_sql(db_path,
           "UPDATE Customer SET CompanyName = 'Bravo et fils' WHERE CompanyName = 'Bravo'");
  // The list still shows Bravo at position 1, while the database already has the new name. The
  // identity read with the list no longer fits the row, so the delete is refused.
  choose(1);
  remove.button_delete.clicked();
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "2");
  EXPECT_TRUE(remove.store_failure_dialog.get_visible());
  // After a conflict the list is read again, so the user sees the new name and can choose anew.
  EXPECT_EQ(label_texts(*list), (std::vector<std::string>{"Alpha", "Bravo et fils"}));
  remove.store_failure_dialog.response(Gtk::RESPONSE_CLOSE);

  // The register was moved away: the reason is shown and no empty file is
  // made in its place.
  std::filesystem::rename(db_path, dir.file("moved.db"));
  choose(0);
  capture.take_out();
  remove.button_delete.clicked();
  EXPECT_EQ(capture.take_out(),
            "Suppresionn du Locataire numero : 0 Alpha\n"
            "Requete DELETE FROM Customer WHERE CompanyName='Alpha';\n"
            "Erreur requete : 14 : unable to open database file\n");
  EXPECT_FALSE(std::filesystem::exists(db_path));
  const std::vector<std::string> texts = label_texts(remove.store_failure_dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "le fichier du registre est introuvable : il a peut-être été déplacé ou "
                      "supprimé"),
            texts.end());
  // Unlike the conflict above, a register that cannot be opened leaves the list and its selection
  // alone, as there is nothing to read in their place.
  EXPECT_EQ(list->get_selected_row(), list->get_row_at_index(0));  // kept for another try
  // The tenants are counted in the file where it now lies, so the query does not look at the old
  // place.
  db_path = dir.file("moved.db");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "2");
}

TEST_F(TenantWindowsTest, CancelHidesAndTouchesNothing) {
  add_tenant("A");
  CustomerDeleteCustomer remove;
  remove.set_register(*shared);
  {
    GlibCapture quiet;
    remove.refresh_view_delete_customer();
  }
  remove.show_delete_customer();
  GlibCapture capture;
  // find_all gives the buttons in the order it meets them; the second is the one that cancels.
  find_all<Gtk::Button>(remove)[1]->clicked();
  EXPECT_FALSE(remove.get_visible());
  EXPECT_EQ(capture.out, "");
  EXPECT_EQ(query(db_path, "SELECT count(*) FROM Customer")[0][0], "1");
}

namespace {

// Answers the next file chooser that appears, as a user would.
struct ChooserAnswer {
  std::string folder, name;
  int response;
  // The answer is given in two steps, and filled tells that the first is done. answered lets the
  // test check that the chooser really appeared and was dealt with.
  bool filled = false;
  bool answered = false;
};

// Timer callback that runs inside the chooser's own event loop, because the constructor that shows
// the chooser does not return until it is answered. While no visible chooser is found it asks to
// be called again. The first call that finds one fills in folder and name; the next sends the
// response and removes the timer.
gboolean answer_chooser(gpointer data) {
  auto* answer = static_cast<ChooserAnswer*>(data);
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(window);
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
  return G_SOURCE_CONTINUE;
}

}  // namespace

TEST_F(TenantWindowsTest, SaveDialogCreatesAnOwnerOnlyRegisterWhereTheUserSays) {
  std::filesystem::create_directory(dir.file("sub"));
  // A name in the chosen folder, and a full path typed in the name field.
  const ChooserAnswer answers[] = {
      {dir.path(), "nouveau.db", Gtk::RESPONSE_ACCEPT},
      {dir.path(), dir.file("sub/tape.db"), Gtk::RESPONSE_ACCEPT},
  };
  // Taken by value, since the callback sets flags in it and the array is const.
  for (ChooserAnswer answer : answers) {
    // A name that starts with a slash is a full path and stands alone; nouveau.db is joined to the
    // chosen folder.
    const std::string expected = answer.name[0] == '/' ? answer.name : dir.file(answer.name);
    SCOPED_TRACE(expected);
    // Started before the dialog, whose constructor blocks. The timer points at this round's answer
    // and removes itself once it has responded, so it is gone before answer leaves its scope.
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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

// What the chosen place already holds decides: only an empty file may be
// changed; a register stays as it is; anything else is refused untouched.
TEST_F(TenantWindowsTest, SaveDialogChangesNoExistingFileButAnEmptyOne) {
  add_tenant("Garde");
  exec_sql(dir.file("compta.db"), "CREATE TABLE Ecritures (montant REAL)");
  write_file(dir.file("notes.txt"), "pas une base");
  write_file(dir.file("vide.db"), "");
  std::filesystem::create_directory(dir.file("dossier.db"));
  // saved tells whether the path now holds a register, not whether one was created. That is why
  // tenants.db counts as saved, with a message that no new register was made, while a database
  // without a Customer table, a text file and a directory are refused.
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
      {"notes.txt", false, "Fichier existant, qui n'est pas un registre",
       "Aucun registre n'a été créé."},
      {"dossier.db", false, "Fichier existant, qui n'est pas un registre",
       "Aucun registre n'a été créé."},
      {"vide.db", true, "", ""},
  };
  // The constructor opens a chooser, so that one is cancelled first. After that accept_location is
  // called directly, without a dialog. The same object serves all cases, so each call has to set
  // saved and problem_what anew: vide.db must end without the problem of dossier.db before it.
  ChooserAnswer cancel{dir.path(), "", Gtk::RESPONSE_CANCEL};
  g_timeout_add(200, answer_chooser, &cancel);
  CustomerSaveCustomer save;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    // Only a regular file has bytes to compare; for the directory the text stays empty and the
    // later comparison is skipped.
    const std::string before = std::filesystem::is_regular_file(path) ? read_file(path) : "";
    GlibCapture capture;
    save.accept_location(path);
    EXPECT_EQ(save.saved, c.saved);
    EXPECT_EQ(save.problem_what, c.problem);
    EXPECT_NE(capture.out.find(c.printed), std::string::npos) << capture.out;
    if (std::string(c.name) == "vide.db") {
      EXPECT_EQ(query(path, "SELECT count(*) FROM Customer"), (Rows{{"0"}}));
    } else if (std::filesystem::is_regular_file(path)) {
      EXPECT_TRUE(read_file(path) == before);
    }
  }
  EXPECT_EQ(query(db_path, "SELECT CompanyName FROM Customer"), (Rows{{"Garde"}}));
  // sqlite_master has one entry per table, so 1 means that Ecritures is still alone and no
  // Customer table was added beside it.
  EXPECT_EQ(query(dir.file("compta.db"), "SELECT count(*) FROM sqlite_master"), (Rows{{"1"}}));
}

TEST_F(TenantWindowsTest, SaveDialogCancelledOrWithoutLocalFolderCreatesNothing) {
  ChooserAnswer answer{dir.path(), "jamais.db", Gtk::RESPONSE_CANCEL};
  g_timeout_add(200, answer_chooser, &answer);
  GlibCapture capture;
  CustomerSaveCustomer save;
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(capture.take_out(), "");
  // No value, rather than an empty path, says that no location was chosen. accept_location with an
  // empty path, as for a place that has no local folder, leaves it the same way but also sets a
  // message, whereas a cancelled dialog prints nothing.
  EXPECT_EQ(save.get_path_database_customer(), std::nullopt);
  EXPECT_FALSE(save.saved);

  save.accept_location("");
  EXPECT_EQ(capture.take_out(),
            "Bouton Enregistrer\nEmplacement sans dossier local : aucun fichier cree\n");
  EXPECT_EQ(save.get_path_database_customer(), std::nullopt);
  EXPECT_EQ(save.problem_what, "Aucun registre n'a été créé.");
  EXPECT_FALSE(std::filesystem::exists(dir.file("jamais.db")));
}
