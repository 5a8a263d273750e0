#pragma once

#include "invoices/month_invoices.h"
#include "payments/account_book.h"
#include "register/tenant_register.h"

#include <glib.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Every tenant's account, kept for the register open for the whole run.
// The journal and the payments are only ever added to (an issued entry is
// never changed, a reversal is a row of its own), so the book is read whole
// once, a part at a time from the main loop when it is idle, and then, at
// each change the register announces, reads only the rows past the last
// ones it holds. The rows and the chart are worked again only for the
// accounts that changed, so that showing them costs nothing that grows
// with the register.
class KeptAccountBook : public sigc::trackable {
 public:
  KeptAccountBook() = default;
  ~KeptAccountBook();
  KeptAccountBook(const KeptAccountBook&) = delete;
  KeptAccountBook& operator=(const KeptAccountBook&) = delete;

  // Follows `shared` from now on, holding nothing of a register before;
  // nothing is read before begin().
  void set_register(TenantRegister& shared);
  // Holds nothing and follows no register (before the register goes).
  void forget();
  // Starts reading from the main loop, when it is idle; after a read that
  // failed, tries again.
  void begin();

  // The day the rows and the chart are made ready for.
  std::function<CalendarDate()> today = local_today;

  // Whether everything was read at least once.
  bool ready() const { return read_once; }
  // Whether it holds what the register announced, as far as it could read.
  bool current() const { return read_once && (!anything_to_read() || !result.done()); }
  // What the last read gave: the book keeps what it held when one fails.
  const RegisterResult& last_result() const { return result; }
  // While held, nothing is read: the grid's rows are being read beside the
  // loop, and the program whose change it reads may still hold the register.
  void hold(bool held);
  // Reads now, to the end, what the register holds that the book does not.
  RegisterResult update_now();
  // update_now, but past the journal's and the payments' last rows held
  // whether or not the register announced them yet.
  RegisterResult catch_up();

  const AccountBook& book() const { return accounts; }
  // As AccountBook::situation, over the tenants read.
  Situation situation(const CalendarDate& date, bool late_only);
  // As AccountBook::year_chart.
  const std::array<MonthFigures, 12>& year_chart(int year);

  // Told once what was new is in the book, or a read failed.
  sigc::signal<void()> signal_updated;

  // Rows read in one step of the main loop: about 10 ms of it.
  std::size_t step_rows = 4000;

 private:
  void on_register_changed(const RegisterChange& change);
  void schedule();
  void unschedule();
  // Reads one part; false once nothing is left to read, or a read failed.
  bool step();
  bool anything_to_read() const {
    return tenants_stale || journal_stale || payments_stale || !changed_keys.empty();
  }
  void touch(const std::string& code);
  // The collections asked and not returned, by tenant code.
  std::map<std::string, std::vector<std::string>> asked;
  // Makes the rows and the chart ready for today, as far as they changed.
  void work_ahead();

  TenantRegister* shared = nullptr;
  sigc::connection register_changed;
  // What a step put off until a register call is over looks at first.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  guint source = 0;
  bool begun = false;
  bool held = false;
  bool read_once = false;
  bool tenants_stale = true, journal_stale = true, payments_stale = true;
  RegisterResult result;

  AccountBook accounts{{}, {}, {}};
  // The register's tenants, in its order; those of `changed_keys` are read
  // again alone.
  struct Listed {
    std::int64_t key = 0;
    Text name;
    TenantIdentity identity;
  };
  static Listed listed_of(const TenantRow& row);
  std::vector<Listed> listed;
  std::set<std::int64_t> changed_keys;
  std::map<int, int> journal_read_to;  // year of issue: last sequence
  long long last_payment = 0;
  std::unordered_map<std::string, std::string> payment_code;  // key: tenant
  std::unordered_set<std::string> reversed;                   // payment keys

  // Each account's row at `rows_date`, and its part of the chart of
  // `chart_year` with their sum; `*_stale` the accounts changed since.
  std::unordered_map<std::string, SituationRow> rows_worked;
  std::optional<CalendarDate> rows_date;
  std::set<std::string> rows_stale;
  std::unordered_map<std::string, std::array<MonthFigures, 12>> chart_worked;
  std::optional<int> chart_year;
  std::set<std::string> chart_stale;
  std::array<MonthFigures, 12> chart_sum{};
};
