// Statement lines imported on every engine: kept with the payments they
// became, in one transaction, and never imported twice.
#include "support/glib_capture.h"
#include "support/register_engines.h"
#include "register/register_tables.h"

#include <gtest/gtest.h>

namespace {

StatementImport import(const std::string& key, Cents amount, bool credit, const std::string& paid_by) {
  StatementImport made;
  made.line.key = key;
  made.line.account = 2;
  made.line.booking_date = {2027, 3, 5};
  made.line.amount = amount;
  made.line.credit = credit;
  made.line.label = "VIR x'); DROP TABLE StatementLine; --";
  made.line.debtor_iban = "FR7610107001011234567890129";
  if (!paid_by.empty()) {
    Payment p;
    p.tenant_code = paid_by;
    p.date = made.line.booking_date;
    p.amount = amount;
    p.account = 2;
    p.reference = key;
    made.payment = p;
  }
  return made;
}

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

}  // namespace

template <typename Engine>
class StatementStore : public testing::Test {
 protected:
  void SetUp() override {
    desk = engine.open();
    other_desk = engine.open();
  }
  std::size_t payments() {
    std::vector<Payment> read;
    std::vector<PaymentReversal> reversals;
    EXPECT_TRUE(other_desk->read_payments(read, reversals).done());
    return read.size();
  }
  std::vector<ImportedLine> lines() {
    std::vector<ImportedLine> read;
    EXPECT_TRUE(other_desk->read_imported_lines(read).done());
    return read;
  }
  Engine engine;
  std::unique_ptr<TenantRegister> desk, other_desk;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(StatementStore, Engines, EngineNames);

TYPED_TEST(StatementStore, LinesKeptWithTheirPaymentsAndNeverImportedTwice) {
  GlibCapture quiet;
  std::vector<StatementImport> first = {import("R|2|A1", 120050, true, "411ALPHA"), import("R|2|A2", 900, false, "")};
  const RegisterResult done = this->desk->record_statement(first);
  ASSERT_TRUE(done.done()) << done.reason;
  ASSERT_TRUE(first[0].payment);
  EXPECT_FALSE(first[0].payment->id.empty());
  EXPECT_EQ(this->payments(), 1u);
  const std::vector<ImportedLine> kept = this->lines();
  ASSERT_EQ(kept.size(), 2u);
  ImportedLine want = first[0].line;
  want.payment_id = first[0].payment->id;
  want.tenant_code = "411ALPHA";
  EXPECT_EQ(register_tables::imported_line_values(kept[0]), register_tables::imported_line_values(want));
  EXPECT_EQ(register_tables::imported_line_values(kept[1]), register_tables::imported_line_values(first[1].line));

  // Each batch is refused whole: nothing of it is recorded.
  struct Case {
    const char* name;
    std::vector<StatementImport> batch;
    const char* said;
  } cases[] = {
      {"the same lines again", {import("R|2|A1", 120050, true, "411ALPHA"), import("R|2|A2", 900, false, "")}, "déjà importée"},
      {"a new line before one imported", {import("R|2|B1", 500, true, "411BETA"), import("R|2|A2", 900, false, "")},
       "déjà importée"},
      {"a debit as a payment", {import("R|2|B2", 500, true, "411BETA"), import("R|2|B3", 700, false, "411BETA")},
       "jamais un paiement"},
      {"a payment refused", {import("R|2|B4", 500, true, "411BETA"), import("R|2|B5", 700, true, " ")},
       "pas de locataire"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegisterResult refused = this->desk->record_statement(c.batch);
    EXPECT_EQ(refused.outcome, RegisterOutcome::refused) << refused.reason;
    EXPECT_NE(refused.reason.find(c.said), std::string::npos) << refused.reason;
    EXPECT_EQ(this->payments(), 1u);
    EXPECT_EQ(this->lines().size(), 2u);
  }
}

TYPED_TEST(StatementStore, CsvLayoutKeptForEachAccount) {
  GlibCapture quiet;
  CsvColumns layout;
  layout.separator = '\t';
  layout.header_lines = 3;
  layout.date = 1;
  layout.label = 4;
  layout.amount = -1;
  layout.debit = 2;
  layout.credit = 3;
  layout.reference = 0;
  layout.date_format = "JJ.MM.AAAA";
  CsvColumns changed = layout;
  changed.separator = ',';
  changed.amount = 5;
  changed.date_format.clear();
  struct Step {
    const char* name;
    int account;
    CsvColumns written;
    bool done;
    std::optional<CsvColumns> one, two;  // read back by the other desk
  } steps[] = {
      {"account 2", 2, layout, true, std::nullopt, layout},
      {"account 2 again, changed", 2, changed, true, std::nullopt, changed},
      {"account 1", 1, layout, true, layout, changed},
      {"no account 3", 3, layout, false, layout, changed},
      {"no separator", 1, [] { CsvColumns c; c.separator = '\0'; return c; }(), false, layout, changed},
  };
  std::optional<CsvColumns> read;
  ASSERT_TRUE(this->other_desk->read_statement_columns(1, read).done());
  EXPECT_FALSE(read);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(this->desk->write_statement_columns(s.account, s.written).done(), s.done);
    ASSERT_TRUE(this->other_desk->read_statement_columns(1, read).done());
    EXPECT_EQ(read, s.one);
    ASSERT_TRUE(this->other_desk->read_statement_columns(2, read).done());
    EXPECT_EQ(read, s.two);
  }
}
