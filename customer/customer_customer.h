#pragma once

#include "customer/problem_dialog.h"
#include "register/tenant_register.h"

#include <gtkmm/window.h>

#include <functional>
#include <string>

// A toplevel window of the tenant register. The register is the main
// window's, handed to each window once; the windows read and write through
// it and learn of every change from its "changed" signal.
class CustomerCustomer : public Gtk::Window {
 public:
  void set_register(TenantRegister& shared) { tenant_register = &shared; }
  TenantRegister* get_register() const { return tenant_register; }

 protected:
  CustomerCustomer();
  // Closing from the title bar only hides: the window lives for the run.
  void hide_on_delete();
  // Tells the user that `what` failed and why. When it can be tried again
  // (another program held the register, a server was away), `retry` is
  // offered.
  void report_failure(const std::string& what, const RegisterResult& result,
                      std::function<void()> retry = {});
  // The register, or a critical warning when none was handed over yet.
  TenantRegister* reachable_register(const char* operation) const;

  TenantRegister* tenant_register = nullptr;
  ProblemDialog store_failure_dialog;
};
