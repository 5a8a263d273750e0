#include "indexation/month_revisions.h"

#include "billing/billing_type.h"
#include "billing/display_text.h"
#include "indexation/tenant_revision.h"
#include "invoices/invoice_rule.h"

#include <algorithm>
#include <unordered_map>

namespace {

std::string index_text(const std::optional<IndexQuarter>& quarter, int hundredths) {
  return (quarter ? quarter->label() + " : " : std::string()) + format_index_number(hundredths);
}

// The revision an entry of the history recorded, as a letter tells it.
Revision revision_of(const RevisionEntry& e) {
  Revision r;
  r.effective = e.effective;
  r.series = e.series;
  r.current_quarter = e.current_quarter;
  r.current_index = e.current_index;
  r.new_quarter = e.new_quarter.value_or(IndexQuarter{});
  r.new_index = e.new_index;
  r.old_rent = e.old_rent;
  r.new_rent = e.new_rent;
  r.capped = e.capped;
  r.uncapped_rent = e.current_index > 0 ? round_ratio(e.old_rent, e.new_index, e.current_index) : e.new_rent;
  return r;
}

}  // namespace

std::optional<Revision> MonthRevisionRow::for_letter() const {
  if (revision) return revision;
  if (applied) return revision_of(*applied);
  return std::nullopt;
}

