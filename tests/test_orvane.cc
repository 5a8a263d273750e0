#include "orvane/billing.h"
#include "support/glib_capture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>

TEST(OrvaneBilling, IsAFundamentalTypeCountingItsReferences) {
  const GType type = billing_billing_get_type();
  EXPECT_STREQ(g_type_name(type), "BillingBilling");
  EXPECT_TRUE(G_TYPE_IS_FUNDAMENTAL(type));
  EXPECT_TRUE(G_TYPE_IS_INSTANTIATABLE(type));
  BillingBilling* billing = billing_billing_new();
  EXPECT_EQ(billing->ref_count, 1);
  EXPECT_EQ(billing_billing_ref(billing), billing);
  EXPECT_EQ(billing->ref_count, 2);
  billing_billing_unref(billing);
  EXPECT_EQ(billing->ref_count, 1);
  billing_billing_unref(billing);
}

TEST(OrvaneBilling, PeriodicityIsRegisteredWithItsNicks) {
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(billing_rent_periodicity_get_type()));
  EXPECT_STREQ(g_type_name(G_TYPE_FROM_CLASS(klass)), "BillingRentPeriodicity");
  EXPECT_EQ(g_enum_get_value_by_nick(klass, "monthly")->value, 0);
  EXPECT_EQ(g_enum_get_value_by_nick(klass, "quarterly")->value, 1);
  EXPECT_EQ(g_enum_get_value_by_nick(klass, "biannual")->value, 2);
  EXPECT_EQ(klass->n_values, 3u);
  g_type_class_unref(klass);
}

TEST(OrvaneBilling, TheEarlierRule) {
  BillingBilling* billing = billing_billing_new();
  GlibCapture capture;
  const std::vector<int> monthly = billing_billing_get_list_months_billable(billing, 0, 0);
  EXPECT_EQ(monthly, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  billing_billing_display_list_months_billable(billing, monthly);
  EXPECT_EQ(capture.take_out(),
            "1 G_DATE_JANUARY\n2 G_DATE_FEBRUARY\n3 G_DATE_MARCH\n4 G_DATE_APRIL\n"
            "5 G_DATE_MAY\n6 G_DATE_JUNE\n7 G_DATE_JULY\n8 G_DATE_AUGUST\n"
            "9 G_DATE_SEPTEMBER\n10 G_DATE_OCTOBER\n11 G_DATE_NOVEMBER\n12 G_DATE_DECEMBER\n");

  const std::pair<int, const char*> quarterly[] = {
      {1, "Mensuelle Janvier/Avril/Juillet/Octobre\n"},
      {11, "Mensuelle Février/Mai/Aout/Novembre\n"},
      {12, "Mensuelle Mars/Juin/Septembre/Decembre\n"},
      {0, ""},
      {13, ""}};
  for (const auto& [month, message] : quarterly) {
    EXPECT_TRUE(billing_billing_get_list_months_billable(billing, 1, month).empty());
    EXPECT_EQ(capture.take_out(), message) << month;
  }
  for (int periodicity : {2, 3, -1}) {
    EXPECT_TRUE(billing_billing_get_list_months_billable(billing, periodicity, 4).empty());
  }
  billing_billing_display_list_months_billable(billing, {});
  EXPECT_EQ(capture.take_out(), "");
  billing_billing_unref(billing);
}

TEST(OrvaneBilling, NullInstanceIsRefused) {
  GlibCapture capture;
  EXPECT_TRUE(billing_billing_get_list_months_billable(nullptr, 0, 1).empty());
  billing_billing_display_list_months_billable(nullptr, {1});
  EXPECT_EQ(capture.out, "");
  EXPECT_EQ(capture.logs.size(), 2u);
  EXPECT_TRUE(capture.logged("self != NULL"));
}

// Runs orvane with `args`, returning its exit status, output and errors.
static std::tuple<int, std::string, std::string> run_orvane(std::vector<const char*> args) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    args.insert(args.begin(), ORVANE_PATH);
    args.push_back(nullptr);
    execv(ORVANE_PATH, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  auto drain = [](int fd) {
    std::string text;
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), n);
    close(fd);
    return text;
  };
  std::string output = drain(out[0]), errors = drain(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, errors};
}

TEST(OrvaneProgram, PrintsItsOneLineWhateverItIsGiven) {
  for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"--help", "x"}}) {
    const auto [status, output, errors] = run_orvane(args);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "Mensuelle Janvier/Avril/Juillet/Octobre\n");
    EXPECT_EQ(errors, "");
  }
}
