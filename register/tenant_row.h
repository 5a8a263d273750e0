#pragma once

#include "customer/customer_data_customer.h"

#include <cstdint>
#include <string>

// Which row of the register a tenant was read from, and what it held then.
// The key is the engine's own (a row id, a generated key); the version is
// opaque and changes whenever the row does.
struct RowIdentity {
  std::int64_t key = 0;
  std::string version;
  bool operator==(const RowIdentity& other) const {
    return key == other.key && version == other.version;
  }
  bool operator!=(const RowIdentity& other) const { return !(*this == other); }
};

struct TenantRow {
  RowIdentity identity;
  CustomerDataCustomer record;
};
