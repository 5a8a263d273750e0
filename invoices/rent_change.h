#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

// A revision of the annual rent before tax: `before` is the rent until the
// day before `effective`.
struct RentChange {
  CalendarDate effective;
  Cents before = 0;
};
