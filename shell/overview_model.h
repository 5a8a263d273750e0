#pragma once

#include "register/tenant_register.h"
#include "shell/overview_billing.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One tenant row of the overview, as the grid shows it. Made once from
// its read and never changed: a change makes a new one, so that the trace
// of a rebuild can be written from the rows as they were.
struct OverviewTenant {
  RowIdentity identity;
  CustomerDataCustomer record;  // what the name button opens
  BillingTypePeriodicity periodicity = BILLING_TYPE_PERIODICITY_BAD;
  TenantBilling billing;
  std::vector<int> cells;  // the months that get an "X", in list order
  std::string name;        // the name button's label
  std::string review;      // the label of column 13
  std::string search;      // what the tenant chooser matches (tenant_search_text)
  long name_width = 0;     // estimated, to find the widest without drawing
};

// The tenant rows in their order, each held by reference: a change moves
// pointers, not records.
class OverviewRows {
 public:
  using Row = std::shared_ptr<const OverviewTenant>;
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = OverviewTenant;
    using difference_type = std::ptrdiff_t;
    using pointer = const OverviewTenant*;
    using reference = const OverviewTenant&;
    explicit const_iterator(std::vector<Row>::const_iterator where) : at(where) {}
    reference operator*() const { return **at; }
    pointer operator->() const { return at->get(); }
    const_iterator& operator++() { ++at; return *this; }
    bool operator==(const const_iterator& other) const { return at == other.at; }
    bool operator!=(const const_iterator& other) const { return at != other.at; }
   private:
    std::vector<Row>::const_iterator at;
  };

  std::size_t size() const { return held().size(); }
  bool empty() const { return held().empty(); }
  const OverviewTenant& operator[](std::size_t i) const { return *held()[i]; }
  const_iterator begin() const { return const_iterator(held().begin()); }
  const_iterator end() const { return const_iterator(held().end()); }
  const std::vector<Row>& held() const { return rows ? *rows : nothing(); }
  // The rows to change: copied first if a trace still being written
  // holds them.
  std::vector<Row>& held();
  // The rows as they are now, for a trace written later.
  std::shared_ptr<const std::vector<Row>> shared() const { return rows; }
  // Releases up to `count` rows from the end; true once none is left. Rows
  // a trace still holds go with it.
  bool release(std::size_t count);

 private:
  static const std::vector<Row>& nothing();
  std::shared_ptr<std::vector<Row>> rows;
};

// What one rebuild of the overview shows, with no display.
struct OverviewModel {
  bool read = false;  // false: the register could not be read, nothing is shown
  OverviewRows tenants;
  std::array<int, 12> totals{};  // January first
  int totals_row = 3;
  std::size_t rows_with_cells = 0;
  // The names and review texts estimated the widest, widest first: the
  // widest on the screen is among them, and they are measured first.
  std::vector<OverviewRows::Row> longest_names, longest_reviews;
  // The rows by key, made at the first change.
  std::unordered_map<std::int64_t, const OverviewTenant*> by_key;

  bool has_cells() const { return rows_with_cells > 0; }
};

// Builds the overview of `rows`, the register as read, and sets `counters`
// to its totals. The records move into the model.
OverviewModel make_overview(std::vector<TenantRow> rows, bool read, BillableMonths& rules,
                            BillingTypeCustomerByMonth& counters);

// Brings `model` to what make_overview gives for the register after the
// rows of the listed keys changed (each with its row as it stands now, or
// nothing when it is gone): only those rows are made and counted again.
void update_overview(OverviewModel& model,
                     const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now,
                     BillableMonths& rules, BillingTypeCustomerByMonth& counters);

// The rows of a model as they stand, for its trace to be written later.
struct OverviewSnapshot {
  std::shared_ptr<const std::vector<OverviewRows::Row>> rows;
};
OverviewSnapshot snapshot_of(const OverviewModel& model);

// A read of the whole register made beside the model shown, on any
// thread: its rows in the register's order, each the shown model's own
// object where the register still holds it as shown (the same key, the
// same fields), made anew only where it differs; with the totals and the
// widest texts of them all.
struct OverviewReread {
  std::vector<OverviewRows::Row> rows;
  std::array<int, 12> totals{};
  std::size_t rows_with_cells = 0;
  std::vector<OverviewRows::Row> longest_names, longest_reviews;
  std::size_t made = 0;  // the rows that differ from the shown ones
};

// Reads the register through `reader` beside `shown`. Each row read is
// compared and let go at once: only the rows that differ are kept beside
// the shown ones. `stop` is asked between rows; stopped, `out` is empty.
RegisterResult reread_overview(const TenantRegister::OverviewReader& reader,
                               const OverviewSnapshot& shown, const std::function<bool()>& stop,
                               OverviewReread& out);
// The model of a re-read, as make_overview gives it for the same
// register, and `counters` set to its totals.
OverviewModel merged_overview(OverviewReread reread, BillingTypeCustomerByMonth& counters);

// Re-reads of an overview begun and neither shown nor dropped yet, on
// every thread: what waits for the window to settle waits for them too.
int overview_rereads_under_way();
void count_overview_reread(int change);
// What a rebuild of the snapshot's rows prints, in order: each tenant's
// name and branch, the half-yearly ones with the counters as they then
// stand, and the count of rows.
std::string overview_lines(const OverviewSnapshot& snapshot);
std::string overview_lines(const OverviewModel& model);
// Hands the model's lines to the trace's writer.
void print_overview(const OverviewModel& model);
