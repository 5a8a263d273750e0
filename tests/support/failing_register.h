#pragma once

#include "register/sqlite_register.h"

#include <string>

// A register on a real file whose next writes fail as the test says: each
// way a write can end for a window, without the machinery that makes it
// happen for real (which the register's own tests cover).
class FailingRegister : public SqliteRegister {
 public:
  using SqliteRegister::SqliteRegister;

  // The next `times` writes of any kind end with `outcome` and `reason`.
  void fail_next(RegisterOutcome outcome, std::string reason, int times = 1) {
    failing = times;
    failure = RegisterResult::with(outcome, std::move(reason));
  }
  int writes_tried = 0;

  RegisterResult add_tenant(const CustomerDataCustomer& record) override {
    return fails() ? failure : SqliteRegister::add_tenant(record);
  }
  RegisterResult update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                               const CustomerDataCustomer& edited) override {
    return fails() ? failure : SqliteRegister::update_tenant(row, shown, edited);
  }
  RegisterResult delete_tenant(const RowIdentity& row, const Text& shown_name) override {
    return fails() ? failure : SqliteRegister::delete_tenant(row, shown_name);
  }
  RegisterResult write_company(const CompanyFields& shown, const CompanyFields& edited) override {
    return fails() ? failure : SqliteRegister::write_company(shown, edited);
  }
  RegisterResult issue_invoices(int issue_year, const std::vector<JournalRequest>& requests,
                                std::vector<JournalEntry>& issued) override {
    return fails() ? failure : SqliteRegister::issue_invoices(issue_year, requests, issued);
  }
  RegisterResult record_payment(Payment& payment) override {
    return fails() ? failure : SqliteRegister::record_payment(payment);
  }
  RegisterResult record_reversal(const PaymentReversal& reversal) override {
    return fails() ? failure : SqliteRegister::record_reversal(reversal);
  }

 private:
  bool fails() {
    ++writes_tried;
    if (failing <= 0) return false;
    --failing;
    return true;
  }
  int failing = 0;
  RegisterResult failure;
};
