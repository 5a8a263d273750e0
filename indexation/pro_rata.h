#pragma once

#include "invoices/amount.h"
#include "invoices/calendar_date.h"

#include <vector>

// One part of a period billed at one rent.
struct ProRataPart {
  CalendarDate first;
  CalendarDate last;
  int days = 0;
  Cents amount = 0;
  bool new_rent = false;  // from the effective date on
};

// A period from `first` to `last` (both included) whose amount is
// `old_amount` at the old rent and `new_amount` at the new one, the rent
// changing on `effective`: one part when the period does not straddle it,
// else two, each of its own days. The parts add up to
// round((old × days before + new × days after) / days), exactly, halves
// away from zero: with the same amount on both sides, to that amount.
std::vector<ProRataPart> split_pro_rata(const CalendarDate& first, const CalendarDate& last,
                                        const CalendarDate& effective, Cents old_amount, Cents new_amount);
