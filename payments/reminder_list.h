#pragma once

#include "payments/account_book.h"
#include "payments/reminder_letter.h"
#include "register/tenant_register.h"

#include <string>
#include <vector>

// What "Relances" lists at `date`: every invoice past due and still owed,
// from the register as it is now, with the reminders already sent.
RegisterResult read_reminder_lines(TenantRegister& tenant_register, const CalendarDate& date,
                                   std::vector<ReminderLine>& lines);

// Notes that each invoice of `letters` was reminded on `date`. A reminder
// noted twice on one day is one: after a failure, the whole is simply
// noted again.
RegisterResult record_reminders_sent(TenantRegister& tenant_register,
                                     const std::vector<ReminderLetter>& letters, const CalendarDate& date);
