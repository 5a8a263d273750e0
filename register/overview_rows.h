#pragma once

#include "register/tenant_register.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The order in which every register lists its tenants: an absent company
// name first, then the names in French order, then the keys.
bool tenant_order_less(const TenantRow& a, const TenantRow& b);

// A tenant as the overview reads it: only the fields the grid shows, and
// the key without the row's version.
TenantRow overview_row(const TenantRow& whole);

// Brings `rows`, in the register's order, to what a new read gives after
// the rows of the listed keys changed: each key with its row as it stands
// now, or nothing when it is gone.
void apply_row_changes(std::vector<TenantRow>& rows,
                       const std::vector<std::pair<std::int64_t, std::optional<TenantRow>>>& now);
