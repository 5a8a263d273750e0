/*
 * Drives the billing window through its setters and reads its three labels back by position:
 * company name, month, annual rent. Setting a label does not show the window, and closing it
 * leaves an object that can be filled and shown again.
 */
#include "billing/billing_billing.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"

#include <gtest/gtest.h>

TEST(BillingBilling, StartsHiddenWithItsThreeLines) {
  BillingBilling billing;
  EXPECT_EQ(billing.get_title(), "Facturation");
  EXPECT_FALSE(billing.get_visible());
  billing.show_billing();
  EXPECT_TRUE(billing.get_visible());
  EXPECT_EQ(label_texts(billing),
            (std::vector<std::string>{"Nom Locataire", "Mois", "Loyer annuel HT"}));
}

TEST(BillingBilling, SettersFillTheirOwnLineOnly) {
  BillingBilling billing;
  billing.set_label_company_name("ACME");
  billing.set_label_month(12);
  billing.set_label_annual_rent_pre_tax("12000");
  EXPECT_FALSE(billing.get_visible());
  EXPECT_EQ(label_texts(billing), (std::vector<std::string>{"Société ACME", "Facture de Décembre",
                                                            "Loyer Annuel HT 12000€"}));
  // Months outside 1 to 12 are shown as January, as 0 and 13 do here.
  const std::pair<int, const char*> months[] = {{0, "Facture de Janvier"},
                                                {13, "Facture de Janvier"},
                                                {8, "Facture de Août"}};
  for (const auto& [month, text] : months) {
    billing.set_label_month(month);
    EXPECT_EQ(label_texts(billing)[1], text);
  }
  // An empty name is not an absent one: it leaves the prefix with its trailing space, where
  // nullptr gives "(sans nom)".
  billing.set_label_company_name("");
  // The rent is free text, neither parsed nor reformatted; the setter puts its own € after
  // whatever it is given.
  billing.set_label_annual_rent_pre_tax("1 200,50 €");
  EXPECT_EQ(label_texts(billing)[0], "Société ");
  EXPECT_EQ(label_texts(billing)[2], "Loyer Annuel HT 1 200,50 €€");
}

// An absent name or rent is said so, never shown as the previous tenant's.
TEST(BillingBilling, AbsentTextsAreSaidAbsent) {
  BillingBilling billing;
  // Real values go in first, so a setter that merely returned on null would leave them visible and
  // fail below.
  billing.set_label_company_name("ACME");
  billing.set_label_annual_rent_pre_tax("8000.0");
  GlibCapture capture;
  billing.set_label_company_name(nullptr);
  billing.set_label_annual_rent_pre_tax(nullptr);
  EXPECT_TRUE(capture.logged("companyName != NULL"));
  EXPECT_TRUE(capture.logged("arp != NULL"));
  EXPECT_EQ(label_texts(billing)[0], "Société (sans nom)");
  EXPECT_EQ(label_texts(billing)[2], "Loyer Annuel HT non renseigné");
}

TEST(BillingBilling, ClosingHidesAndTheWindowComesBack) {
  BillingBilling billing;
  billing.show_billing();
  drain_events();
  close_like_window_manager(billing);
  EXPECT_FALSE(billing.get_visible());
  // The label is changed while the window is hidden, and the new text must be there when it is
  // shown again.
  billing.set_label_company_name("Autre");
  billing.show_billing();
  EXPECT_TRUE(billing.get_visible());
  EXPECT_EQ(label_texts(billing)[0], "Société Autre");
}
