// Payments and their reversals on every engine: kept whole, keyed once,
// never deleted, heard by another desk, and never lost or doubled when two
// desks record at once.
#include "support/glib_capture.h"
#include "support/main_loop.h"
#include "support/register_engines.h"
#include "register/register_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

Payment payment(const std::string& code, CalendarDate date, Cents amount, PaymentMode mode, int account,
                const std::string& reference, const std::string& chosen = "") {
  Payment made;
  made.tenant_code = code;
  made.date = date;
  made.amount = amount;
  made.mode = mode;
  made.account = account;
  made.reference = reference;
  made.chosen_invoice = chosen;
  return made;
}

struct EngineNames {
  template <typename Engine>
  static std::string GetName(int) {
    return Engine::kName;
  }
};

template <typename Engine>
class PaymentStore : public testing::Test {
 protected:
  void SetUp() override {
    desk = engine.open();
    other_desk = engine.open();
  }
  Engine engine;
  std::unique_ptr<TenantRegister> desk, other_desk;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(PaymentStore, Engines, EngineNames);

TYPED_TEST(PaymentStore, EveryFieldIsKeptUnderAKeyOfItsOwnAndReadInDateOrder) {
  GlibCapture quiet;
  // Every mode and both accounts; recorded out of date order.
  std::vector<Payment> recorded = {
      payment("411ALPHA", {2027, 5, 3}, 120050, PaymentMode::cheque, 2, "Chèque n° 0042 ; « BNP »"),
      payment("411ALPHA", {2027, 4, 5}, 1, PaymentMode::transfer, 1, "", "2027-0001"),
      payment("411BETA", {2027, 4, 30}, 99999999, PaymentMode::direct_debit, 1, "x'); DROP TABLE Payment; --"),
      payment("411BETA", {2028, 1, 1}, 4000, PaymentMode::cash, 2, "caisse"),
  };
  std::set<std::string> keys;
  for (Payment& one : recorded) {
    const RegisterResult done = this->desk->record_payment(one);
    ASSERT_TRUE(done.done()) << done.reason;
    EXPECT_FALSE(one.id.empty());
    keys.insert(one.id);
  }
  EXPECT_EQ(keys.size(), recorded.size());

  const std::vector<std::size_t> by_date = {1, 2, 0, 3};
  for (TenantRegister* reader : {this->desk.get(), this->other_desk.get()}) {
    std::vector<Payment> read;
    std::vector<PaymentReversal> reversals;
    ASSERT_TRUE(reader->read_payments(read, reversals).done());
    ASSERT_EQ(read.size(), recorded.size());
    EXPECT_TRUE(reversals.empty());
    for (std::size_t i = 0; i < read.size(); ++i) {
      const Payment& want = recorded[by_date[i]];
      EXPECT_EQ(register_tables::payment_values(read[i]), register_tables::payment_values(want)) << i;
    }
  }
}

TYPED_TEST(PaymentStore, APaymentIsReversedOnceAndNeverDeleted) {
  GlibCapture quiet;
  Payment paid = payment("411ALPHA", {2027, 4, 5}, 50000, PaymentMode::transfer, 1, "VIR 1");
  ASSERT_TRUE(this->desk->record_payment(paid).done());
  const PaymentReversal reversal{paid.id, {2027, 4, 20}, "chèque rejeté"};
  const RegisterResult first = this->desk->record_reversal(reversal);
  ASSERT_TRUE(first.done()) << first.reason;

  struct Case {
    const char* what;
    PaymentReversal reversal;
    std::string refusal;
  };
  const std::vector<Case> refused = {
      {"again, from another desk", {paid.id, {2027, 4, 21}, "doublon"},
       "le paiement n° " + paid.id + " est déjà annulé"},
      {"a payment never recorded", {"999", {2027, 4, 21}, "erreur"}, "le paiement n° 999 n'est pas dans le registre"},
      {"a key that is no number", {"1 OR 1=1", {2027, 4, 21}, "erreur"},
       "le paiement n° 1 OR 1=1 n'est pas dans le registre"},
  };
  for (const Case& one : refused) {
    SCOPED_TRACE(one.what);
    const RegisterResult result = this->other_desk->record_reversal(one.reversal);
    EXPECT_EQ(result.outcome, RegisterOutcome::refused);
    EXPECT_EQ(result.reason, one.refusal);
  }
  std::vector<Payment> read;
  std::vector<PaymentReversal> reversals;
  ASSERT_TRUE(this->other_desk->read_payments(read, reversals).done());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, paid.id);
  EXPECT_EQ(read[0].amount, 50000);
  ASSERT_EQ(reversals.size(), 1u);
  EXPECT_EQ(reversals[0].payment_id, paid.id);
  EXPECT_EQ(reversals[0].date, (CalendarDate{2027, 4, 20}));
  EXPECT_EQ(reversals[0].reason, "chèque rejeté");
}

