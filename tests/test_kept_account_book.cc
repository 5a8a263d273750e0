// The book of the accounts kept by increments, on every engine: after a
// random sequence of issues, credit notes, payments, reversals and tenant
// edits, made on its desk and on another, it shows what a book read afresh
// shows.
#include "invoices/invoice_rule.h"
#include "invoices/invoice_text.h"
#include "payments/account_records.h"
#include "payments/credit_note_issue.h"
#include "payments/kept_account_book.h"
#include "support/glib_capture.h"
#include "support/invoice_samples.h"
#include "support/main_loop.h"
#include "support/register_engines.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

std::string shown(const std::optional<CalendarDate>& date) { return date ? date->french() : "-"; }

std::string shown(const Situation& s) {
  std::ostringstream out;
  for (const SituationRow* row : [&] {
         std::vector<const SituationRow*> all;
         for (const SituationRow& r : s.rows) all.push_back(&r);
         all.push_back(&s.totals);
         return all;
       }())
    out << row->company << '|' << row->code << '|' << row->invoiced << '|' << row->credited << '|' << row->paid
        << '|' << row->balance << '|' << shown(row->oldest_unpaid_due) << '|' << row->days_late << '\n';
  return out.str();
}

std::string shown(const std::array<MonthFigures, 12>& months) {
  std::ostringstream out;
  for (const MonthFigures& m : months) out << m.invoiced << '/' << m.received << '/' << m.owed << ' ';
  return out.str();
}

// Every account as it stands, each invoice with what settles it.
std::string shown(const AccountBook& book) {
  std::ostringstream out;
  for (const auto& [code, account] : book.accounts()) {
    const AccountState s = account.state();
    out << code << ": credit " << s.credit << '\n';
    for (const InvoiceBalance& i : s.invoices)
      out << "  " << i.number << ' ' << i.amount << ' ' << i.credited << ' ' << i.paid << '\n';
    for (const Settlement& part : s.settlements)
      out << "  " << part.payment_id << " -> " << part.invoice_number << ' ' << part.amount << '\n';
  }
  return out.str();
}

