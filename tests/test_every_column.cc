// Every one of the 32 columns, one by one: what the add form stores, what
// an edit writes, and what another program's change does to an edit. A
// fault on any single column (dropped from a write, from the row's
// version, or bound to its neighbour) fails one row of these tables.
#include "customer/customer_add_customer.h"
#include "customer/customer_edit_customer.h"
#include "customer/tenant_store.h"
#include "invoices/tenant_checks.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class AddProbe : public CustomerAddCustomer {
 public:
  using CustomerGuiCustomer::FormInput;
  using CustomerGuiCustomer::form_inputs;
};
using FormInput = AddProbe::FormInput;
class EditProbe : public CustomerEditCustomer {
 public:
  using CustomerGuiCustomer::form_inputs;
};

// A value for input `index` that no other input has, and the stored form
// it takes in the register (lists store their items' words).
struct Typed {
  std::string text;  // in an entry, or the item chosen
  int item = -1;
  std::string stored;
};

const char* column_of(const FormInput& input) {
  for (const auto& column : CustomerDataCustomer::columns)
    if (column.member == input.member) return column.name;
  return "";
}

Typed distinct_value(const FormInput& input, int index, int round) {
  const std::string column = column_of(input);
  if (input.entry) {
    // Never a number, so that every column keeps it as text; an amount or
    // a date as the invoice reads one, since the form refuses others.
    std::string text = "é" + std::to_string(round) + "-" + column + "-" + std::to_string(index);
    for (const TenantCheckedInput& checked : tenant_checked_inputs()) {
      if (checked.member != input.member) continue;
      const std::string two = std::to_string(10 + index);
      if (checked.kind == TenantInputKind::amount)
        text = std::to_string(round + 1) + " " + std::to_string(100 + index) + "," + two;
      else
        text = two + "/0" + std::to_string(round + 1) +
               (input.member == &CustomerDataCustomer::RentBeginning ? "/2020" : "/2030");
    }
    return {text, -1, text};
  }
  const int items = input.member == &CustomerDataCustomer::RentReview        ? 12
                    : input.member == &CustomerDataCustomer::QuarterReview   ? 4
                    : input.member == &CustomerDataCustomer::RentPeriodicity ? 3
                                                                             : 2;
  const int item = (index + round) % items;
  input.combo->set_active(item);
  CustomerDataCustomer record;
  record.*input.member = std::string(input.combo->get_active_text());
  const std::vector<Text> stored = stored_values(record);
  return {*(record.*input.member), item,
          *stored[static_cast<std::size_t>(CustomerDataCustomer::column_index(column.c_str()))]};
}

void set_input(const FormInput& input, const Typed& value) {
  if (input.entry)
    input.entry->set_text(value.text);
  else
    input.combo->set_active(value.item);
}

class EveryColumnTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
  }

  // Every column of the one row, by name, as the file holds it.
  std::map<std::string, std::string> stored_row() {
    std::map<std::string, std::string> row;
    for (const auto& column : CustomerDataCustomer::columns) {
      const Rows value = query(path, std::string("SELECT quote(") + column.name + ") FROM Customer");
      EXPECT_EQ(value.size(), 1u);
      row[column.name] = value.empty() ? "<no row>" : value[0][0];
    }
    return row;
  }

  // The add form filled with a distinct value in each input, and saved.
  std::map<std::string, std::string> add_with_every_input(int round) {
    AddProbe add;
    add.set_register(shared);
    add.clear_entry();
    std::map<std::string, std::string> expected;
    int index = 0;
    for (const auto& input : add.form_inputs()) {
      const Typed value = distinct_value(input, index++, round);
      set_input(input, value);
      expected[column_of(input)] = "'" + value.stored + "'";
    }
    GlibCapture quiet;
    add.button_save.clicked();
    return expected;
  }

  TenantRow only_row() {
    std::vector<TenantRow> rows;
    GlibCapture quiet;
    EXPECT_TRUE(shared.read_tenants(rows).done());
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? TenantRow{} : rows[0];
  }

  TempDir dir;
  std::string path = dir.file("registre.db");
  SqliteRegister shared{path};
};

}  // namespace

TEST_F(EveryColumnTest, TheAddFormStoresEachInputInItsOwnColumn) {
  const auto expected = add_with_every_input(0);
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(stored_row(), expected);
  std::set<std::string> values;
  for (const auto& [column, value] : expected) values.insert(value);
  EXPECT_GE(values.size(), 29u);  // the lists have few items; every entry differs
}

TEST_F(EveryColumnTest, AnEditOfOneInputWritesThatColumnAndNoOther) {
  add_with_every_input(0);
  EditProbe edit;
  edit.set_register(shared);
  int index = 0;
  for (const auto& input : edit.form_inputs()) {
    const std::string column = column_of(input);
    SCOPED_TRACE(column);
    const TenantRow row = only_row();
    GlibCapture capture;
    edit.show_edit_customer(row.record, row.identity);
    const auto before = stored_row();
    const Typed value = distinct_value(input, index++, 1);
    set_input(input, value);
    edit.button_save.clicked();
    EXPECT_NE(capture.out.find("Requete UPDATE Customer SET " + column + "="), std::string::npos)
        << capture.out;
    EXPECT_EQ(capture.out.find(", "), capture.out.find(", ", capture.out.find("WHERE")))
        << "more than one column written: " << capture.out;
    auto after = stored_row();
    EXPECT_EQ(after[column], "'" + value.stored + "'");
    after[column] = before.at(column);
    EXPECT_EQ(after, before);
  }
}

// Another program changes one column while the form is open: whatever the
// user then changes, nothing is written.
TEST_F(EveryColumnTest, AChangeElsewhereToAnyColumnRefusesTheEdit) {
  add_with_every_input(0);
  EditProbe edit;
  edit.set_register(shared);
  for (const auto& column : CustomerDataCustomer::columns) {
    SCOPED_TRACE(column.name);
    const TenantRow row = only_row();
    GlibCapture capture;
    edit.show_edit_customer(row.record, row.identity);
    ASSERT_TRUE(exec_sql(path, std::string("UPDATE Customer SET ") + column.name + " = " +
                                   column.name + " || '+'"));
    const auto changed = stored_row();
    edit.entry_phone_number.set_text(edit.entry_phone_number.get_text() + "0");
    edit.button_save.clicked();
    EXPECT_NE(capture.out.find("Probleme dans l'enregistrement des modifications\n"),
              std::string::npos)
        << capture.out;
    EXPECT_EQ(stored_row(), changed);
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
      if (window->get_transient_for() == &edit) window->hide();
  }
}
