#pragma once

#include "customer/problem_dialog.h"
#include "customer/tenant_store.h"

#include <gtkmm/window.h>

// A toplevel window that is also a tenant store.
class CustomerCustomer : public Gtk::Window, public TenantStore {
 protected:
  CustomerCustomer();
  // Closing from the title bar only hides: the window lives for the run.
  void hide_on_delete();
  // Tells the user that `what` failed, with the store's reason. When the
  // register was locked by another program, `retry` is offered.
  void report_store_failure(const std::string& what, std::function<void()> retry = {});

  ProblemDialog store_failure_dialog;
};
