#pragma once

#include "payments/tenant_account.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A tenant as the register names it.
struct TenantIdentity {
  std::string code;  // "Code Comptable"
  std::string company;
};

// One row of "Situation des locataires".
struct SituationRow {
  std::string company;
  std::string code;
  Cents invoiced = 0;
  Cents credited = 0;
  Cents paid = 0;
  Cents balance = 0;  // invoiced - credited - paid; below zero, a credit
  std::optional<CalendarDate> oldest_unpaid_due;
  int days_late = 0;
  // "prélèvement demandé" and the invoices whose collection was asked of
  // the bank and not returned; empty when none.
  std::string collections_asked;
};

struct Situation {
  std::vector<SituationRow> rows;
  SituationRow totals;  // sums; the oldest due date and most days late
};

// A month of the year's chart.
struct MonthFigures {
  Cents invoiced = 0;  // invoices less credit notes issued in the month
  Cents received = 0;  // payments of the month less reversals made in it
  Cents owed = 0;      // what the invoices still held at the month's end
};


struct ReminderLine {
  std::string company;
  std::string code;
  std::string invoice_number;
  CalendarDate due_date;
  Cents amount = 0;  // with tax, as issued
  Cents open = 0;    // still to pay
  int days_late = 0;
  int reminders_sent = 0;
  std::optional<CalendarDate> last_sent;
  std::string next_step;  // "1re relance", "2e relance", "Mise en demeure"
};

// Every tenant's account, from the register's records.
class AccountBook {
 public:
  // The records as read from the register; hand them over with std::move
  // when they are not needed after.
  AccountBook(std::vector<AccountDocument> documents, std::vector<Payment> payments,
              std::vector<PaymentReversal> reversals);

  // Records read after those the book was made of, each put on its
  // tenant's account as a fresh read would; a reversal on the account of
  // its payment, `payment_code`.
  void add(std::vector<AccountDocument> documents, std::vector<Payment> payments);
  void add(const std::string& payment_code, PaymentReversal reversal);
  // The account of `code`; an empty one when nothing was recorded for it.
  const TenantAccount& account(const std::string& code) const;
  const std::map<std::string, TenantAccount>& accounts() const { return by_code; }

  // The rows at the end of `date`: the register's tenants in its order,
  // then any code found only in the records (a code changed after issuing).
  Situation situation(const std::vector<TenantIdentity>& tenants, const CalendarDate& date,
                      bool late_only) const;
  // January to December of `year`.
  std::array<MonthFigures, 12> year_chart(int year) const;
  // The invoices past due at `date` and not covered by payments or credit
  // notes, most days late first, with the step that comes next.
  std::vector<ReminderLine> reminders(const std::vector<TenantIdentity>& tenants,
                                      const std::vector<SentReminder>& sent, const CalendarDate& date) const;

  // One account's row at the end of `date`, without its company, and its
  // part of the chart of `year`, added to `months`.
  static SituationRow situation_row(const TenantAccount& account, const CalendarDate& date);
  static void add_to_chart(const TenantAccount& account, int year, std::array<MonthFigures, 12>& months);
  // Adds `row` to `total`, as the totals line sums the rows.
  static void add_to_totals(const SituationRow& row, SituationRow& total);
  // The company of a code found only in the records: its last document's.
  static std::string recorded_company(const TenantAccount& account);

  // The step after `already_sent` reminders of one invoice.
  static const char* next_reminder_step(int already_sent);

 private:
  std::vector<TenantIdentity> every_tenant(const std::vector<TenantIdentity>& tenants) const;
  std::map<std::string, TenantAccount> by_code;
  TenantAccount empty;
};
