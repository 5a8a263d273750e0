// The tenant form refuses, on "Enregistrer", what the invoice could not
// read: every amount and every date input, with texts the invoice accepts
// and texts it refuses, through the add window and the edit window, on
// both engines. A refusal names the input and keeps every text typed; what
// is stored is the text as typed.
#include "customer/customer_add_customer.h"
#include "customer/customer_edit_customer.h"
#include "invoices/month_invoices.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>
#include <gtkmm/notebook.h>

#include <type_traits>

namespace {

class AddProbe : public CustomerAddCustomer {
 public:
  using CustomerCustomer::store_failure_dialog;
};
class EditProbe : public CustomerEditCustomer {
 public:
  using CustomerCustomer::store_failure_dialog;
};

using D = CustomerDataCustomer;

// The inputs, their page (from 0) and caption, as the form shows them.
struct Input {
  Gtk::Entry CustomerGuiCustomer::*entry;
  Text D::*member;
  int page;
  const char* label;
  bool amount;
};
const Input kInputs[] = {
    {&CustomerGuiCustomer::entry_rent_beginning, &D::RentBeginning, 2, "Debut bail (jj/mm/aa)", false},
    {&CustomerGuiCustomer::entry_rent_ending, &D::RentEnding, 2, "Fin bail (jj/mm/aa)", false},
    {&CustomerGuiCustomer::entry_annual_rent_pre_tax, &D::AnnualRentPreTax, 2, "Loyer base Annuel H.T", true},
    {&CustomerGuiCustomer::entry_security_deposit_pre_tax, &D::SecurityDepositPreTax, 3, "Depot de garantie H.T", true},
    {&CustomerGuiCustomer::entry_security_deposit_included_tax, &D::SecurityDepositIncludedTax, 3,
     "Depot de garantie TTC", true},
    {&CustomerGuiCustomer::entry_provisions_for_expenses, &D::ProvisionsForExpenses, 3, "Provisions pour charges", true},
    {&CustomerGuiCustomer::entry_expenses_payment_receipt, &D::ExpensesPaymentReceipt, 3,
     "Paiement charges sur justificatifs", true},
    {&CustomerGuiCustomer::entry_last_annual_rental_pre_tax, &D::LastAnnualRentalPreTax, 3,
     "Montant du dernier loyer annuel H.T", true},
    {&CustomerGuiCustomer::entry_last_annual_rental_pre_tax_and_pre_charges,
     &D::LastAnnualRentalPreTaxAndPreCharges, 3, "Montant du dernier loyer HT et HC", true},
    {&CustomerGuiCustomer::entry_last_annual_rental_with_tax_and_pre_charges,
     &D::LastAnnualRentalWithTaxAndPreCharges, 3, "Montant du dernier loyer TTC et HC", true},
    {&CustomerGuiCustomer::entry_last_annual_rental_pre_tax_and_charges, &D::LastAnnualRentalPreTaxAndCharges, 3,
     "Montant loyer HT avec charges", true},
    {&CustomerGuiCustomer::entry_last_annual_rental_with_tax_and_charges, &D::LastAnnualRentalWithTaxAndCharges, 3,
     "loyer TTC avec charges", true},
};

struct Typed {
  const char* text;
  bool accepted;
};
// An amount: digits grouped by three or not, one comma or dot and at most
// two decimals, an optional "€"; nothing signed, no exponent, no words.
const Typed kAmounts[] = {
    {"12 000", true}, {"1 250,50 €", true}, {"0.01", true}, {"", true}, {"  ", true},
    {"1e3", false},   {"+1200", false},     {"12e3", false}, {"-5", false}, {"beaucoup", false},
    {"12,5,0", false}, {"1,234", false},    {"12 00", false},
};
// A date: jj/mm/aa or jj/mm/aaaa, a day of the calendar.
const Typed kDates[] = {
    {"01/04/27", true},    {"1/4/2027", true},    {"29/02/2028", true}, {"", true},
    {"32/13/27", false},   {"31/02/2027", false}, {"29/02/2027", false}, {"demain", false},
    {"2027-04-01", false}, {"01/04", false},
};

std::string dialog_text(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

template <typename Engine>
class FormRefusals : public testing::Test {
 protected:
  void SetUp() override { desk = engine.open(); }

  std::vector<TenantRow> rows() {
    std::vector<TenantRow> all;
    GlibCapture quiet;
    EXPECT_TRUE(desk->read_tenants(all).done());
    return all;
  }

  // Saves `text` in `input` of `form` (the other inputs as `fill` leaves
  // them) and checks the refusal or the store.
  template <typename Form>
  void check_save(Form& form, const Input& input, const Typed& typed, const std::string& where,
                  const std::function<bool()>& saved) {
    (form.*input.entry).set_text(typed.text);
    const std::string name = form.entry_company_name.get_text();
    const std::string phone = form.entry_phone_number.get_text();
    const std::vector<TenantRow> before = rows();
    const Text last_saved = form.data_customer.*input.member;
    {
      GlibCapture quiet;
      form.button_save.clicked();
    }
    if (typed.accepted) {
      EXPECT_FALSE(form.store_failure_dialog.get_visible()) << where << dialog_text(form.store_failure_dialog);
      EXPECT_TRUE(saved()) << where;
      return;
    }
    ASSERT_TRUE(form.store_failure_dialog.get_visible()) << where;
    const std::string said = dialog_text(form.store_failure_dialog);
    EXPECT_NE(said.find(std::string("« ") + input.label + " »"), std::string::npos) << where << said;
    form.store_failure_dialog.hide();
    // Kept on screen with every text, shown at the input refused.
    EXPECT_TRUE(form.get_visible()) << where;
    EXPECT_EQ((form.*input.entry).get_text(), typed.text) << where;
    EXPECT_EQ(form.entry_company_name.get_text(), name) << where;
    EXPECT_EQ(form.entry_phone_number.get_text(), phone) << where;
    EXPECT_EQ(find_first<Gtk::Notebook>(form)->get_current_page(), input.page) << where;
    EXPECT_EQ(form.get_focus(), &(form.*input.entry)) << where;
    EXPECT_EQ(form.data_customer.*input.member, last_saved) << where;
    // Nothing written.
    const std::vector<TenantRow> after = rows();
    ASSERT_EQ(after.size(), before.size()) << where;
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].identity, before[i].identity) << where;
  }

