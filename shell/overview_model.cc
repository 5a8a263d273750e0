#include "shell/overview_model.h"

#include "billing/display_text.h"
#include "customer/tenant_search.h"
#include "register/overview_rows.h"
#include "shell/trace_writer.h"

#include <algorithm>
#include <atomic>

namespace {

// How many of the widest texts are kept to be measured first.
constexpr std::size_t kLongestKept = 256;

// The review month as the grid shows it: the stored month word in French,
// nothing for the stored "NULL"; any other text as it is.
std::string review_label(const Text& stored) {
  if (!stored || *stored == "NULL") return "";
  const int month = billing_labels::position_of(stored->c_str(), billing_labels::months_stored);
  return month >= 0 ? billing_labels::months_fr[month] : displayable(stored);
}

// About how wide a text is drawn, in hundredths of a wide capital: which
// texts are the widest is all that it is for.
long estimated_width(const std::string& text) {
  long width = 0;
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (c == 'W' || c == 'M' || c == 'm' || c == 'w' || c > 0x2000)
      width += 100;
    else if (g_unichar_isupper(c))
      width += 75;
    else if (c == 'i' || c == 'l' || c == 'j' || c == 'I' || c == 'f' || c == 't' || c == 'r' ||
             c == '.' || c == ',' || c == '\'' || c == ' ' || c == ':' || c == ';' || c == '!' ||
             c == '|')
      width += 35;
    else
      width += 60;
  }
  return width;
}

OverviewRows::Row make_tenant(BillableMonths& rules, RowIdentity identity,
                              CustomerDataCustomer record) {
  auto tenant = std::make_shared<OverviewTenant>();
  tenant->identity = std::move(identity);
  tenant->record = std::move(record);
  TenantBilling& billing = tenant->billing;
  // The rule that prints nothing: the trace writes the group line itself.
  billing.periodicity = rules.get_periodicity(text_or_null(tenant->record.RentPeriodicity));
  billing.reference_month =
      rules.convert_string_to_date_month(text_or_null(tenant->record.RentReview));
  billing.months = BillableMonths::billable_months(billing.periodicity, billing.reference_month);
  tenant->periodicity = billing.periodicity;
  if (billing.periodicity == BILLING_TYPE_PERIODICITY_MONTHLY ||
      billing.periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ||
      billing.periodicity == BILLING_TYPE_PERIODICITY_BIANNUAL)
    tenant->cells = billing.months;
  tenant->name = displayable(tenant->record.CompanyName);
  tenant->review = review_label(tenant->record.RentReview);
  tenant->name_width = estimated_width(tenant->name);
  tenant->search = tenant_search_text(tenant->record);
  return tenant;
}

// Adds (or takes away) what one tenant puts in the totals.
void count(const OverviewTenant& tenant, std::array<int, 12>& totals, int sign) {
  for (int month : tenant.cells)
    if (month >= G_DATE_JANUARY && month <= G_DATE_DECEMBER) totals[month - 1] += sign;
}

void settle(OverviewModel& model, BillingTypeCustomerByMonth& counters) {
  const int n = static_cast<int>(model.tenants.size());
  model.totals_row = (n > 0 ? n - 1 : 0) + 3;
  for (int month = G_DATE_JANUARY; month <= G_DATE_DECEMBER; ++month)
    *billing_type_counter(&counters, month) = model.totals[month - 1];
}

template <typename Length>
void keep_longest(std::vector<OverviewRows::Row>& longest, Length length) {
  auto longer = [&length](const OverviewRows::Row& a, const OverviewRows::Row& b) {
    return length(*a) > length(*b);
  };
  if (longest.size() > kLongestKept) {
    std::nth_element(longest.begin(), longest.begin() + kLongestKept, longest.end(), longer);
    longest.resize(kLongestKept);
  }
  std::sort(longest.begin(), longest.end(), longer);
}

long review_width(const OverviewTenant& tenant) { return estimated_width(tenant.review); }
long name_width(const OverviewTenant& tenant) { return tenant.name_width; }

void remember(OverviewModel& model, const OverviewRows::Row& row) {
  model.longest_names.push_back(row);
  model.longest_reviews.push_back(row);
}

}  // namespace

const std::vector<OverviewRows::Row>& OverviewRows::nothing() {
  static const std::vector<Row> none;
  return none;
}

