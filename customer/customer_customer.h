#pragma once

#include "customer/tenant_store.h"

#include <gtkmm/window.h>

// A toplevel window that is also a tenant store.
class CustomerCustomer : public Gtk::Window, public TenantStore {
 protected:
  CustomerCustomer() = default;
  // Closing from the title bar only hides: the window lives for the run.
  void hide_on_delete();
};