  Engine engine;
  std::unique_ptr<TenantRegister> desk;
};

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(FormRefusals, Engines, EngineNames);

}  // namespace

TYPED_TEST(FormRefusals, EveryAmountAndDateInputOfTheAddAndEditForms) {
  AddProbe add;
  add.set_register(*this->desk);
  EditProbe edit;
  edit.set_register(*this->desk);
  int added = 0;
  for (const Input& input : kInputs) {
    for (const Typed& typed : input.amount ? std::vector<Typed>(std::begin(kAmounts), std::end(kAmounts))
                                           : std::vector<Typed>(std::begin(kDates), std::end(kDates))) {
      const std::string where = std::string(input.label) + " « " + typed.text + " » : ";
      // Added: a new tenant named after the case, its text as typed.
      add.clear_entry();
      add.show_add_customer();
      const std::string name = "Locataire " + std::to_string(++added);
      add.entry_company_name.set_text(name);
      add.entry_phone_number.set_text("04 78 00 00 00");
      this->check_save(add, input, typed, "ajout " + where, [&] {
        for (const TenantRow& row : this->rows())
          if (row.record.CompanyName == name) return row.record.*input.member == std::string(typed.text);
        return false;
      });
      if (!typed.accepted) {
        add.hide();
        --added;
      }

      // Edited: the first tenant, whatever the case before left in it.
      const TenantRow first = this->rows().at(0);
      {
        GlibCapture quiet;
        edit.show_edit_customer(first.record, first.identity);
      }
      // The other inputs stay readable whatever the case before stored.
      for (const Input& other : kInputs) (edit.*other.entry).set_text("");
      edit.entry_phone_number.set_text("04 78 11 11 11");
      this->check_save(edit, input, typed, "modification " + where, [&] {
        std::optional<TenantRow> now;
        GlibCapture quiet;
        return this->desk->read_tenant(first.identity.key, now).done() && now &&
               now->record.*input.member == std::string(typed.text);
      });
      edit.hide();
    }
  }
  EXPECT_GT(added, 20);
}

// A lease ending before it begins is refused as the invoice refuses it.
TYPED_TEST(FormRefusals, ALeaseEndingBeforeItBeginsIsRefused) {
  AddProbe add;
  add.set_register(*this->desk);
  add.clear_entry();
  add.show_add_customer();
  add.entry_company_name.set_text("Alpha");
  add.entry_rent_beginning.set_text("01/01/2030");
  this->check_save(add, kInputs[1], Typed{"01/01/2025", false}, "fin avant début", [] { return false; });
}

// A number another program stored is the number it is: in a file's REAL
// column "1e3" is 1000, billed as such; a server keeps the text, which the
// invoice refuses by name, as the form does.
TYPED_TEST(FormRefusals, ANumberStoredByAnotherProgramIsReadAsItIs) {
  CustomerDataCustomer tenant;
  tenant.CompanyName = "Alpha";
  tenant.AccountingCoding = "411ALPHA";
  tenant.RentPeriodicity = "Mensuelle";
  tenant.RentReview = "Janvier";
  tenant.ProvisionsForExpenses = "0";
  tenant.AnnualRentPreTax = "1200";
  {
    GlibCapture quiet;
    ASSERT_TRUE(this->desk->add_tenant(tenant).done());
  }
  const std::int64_t key = this->rows().at(0).identity.key;
  this->engine.write_behind(key, "AnnualRentPreTax",
                            std::string("1e3"));
  MonthInvoices list;
  {
    GlibCapture quiet;
    ASSERT_TRUE(read_month_invoices(*this->desk, 4, 2027, CalendarDate{2027, 3, 25}, list).done());
  }
  // The same number from both engines: 1 000,00 € a year, 83,33 € for
  // April (round(100000 × 4 / 12) − round(100000 × 3 / 12)).
  ASSERT_EQ(list.invoices.size(), 1u);
  EXPECT_EQ(list.invoices[0].pre_tax, 8333);
  EXPECT_EQ(this->rows().at(0).record.AnnualRentPreTax, std::string("1000"));
}