std::vector<OverviewRows::Row>& OverviewRows::held() {
  if (!rows)
    rows = std::make_shared<std::vector<Row>>();
  else if (rows.use_count() > 1)
    rows = std::make_shared<std::vector<Row>>(*rows);
  else  // the writer's last reads of them come before its release of them
    std::atomic_thread_fence(std::memory_order_acquire);
  return *rows;
}

bool OverviewRows::release(std::size_t count) {
  if (!rows) return true;
  if (rows.use_count() > 1) {
    rows.reset();
    return true;
  }
  rows->resize(rows->size() - std::min(count, rows->size()));
  if (!rows->empty()) return false;
  rows.reset();
  return true;
}

namespace {

// The widest texts, found in the read itself.
void find_longest(const std::vector<OverviewRows::Row>& held,
                  std::vector<OverviewRows::Row>& longest_names,
                  std::vector<OverviewRows::Row>& longest_reviews) {
  std::vector<std::pair<long, std::size_t>> lengths;
  lengths.reserve(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) lengths.emplace_back(held[i]->name_width, i);
  const std::size_t kept = std::min(kLongestKept, lengths.size());
  std::nth_element(lengths.begin(), lengths.begin() + kept, lengths.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < kept; ++i) longest_names.push_back(held[lengths[i].second]);
  keep_longest(longest_names, name_width);
  // Most reviews are a month's name: the distinct texts are few.
  std::unordered_map<std::string, OverviewRows::Row> reviews;
  for (const OverviewRows::Row& tenant : held)
    if (reviews.size() < 4 * kLongestKept) reviews.emplace(tenant->review, tenant);
  for (auto& [text, tenant] : reviews) longest_reviews.push_back(tenant);
  keep_longest(longest_reviews, review_width);
}

// Whether `read` shows as `shown` does: the fields the overview reads.
bool shows_the_same(const OverviewTenant& shown, const TenantRow& read) {
  const CustomerDataCustomer& a = shown.record;
  const CustomerDataCustomer& b = read.record;
  return shown.identity.key == read.identity.key && a.CompanyName == b.CompanyName &&
         a.RentPeriodicity == b.RentPeriodicity && a.RentReview == b.RentReview &&
         a.AnnualRentPreTax == b.AnnualRentPreTax &&
         a.RentedPropertyAddress == b.RentedPropertyAddress &&
         a.AccountingCoding == b.AccountingCoding;
}

std::atomic<int> rereads_under_way{0};

}  // namespace

OverviewModel make_overview(std::vector<TenantRow> rows, bool read, BillableMonths& rules,
                            BillingTypeCustomerByMonth& counters) {
  OverviewModel model;
  model.read = read;
  if (read) {
    auto& held = model.tenants.held();
    held.reserve(rows.size());
    for (TenantRow& row : rows) {
      OverviewRows::Row tenant = make_tenant(rules, std::move(row.identity), std::move(row.record));
      count(*tenant, model.totals, 1);
      if (!tenant->cells.empty()) ++model.rows_with_cells;
      held.push_back(std::move(tenant));
    }
    find_longest(held, model.longest_names, model.longest_reviews);
  }
  settle(model, counters);
  return model;
}

RegisterResult reread_overview(const TenantRegister::OverviewReader& reader,
                               const OverviewSnapshot& shown, const std::function<bool()>& stop,
                               OverviewReread& out) {
  out = OverviewReread{};
  std::unordered_map<std::int64_t, const OverviewRows::Row*> by_key;
  if (shown.rows) {
    by_key.reserve(shown.rows->size());
    for (const OverviewRows::Row& tenant : *shown.rows) by_key.emplace(tenant->identity.key, &tenant);
    out.rows.reserve(shown.rows->size());
  }
  BillableMonths rules;
  bool stopped = false;
  const RegisterResult read = reader([&](TenantRow& row) {
    if (stop && stop()) {
      stopped = true;
      return false;
    }
    OverviewRows::Row tenant;
    if (auto found = by_key.find(row.identity.key);
        found != by_key.end() && shows_the_same(**found->second, row)) {
      tenant = *found->second;
    } else {
      TenantRow read_row = overview_row(row);
      tenant = make_tenant(rules, RowIdentity{read_row.identity.key, std::string()},
                           std::move(read_row.record));
      ++out.made;
    }
    count(*tenant, out.totals, 1);
    if (!tenant->cells.empty()) ++out.rows_with_cells;
    out.rows.push_back(std::move(tenant));
    return true;
  });
  if (stopped || !read.done()) {
    out = OverviewReread{};
    return read;
  }
  find_longest(out.rows, out.longest_names, out.longest_reviews);
  return read;
}

