#pragma once

#include "register/tenant_register.h"

#include <cstdint>

// The order in which every register lists its tenants: an absent company
// name first, then the names in French order, then the keys.
bool tenant_order_less(const TenantRow& a, const TenantRow& b);
bool tenant_order_less(const Text& name_a, std::int64_t key_a, const Text& name_b,
                       std::int64_t key_b);

// A tenant as the overview reads it: only the fields the grid and the
// tenant lists show, and
// the key without the row's version.
TenantRow overview_row(const TenantRow& whole);
