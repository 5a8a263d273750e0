#pragma once

#include "customer/customer_data_customer.h"
#include "register/register_result.h"
#include "register/register_traces.h"
#include "register/tenant_row.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What writing a tenant needs of an engine. Each write is one transaction
// of the engine's, done whole or not at all; each answers false when the
// engine failed, `failure` then saying why.
class TenantSteps {
 public:
  virtual ~TenantSteps() = default;

  // Reaches the register, printing `open_format` (a number and a text) when
  // it cannot be opened.
  virtual bool ready(const char* open_format) = 0;
  // Why no row can be written, when none can.
  virtual std::optional<std::string> read_only() = 0;
  // The row's key as the printed statement names it ("rowid", "id").
  virtual std::string key_name() = 0;
  // The placeholder of the `index`th value of an edit's assignments.
  virtual std::string placeholder(std::size_t index) = 0;

  // Adds a row of `values`, every column's stored form in table order;
  // `key` then names it.
  virtual bool insert(const std::vector<Text>& values, std::int64_t& key) = 0;
  // Sets `assignments`, bound to `values`, on `row` if it still holds
  // `row.version`; with none, only looks that it does. `held` tells whether
  // it did, `version` what the row holds now.
  virtual bool update(const RowIdentity& row, const std::string& assignments,
                      const std::vector<Text>& values, bool& held, std::string& version) = 0;
  // Deletes `row` if it still holds `row.version`.
  virtual bool remove(const RowIdentity& row, bool& held) = 0;

  struct Failure {
    RegisterResult result;
    std::string said;      // the engine's own text, for the printed line
    bool printed = false;  // the engine printed its line already
  };
  Failure failure;
};

// The columns of `edited` that differ from `shown`, their stored forms
// bound with the engine's placeholders: only what the user changed is
// written, every other value stays as the register holds it.
register_traces::Assignments tenant_changes(TenantSteps& steps, const CustomerDataCustomer& shown,
                                            const CustomerDataCustomer& edited);

// Adds `record`, its periodicity and review month in their stored words;
// `key` then names its row.
RegisterResult add_tenant_row(TenantSteps& steps, const CustomerDataCustomer& record,
                              std::int64_t& key);
// Writes on `row` the fields of `edited` that differ from `shown`, if the
// row is unchanged since it was read; `row` then names it as it stands.
RegisterResult update_tenant_row(TenantSteps& steps, RowIdentity& row,
                                 const CustomerDataCustomer& shown,
                                 const CustomerDataCustomer& edited);
// Deletes `row` if unchanged since it was read; `shown_name` is the
// company name shown, for the printed statement.
RegisterResult delete_tenant_row(TenantSteps& steps, const RowIdentity& row, const Text& shown_name);
