#pragma once

#include "register/register_table.h"
#include "register/tenant_register.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A whole register as its engine stores it, for copying it into another.
struct StoredRegister {
  // The 32 columns of each tenant in column order, as stored: the
  // periodicity and the review month in their stored words, an absent
  // value as SQL NULL. In the order of the source's keys.
  std::vector<std::vector<Text>> tenants;
  bool company_exists = false;
  CompanyFields company;
  // Every invoice of every year, by year, then sequence.
  std::vector<JournalEntry> journal;
  // The tenants' billing details, by code.
  std::vector<TenantDetails> details;
  // The tables described with their key, copied row by row as texts: each
  // row its table's columns in the order described, the rows by key.
  using Rows = std::vector<std::vector<Text>>;
  Rows reminders;  // the reminders sent
  Rows index_values;
  Rows revisions;  // the rent revisions' history
  // The bank statements' lines imported, so that none is imported twice.
  Rows imported_lines;
  Rows statement_columns;  // the layout of each account's CSV statements
  Rows direct_debits;  // the collections asked of the bank
  Rows payments;  // the payments received
  Rows reversals;  // and their reversals

  bool empty() const {
    return tenants.empty() && company.empty() && journal.empty() && details.empty() && reminders.empty() &&
           index_values.empty() && revisions.empty() && payments.empty() && reversals.empty() &&
           imported_lines.empty() && statement_columns.empty() && direct_debits.empty();
  }
};

// A table that the copy moves row by row, and what its rows are, in French.
struct KeyedRows {
  const RegisterTable* table;
  StoredRegister::Rows StoredRegister::*rows;
  const char* what;  // "relances"
};

// Those tables in the order they are written: a reversal after its payment.
const std::vector<KeyedRows>& keyed_tables();

// What a copy moved.
struct CopyCounts {
  std::size_t tenants = 0;
  std::size_t company_fields = 0;
  std::size_t invoices = 0;
  std::size_t details = 0;
  std::size_t reminders = 0;
  std::size_t payments = 0;
  std::size_t reversals = 0;
  std::size_t index_values = 0;
  std::size_t revisions = 0;
  std::size_t statement_lines = 0;
  // Values that the destination keeps as numbers, not as the text given
  // (a REAL column of SQLite: "1200" reads back "1200.0").
  std::size_t numbers = 0;
};

// What copying needs of an engine beyond the register's own operations.
class CopyableRegister {
 public:
  virtual ~CopyableRegister() = default;
  // Everything the register holds, as one snapshot; changes nothing.
  virtual RegisterResult read_stored(StoredRegister& whole) = 0;
  // Writes `whole` into this register in one transaction, reads every
  // value back inside it and commits only when each is what was written.
  // Refused, with nothing changed, when the register already holds a
  // tenant, a company field or an invoice. `counts` tells what was read
  // back.
  virtual RegisterResult write_stored(const StoredRegister& whole, CopyCounts& counts) = 0;
};

// Where `back`, as read from a register, differs from `written`, in plain
// French; nothing when they are the same. `same_number`, when given, may
// accept a tenant's value that the register keeps as a number: it is given
// the text written and the text read back. `numbers` counts those.
std::optional<std::string> stored_difference(
    const StoredRegister& written, const StoredRegister& back,
    bool (*same_number)(const std::string& written, const std::string& read) = nullptr,
    std::size_t* numbers = nullptr);

// Why a destination that holds these is refused, in plain French.
std::string not_empty_reason(long long tenants, long long company_fields, long long invoices);

// Reads `source` in one snapshot and writes it into the empty
// `destination` in one transaction, checked value by value.
RegisterResult copy_register(CopyableRegister& source, CopyableRegister& destination,
                             CopyCounts& counts);