std::string MonthRevisions::title() const {
  if (month < 1 || month > 12) return std::to_string(year);
  return std::string(billing_labels::months_fr[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(year);
}

MonthRevisions make_month_revisions(const std::vector<TenantRow>& tenants, const std::vector<TenantDetails>& details,
                                    const std::vector<IndexValue>& values, const std::vector<RevisionEntry>& entries,
                                    int month, int year) {
  std::unordered_map<std::string, bool> pme_of_code;
  for (const TenantDetails& one : details) pme_of_code[one.accounting_code] = one.sme;
  const IndexValues kept(values);
  const RevisionHistory history(entries);
  MonthRevisions list;
  list.month = month;
  list.year = year;
  list.values = values;
  list.entries = entries;
  for (const TenantRow& tenant : tenants) {
    const CustomerDataCustomer& record = tenant.record;
    if (review_month(record) != month) continue;
    MonthRevisionRow row;
    row.tenant = tenant;
    row.name = displayable(record.CompanyName);
    // Without details the tenant is taken as a PME, as the form's default.
    const std::string code = account_key(record);
    if (auto found = pme_of_code.find(code); found != pme_of_code.end()) row.pme = found->second;
    const std::optional<IndexSeries> series = fold_index_series(record.IndexType.value_or(""));
    row.series = series ? index_series_name(*series) : displayable(record.IndexType);
    const AmountResult rent = parse_amount(record.AnnualRentPreTax.value_or(""));
    row.current_rent = rent.cents ? format_amount(*rent.cents) : displayable(record.AnnualRentPreTax);
    if (const RevisionEntry* done = code.empty() ? nullptr : history.in_force(code, year)) row.applied = *done;
    const RevisionOutcome outcome = revise_tenant(record, year, row.pme, kept, history);
    if (outcome.revision) {
      const Revision& r = *outcome.revision;
      row.revision = r;
      row.current_index = index_text(r.current_quarter, r.current_index);
      row.new_index = index_text(r.new_quarter, r.new_index);
      row.new_rent = format_amount(r.new_rent);
      if (r.capped)
        row.note = "Plafonnement PME à 3,5 % (l'indice seul donnerait " + format_amount(r.uncapped_rent) + ")";
      if (r.judicial_warning) row.note += (row.note.empty() ? "" : " ; ") + r.warning;
    } else if (row.applied) {
      row.current_index = index_text(row.applied->current_quarter, row.applied->current_index);
      row.new_index = index_text(row.applied->new_quarter, row.applied->new_index);
      row.current_rent = format_amount(row.applied->old_rent);
      row.new_rent = format_amount(row.applied->new_rent);
      row.note = outcome.reason;
    } else {
      row.note = outcome.reason;
    }
    list.rows.push_back(std::move(row));
  }
  return list;
}

RegisterResult read_month_revisions(TenantRegister& shared, int month, int year, MonthRevisions& result) {
  std::vector<TenantRow> tenants;
  RegisterResult read = shared.read_tenants(tenants);
  if (!read.done()) return read;
  std::vector<TenantDetails> details;
  read = shared.read_every_details(details);
  if (!read.done()) return read;
  std::vector<IndexValue> values;
  read = shared.read_index_values(values);
  if (!read.done()) return read;
  std::vector<RevisionEntry> entries;
  read = shared.read_revisions(entries);
  if (!read.done()) return read;
  result = make_month_revisions(tenants, details, values, entries, month, year);
  return RegisterResult{};
}

RegisterResult follow_month_revisions(TenantRegister& shared, const std::vector<std::int64_t>& keys,
                                      MonthRevisions& list) {
  // Everything read first: a failure leaves the list whole.
  std::vector<std::pair<std::int64_t, std::optional<MonthRevisionRow>>> made;
  for (std::int64_t key : keys) {
    std::optional<TenantRow> tenant;
    RegisterResult read = shared.read_tenant(key, tenant);
    if (!read.done()) return read;
    std::optional<MonthRevisionRow> row;
    if (tenant) {
      std::vector<TenantDetails> details;
      if (const std::string code = account_key(tenant->record); !code.empty()) {
        std::optional<TenantDetails> found;
        read = shared.read_details(code, found);
        if (!read.done()) return read;
        if (found) details.push_back(*found);
      }
      MonthRevisions one =
          make_month_revisions({*tenant}, details, list.values, list.entries, list.month, list.year);
      if (!one.rows.empty()) row = std::move(one.rows.front());
    }
    made.emplace_back(key, std::move(row));
  }
  for (auto& [key, row] : made) {
    auto& rows = list.rows;
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [key = key](const MonthRevisionRow& r) { return r.tenant.identity.key == key; });
    if (at != rows.end() && row) {
      *at = std::move(*row);
    } else if (at != rows.end()) {
      rows.erase(at);
    } else if (row) {
      const auto place = std::find_if(rows.begin(), rows.end(),
                                      [key = key](const MonthRevisionRow& r) { return r.tenant.identity.key > key; });
      rows.insert(place, std::move(*row));
    }
  }
  return RegisterResult{};
}

namespace {

RevisionEntry entry_of(const std::string& code, int year, const Revision& r, const CalendarDate& today) {
  RevisionHistory history;
  std::string error;
  history.record(code, year, r, today, error);
  return history.entries().front();
}

}  // namespace

std::vector<RevisionApplied> apply_month_revisions(TenantRegister& shared, const MonthRevisions& list,
                                                   const std::vector<std::size_t>& chosen, const CalendarDate& today) {
  std::vector<RevisionApplied> outcomes;
  for (std::size_t at : chosen) {
    if (at >= list.rows.size()) continue;
    const MonthRevisionRow& row = list.rows[at];
    RevisionApplied outcome{row.name, false, ""};
    if (!row.revision) {
      outcome.reason = row.note.empty() ? "rien à appliquer" : row.note;
      outcomes.push_back(outcome);
      continue;
    }
    CustomerDataCustomer edited = row.tenant.record;
    apply_revision(edited, *row.revision);
    RowIdentity identity = row.tenant.identity;
    const RegisterResult written =
        shared.apply_revision(identity, row.tenant.record, edited,
                              entry_of(account_key(row.tenant.record), list.year, *row.revision, today));
    outcome.done = written.done();
    outcome.reason = written.reason;
    outcomes.push_back(outcome);
  }
  return outcomes;
}

std::vector<RevisionApplied> undo_month_revisions(TenantRegister& shared, const MonthRevisions& list,
                                                  const std::vector<std::size_t>& chosen, const CalendarDate& today) {
  std::vector<RevisionApplied> outcomes;
  for (std::size_t at : chosen) {
    if (at >= list.rows.size()) continue;
    const MonthRevisionRow& row = list.rows[at];
    RevisionApplied outcome{row.name, false, ""};
    if (!row.applied) {
      outcome.reason = "aucune révision " + std::to_string(list.year) + " à annuler";
      outcomes.push_back(outcome);
      continue;
    }
    RevisionHistory history({*row.applied});
    std::string error;
    history.undo(row.applied->tenant, row.applied->year, today, error);
    const RevisionEntry& undo = history.entries().back();
    // The rent and the index go back; the last rent and index then name
    // the revision undone.
    CustomerDataCustomer edited = row.tenant.record;
    edited.AnnualRentPreTax = format_amount_plain(undo.new_rent);
    edited.LastAnnualRentalPreTax = format_amount_plain(undo.old_rent);
    edited.LastIndex = format_index_number(undo.current_index);
    edited.NewIndex = format_index_number(undo.new_index);
    RowIdentity identity = row.tenant.identity;
    const RegisterResult written = shared.apply_revision(identity, row.tenant.record, edited, undo);
    outcome.done = written.done();
    outcome.reason = written.reason;
    outcomes.push_back(outcome);
  }
  return outcomes;
}

std::string applied_text(const std::vector<RevisionApplied>& outcomes, const std::string& done_word,
                         const std::string& left_word) {
  std::string done, left;
  for (const RevisionApplied& o : outcomes) {
    if (o.done)
      done += (done.empty() ? "" : ", ") + o.name;
    else
      left += (left.empty() ? "" : ", ") + o.name + " (" + o.reason + ")";
  }
  std::string text;
  if (!done.empty()) text = done_word + " : " + done + ".";
  if (!left.empty()) text += (text.empty() ? "" : " ") + left_word + " : " + left + ".";
  return text.empty() ? "Aucune ligne choisie." : text;
}
