#pragma once

#include "accounting/fec_accounts.h"
#include "invoices/calendar_date.h"
#include "invoices/company_record.h"
#include "payments/account_records.h"
#include "register/tenant_register.h"

#include <functional>
#include <string>
#include <vector>

// `company` with every account and journal left absent or empty set to the
// usual one.
CompanyRecord with_usual_accounts(CompanyRecord company);
// The accounts of the company's form, as with_usual_accounts gives them.
FecAccounts fec_accounts_of(const CompanyRecord& company);

// The year offered first: the last one closed at `today`.
int last_closed_year(const CalendarDate& today);

// "Exporter pour le comptable…": the accountant's file of `year` written
// into `folder` from what the register holds now, whole or not at all.
struct AccountantExport {
  bool written = false;
  std::string path;     // the file written, or the one that could not be
  std::string message;  // why not, in French, naming what to correct
  bool can_retry = false;  // the register was held or away
  std::size_t entries = 0;  // invoices and payments of the year
};
AccountantExport export_for_accountant(TenantRegister& tenant_register, int year,
                                       const std::string& folder);

// The same in two steps: what the file is made from, read from the
// register (quick), then the file made from that alone, which may run off
// the main loop.
struct AccountantExportInput {
  int year = 0;
  std::string folder;
  std::string siret;
  FecAccounts accounts;
  std::vector<TenantIdentity> tenants;
  AccountRecords records;
};
// False, with `made` saying why, when the file cannot be made.
bool read_for_accountant(TenantRegister& tenant_register, int year, const std::string& folder,
                         AccountantExportInput& input, AccountantExport& made);
// `going()` is asked between pieces of the work: false stops it, no file
// is left and `made.message` stays empty.
void write_for_accountant(AccountantExportInput input, AccountantExport& made,
                          const std::function<bool()>& going = nullptr);
