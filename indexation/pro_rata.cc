#include "indexation/pro_rata.h"

std::vector<ProRataPart> split_pro_rata(const CalendarDate& first, const CalendarDate& last,
                                        const CalendarDate& effective, Cents old_amount, Cents new_amount) {
  const long days = last.day_number() - first.day_number() + 1;
  if (days <= 0) return {};
  if (effective <= first) return {ProRataPart{first, last, static_cast<int>(days), new_amount, true}};
  if (last < effective) return {ProRataPart{first, last, static_cast<int>(days), old_amount, false}};
  const long before = effective.day_number() - first.day_number();
  const long after = days - before;
  const Cents total = round_ratio(old_amount * before + new_amount * after, 1, days);
  const Cents head = round_ratio(old_amount, before, days);
  return {ProRataPart{first, effective.plus_days(-1), static_cast<int>(before), head, false},
          ProRataPart{effective, last, static_cast<int>(after), total - head, true}};
}
