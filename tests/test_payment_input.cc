#include "payments/payment_input.h"

#include <gtest/gtest.h>

namespace {

PaymentInput typed() {
  PaymentInput in;
  in.tenant_code = "411ALPHA";
  in.date = "05/04/2027";
  in.amount = "1 250,50";
  in.mode = "Chèque";
  in.account = "Compte 2";
  in.reference = "Chèque n° 1234567";
  return in;
}

}  // namespace

TEST(PaymentInput, ReadsWhatWasTyped) {
  const PaymentCheck check = check_payment(typed());
  ASSERT_TRUE(check.payment);
  EXPECT_FALSE(check.refusal);
  EXPECT_EQ(check.payment->date, (CalendarDate{2027, 4, 5}));
  EXPECT_EQ(check.payment->amount, 125050);
  EXPECT_EQ(check.payment->mode, PaymentMode::cheque);
  EXPECT_EQ(check.payment->account, 2);
  EXPECT_EQ(check.payment->reference, "Chèque n° 1234567");
  const char* modes[] = {"Virement", "Prélèvement", "Chèque", "Espèces"};
  for (const char* mode : modes) {
    PaymentInput in = typed();
    in.mode = mode;
    const PaymentCheck c = check_payment(in);
    ASSERT_TRUE(c.payment) << mode;
    EXPECT_STREQ(payment_mode_label(c.payment->mode), mode);
  }
}

// Each field refused names itself, and nothing is made of the input.
TEST(PaymentInput, RefusesBadInputNamingTheField) {
  struct Case {
    std::string PaymentInput::*member;
    const char* value;
    const char* field;
  };
  const Case cases[] = {
      {&PaymentInput::tenant_code, "", "Locataire"},  {&PaymentInput::tenant_code, "  ", "Locataire"},
      {&PaymentInput::date, "31/02/2027", "Date"},    {&PaymentInput::date, "29/02/2027", "Date"},
      {&PaymentInput::date, "", "Date"},              {&PaymentInput::date, "2027-04-05", "Date"},
      {&PaymentInput::date, "05/13/2027", "Date"},    {&PaymentInput::amount, "", "Montant"},
      {&PaymentInput::amount, "0", "Montant"},        {&PaymentInput::amount, "0,00 €", "Montant"},
      {&PaymentInput::amount, "-50", "Montant"},      {&PaymentInput::amount, "12,5,0", "Montant"},
      {&PaymentInput::amount, "abc", "Montant"},      {&PaymentInput::amount, "1e3", "Montant"},
      {&PaymentInput::amount, "10,001", "Montant"},   {&PaymentInput::mode, "Carte", "Mode"},
      {&PaymentInput::mode, "", "Mode"},              {&PaymentInput::account, "Compte 3", "Compte"},
      {&PaymentInput::account, "", "Compte"},
  };
  for (const Case& c : cases) {
    PaymentInput in = typed();
    in.*c.member = c.value;
    const PaymentCheck check = check_payment(in);
    EXPECT_FALSE(check.payment) << c.value;
    ASSERT_TRUE(check.refusal) << c.value;
    EXPECT_EQ(check.refusal->field, c.field) << c.value;
    EXPECT_EQ(check.refusal->message.rfind(std::string("« ") + c.field + " » : ", 0), 0u)
        << check.refusal->message;
  }
}

TEST(PaymentInput, ReversalsAreDatedAndExplained) {
  Payment paid = *check_payment(typed()).payment;
  paid.id = "17";
  struct Case {
    bool already;
    const char* date;
    const char* reason;
    const char* field;  // empty when accepted
  };
  const Case cases[] = {
      {false, "05/04/2027", "chèque sans provision", ""}, {false, "04/04/2027", "erreur", "Date"},
      {false, "31/04/2027", "erreur", "Date"},            {false, "10/04/2027", " ", "Motif"},
      {true, "10/04/2027", "erreur", "Paiement"},
  };
  for (const Case& c : cases) {
    const ReversalCheck check = check_reversal(paid, c.already, c.date, c.reason);
    if (*c.field == 0) {
      ASSERT_TRUE(check.reversal) << c.date;
      EXPECT_EQ(check.reversal->payment_id, "17");
      EXPECT_EQ(check.reversal->date, (CalendarDate{2027, 4, 5}));
    } else {
      EXPECT_FALSE(check.reversal) << c.date;
      ASSERT_TRUE(check.refusal) << c.date;
      EXPECT_EQ(check.refusal->field, c.field) << c.date;
    }
  }
}