OverviewModel merged_overview(OverviewReread reread, BillingTypeCustomerByMonth& counters) {
  OverviewModel model;
  model.read = true;
  model.tenants.held() = std::move(reread.rows);
  model.totals = reread.totals;
  model.rows_with_cells = reread.rows_with_cells;
  model.longest_names = std::move(reread.longest_names);
  model.longest_reviews = std::move(reread.longest_reviews);
  settle(model, counters);
  return model;
}

int overview_rereads_under_way() { return rereads_under_way.load(); }

void count_overview_reread(int change) { rereads_under_way += change; }

void update_overview(OverviewModel& model,
                     const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now,
                     BillableMonths& rules, BillingTypeCustomerByMonth& counters) {
  auto& held = model.tenants.held();
  if (model.by_key.size() != held.size()) {
    model.by_key.clear();
    model.by_key.reserve(held.size());
    for (const OverviewRows::Row& tenant : held) model.by_key.emplace(tenant->identity.key, tenant.get());
  }
  auto before = [](const OverviewRows::Row& tenant, const Text& name, std::int64_t key) {
    return tenant_order_less(tenant->record.CompanyName, tenant->identity.key, name, key);
  };
  for (const auto& change : now) {
    // A structured binding cannot be captured by the lambdas below.
    const std::int64_t key = change.first;
    const auto& row = change.second;
    if (auto found = model.by_key.find(key); found != model.by_key.end()) {
      const OverviewTenant* old = found->second;
      auto place = std::partition_point(held.begin(), held.end(), [&](const OverviewRows::Row& t) {
        return before(t, old->record.CompanyName, old->identity.key);
      });
      // A register whose order is not quite ours is searched through.
      if (place == held.end() || place->get() != old)
        place = std::find_if(held.begin(), held.end(),
                             [old](const OverviewRows::Row& t) { return t.get() == old; });
      count(*old, model.totals, -1);
      if (!old->cells.empty()) --model.rows_with_cells;
      auto forget = [old](std::vector<OverviewRows::Row>& longest) {
        longest.erase(std::remove_if(longest.begin(), longest.end(),
                                     [old](const OverviewRows::Row& t) { return t.get() == old; }),
                      longest.end());
      };
      forget(model.longest_names);
      forget(model.longest_reviews);
      model.by_key.erase(found);
      held.erase(place);
    }
    if (!row) continue;
    TenantRow shown = overview_row(*row);
    OverviewRows::Row tenant = make_tenant(rules, RowIdentity{key, shown.identity.version},
                                           std::move(shown.record));
    auto place = std::partition_point(held.begin(), held.end(), [&](const OverviewRows::Row& t) {
      return before(t, tenant->record.CompanyName, key);
    });
    count(*tenant, model.totals, 1);
    if (!tenant->cells.empty()) ++model.rows_with_cells;
    model.by_key.emplace(key, tenant.get());
    remember(model, tenant);
    held.insert(place, std::move(tenant));
  }
  keep_longest(model.longest_names, name_width);
  keep_longest(model.longest_reviews, review_width);
  settle(model, counters);
}

OverviewSnapshot snapshot_of(const OverviewModel& model) {
  // Shared, not copied: the next change copies them only if the trace is
  // still being written.
  auto rows = model.tenants.shared();
  if (!rows) rows = std::make_shared<const std::vector<OverviewRows::Row>>();
  return {std::move(rows)};
}

std::string overview_lines(const OverviewSnapshot& snapshot) {
  std::string out;
  BillingTypeCustomerByMonth counters;
  for (const OverviewRows::Row& tenant : *snapshot.rows) {
    const TenantBilling& billing = tenant->billing;
    if (billing.periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY && !billing.months.empty())
      out += BillableMonths::quarter_group_line(billing.months.front());
    append_name_line(out, tenant->record);
    append_tenant_lines(out, billing, tenant->record, counters);
  }
  const std::size_t n = snapshot.rows->size();
  append_count_line(out, n == 0 ? 1 : static_cast<int>(n));
  return out;
}

std::string overview_lines(const OverviewModel& model) { return overview_lines(snapshot_of(model)); }

void print_overview(const OverviewModel& model) {
  TraceWriter::print_later(
      [snapshot = snapshot_of(model)](std::string& out) { out += overview_lines(snapshot); });
}