template <typename Engine>
class KeptBook : public testing::Test {
 protected:
  void SetUp() override {
    desk = engine.open();
    other_desk = engine.open();
    ASSERT_TRUE(desk->write_company({}, sample_company("20").to_fields()).done());
    for (const char* name : {"Alpha Café", "Beta Fleurs", "Gamma Optique", "Delta Presse"}) {
      CustomerDataCustomer tenant = sample_tenant(name);
      tenant.AccountingCoding = std::string("411") + name[0];
      tenant.RentPeriodicity = "Mensuelle";
      ASSERT_TRUE(desk->add_tenant(tenant).done());
    }
  }
  Engine engine;
  std::unique_ptr<TenantRegister> desk, other_desk;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(KeptBook, Engines, EngineNames);

TYPED_TEST(KeptBook, KeptByIncrementsItShowsWhatAFreshReadShows) {
  GlibCapture quiet;
  TenantRegister& own = *this->desk;
  const CalendarDate today{2027, 11, 30};
  KeptAccountBook kept;
  kept.today = [today] { return today; };
  // A few rows a step, so that reading in parts is gone through too.
  kept.step_rows = 3;
  kept.set_register(own);
  own.watch();
  kept.begin();

  std::mt19937 random(20270102);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  CalendarDate clock{2027, 1, 4};
  std::vector<Payment> payments;
  std::vector<std::string> invoices;
  std::map<std::string, int> last_month;  // by code

  const auto fresh_matches = [&](std::string& why) {
    std::optional<AccountBook> fresh;
    std::vector<TenantRow> rows;
    if (!kept.current()) return false;
    if (!read_account_book(own, fresh).done() || !own.read_tenants(rows).done()) return false;
    std::vector<TenantIdentity> tenants;
    for (const TenantRow& row : rows)
      tenants.push_back({row.record.AccountingCoding.value_or(""), row.record.CompanyName.value_or("")});
    std::ostringstream a, b;
    for (const CalendarDate& date : {today, CalendarDate{2027, 6, 15}})
      for (bool late : {false, true}) {
        a << shown(fresh->situation(tenants, date, late));
        b << shown(kept.situation(date, late));
      }
    a << shown(fresh->year_chart(2027)) << '\n' << shown(*fresh);
    b << shown(kept.year_chart(2027)) << '\n' << shown(kept.book());
    why = "fresh:\n" + a.str() + "kept (" + kept.last_result().reason + "):\n" + b.str();
    return kept.ready() && a.str() == b.str();
  };

  for (int op = 0; op < 90; ++op) {
    clock = CalendarDate::from_day_number(clock.day_number() + pick(4));
    // Either desk writes: the other is heard through the register.
    TenantRegister& writer = pick(3) == 0 ? *this->other_desk : own;
    std::vector<TenantRow> rows;
    ASSERT_TRUE(writer.read_tenants(rows).done());
    const TenantRow& tenant = rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))];
    const std::string code = tenant.record.AccountingCoding.value_or("");
    switch (pick(6)) {
      case 0:
      case 1: {
        const int month = last_month[code] + 1;
        if (month > 12) break;
        const InvoiceOutcome made = make_invoice(tenant.record, sample_company("20"), month, 2027, clock);
        ASSERT_TRUE(made.invoice) << code << " " << month << " " << made.reason;
        std::vector<JournalEntry> issued;
        ASSERT_TRUE(writer.issue_invoices(2027, {journal_request(*made.invoice)}, issued).done());
        last_month[code] = month;
        invoices.push_back(issued.front().number);
        break;
      }
      case 2: {
        Payment paid;
        paid.tenant_code = code;
        // Entered late at times: a payment's date is not its key's order.
        paid.date = clock.plus_days(-pick(20));
        paid.amount = 1000 + pick(600000);
        if (!invoices.empty() && pick(3) == 0)
          paid.chosen_invoice = invoices[static_cast<std::size_t>(pick(static_cast<int>(invoices.size())))];
        ASSERT_TRUE(writer.record_payment(paid).done());
        payments.push_back(paid);
        break;
      }
      case 3:
        if (!payments.empty()) {
          const Payment& undone = payments[static_cast<std::size_t>(pick(static_cast<int>(payments.size())))];
          // A second reversal is refused: the book must not count it.
          writer.record_reversal({undone.id, clock, "chèque impayé"});
        }
        break;
      case 4:
        if (!invoices.empty()) {
          const std::string& number = invoices[static_cast<std::size_t>(pick(static_cast<int>(invoices.size())))];
          issue_credit_note_on(writer, number, pick(2) == 0, "100", "Correction", clock);
        }
        break;
      default: {
        // Renamed, it moves in the order; its code changed, its history
        // stays under the old one.
        CustomerDataCustomer edited = tenant.record;
        if (pick(3) == 0)
          edited.AccountingCoding = code + "N";
        else
          edited.CompanyName = std::string(1, static_cast<char>('A' + pick(26))) + " Société " + std::to_string(op);
        RowIdentity identity = tenant.identity;
        ASSERT_TRUE(writer.update_tenant(identity, tenant.record, edited).done());
        break;
      }
    }
    if (op % 15 == 14) {
      std::string why;
      EXPECT_TRUE(run_until([&] { return fresh_matches(why); }, 20.0)) << "after " << op + 1 << " steps\n" << why;
    }
  }
  // Last, another desk alone issues and is paid: heard, and read.
  std::vector<TenantRow> rows;
  ASSERT_TRUE(this->other_desk->read_tenants(rows).done());
  CustomerDataCustomer late = rows.front().record;
  late.AccountingCoding = "411Z";
  ASSERT_TRUE(this->other_desk->add_tenant(late).done());
  const InvoiceOutcome made = make_invoice(late, sample_company("20"), 12, 2027, clock);
  ASSERT_TRUE(made.invoice) << made.reason;
  std::vector<JournalEntry> issued;
  ASSERT_TRUE(this->other_desk->issue_invoices(2027, {journal_request(*made.invoice)}, issued).done());
  Payment paid;
  paid.tenant_code = "411Z";
  paid.date = clock;
  paid.amount = 5000;
  ASSERT_TRUE(this->other_desk->record_payment(paid).done());
  std::string why;
  EXPECT_TRUE(run_until([&] { return fresh_matches(why); }, 20.0)) << why;
  EXPECT_FALSE(kept.book().accounts().empty());
}

}  // namespace