TYPED_TEST(PaymentStore, APaymentTheWindowWouldRefuseStoresNothing) {
  GlibCapture quiet;
  for (const Payment& bad : {payment("411A", {2027, 4, 5}, 0, PaymentMode::cash, 1, ""),
                             payment("411A", {2027, 4, 5}, -100, PaymentMode::cash, 1, ""),
                             payment("411A", {2027, 4, 5}, 100, PaymentMode::cash, 3, ""),
                             payment("  ", {2027, 4, 5}, 100, PaymentMode::cash, 1, "")}) {
    Payment tried = bad;
    EXPECT_EQ(this->desk->record_payment(tried).outcome, RegisterOutcome::refused);
    EXPECT_TRUE(tried.id.empty());
  }
  std::vector<Payment> read;
  std::vector<PaymentReversal> reversals;
  ASSERT_TRUE(this->desk->read_payments(read, reversals).done());
  EXPECT_TRUE(read.empty());
}

TYPED_TEST(PaymentStore, AnotherDeskHearsOfAPaymentAndOfAReversal) {
  GlibCapture quiet;
  std::vector<RegisterChange> told;
  this->other_desk->signal_changed.connect([&](const RegisterChange& change) { told.push_back(change); });
  this->other_desk->watch();
  run_for(0.2);
  told.clear();
  Payment paid = payment("411ALPHA", {2027, 4, 5}, 50000, PaymentMode::transfer, 1, "");
  ASSERT_TRUE(this->desk->record_payment(paid).done());
  auto heard = [&] {
    return std::any_of(told.begin(), told.end(), [](const RegisterChange& c) { return c.accounts; });
  };
  EXPECT_TRUE(run_until(heard, 3.0));
  told.clear();
  ASSERT_TRUE(this->desk->record_reversal({paid.id, {2027, 4, 6}, "erreur de saisie"}).done());
  EXPECT_TRUE(run_until(heard, 3.0));
}

TYPED_TEST(PaymentStore, TwoDesksRecordingAtOnceNeitherLoseNorDoubleAPayment) {
  constexpr int kEach = 25;
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> failures(2);
  std::vector<std::thread> desks;
  const GPrintFunc previous = g_set_print_handler([](const char*) {});
  for (int d = 0; d < 2; ++d)
    desks.emplace_back([&, d] {
      GMainContext* own = g_main_context_new();
      g_main_context_push_thread_default(own);
      {
        std::unique_ptr<TenantRegister> own_desk = this->engine.open();
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) {
          Payment paid = payment("411D" + std::to_string(d), {2027, 4, 1 + i}, 100 + i, PaymentMode::cheque, 1,
                                 "poste " + std::to_string(d) + " n° " + std::to_string(i));
          // As the user's "Réessayer" does while the other holds the file.
          RegisterResult done = own_desk->record_payment(paid);
          for (int retry = 0; retry < 20 && done.can_retry(); ++retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = own_desk->record_payment(paid);
          }
          if (!done.done()) failures[d].push_back(done.reason);
        }
      }
      g_main_context_pop_thread_default(own);
      g_main_context_unref(own);
    });
  for (std::thread& running : desks) running.join();
  g_set_print_handler(previous);
  for (const auto& failed : failures) EXPECT_TRUE(failed.empty()) << failed.front();

  std::vector<Payment> read;
  std::vector<PaymentReversal> reversals;
  ASSERT_TRUE(this->desk->read_payments(read, reversals).done());
  std::set<std::string> keys, references;
  for (const Payment& one : read) {
    keys.insert(one.id);
    references.insert(one.reference);
  }
  EXPECT_EQ(read.size(), 2u * kEach);
  EXPECT_EQ(keys.size(), 2u * kEach);
  EXPECT_EQ(references.size(), 2u * kEach);
}

}  // namespace
