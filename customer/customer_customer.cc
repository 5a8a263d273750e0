#include "customer/customer_customer.h"

CustomerCustomer::CustomerCustomer() : store_failure_dialog(*this) {}

void CustomerCustomer::hide_on_delete() {
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}

void CustomerCustomer::report_failure(const std::string& what, const RegisterResult& result,
                                      std::function<void()> retry) {
  if (!result.can_retry() || !retry) {
    store_failure_dialog.report(what, result.reason);
    return;
  }
  // The action itself again, through the register reached anew if it was lost.
  store_failure_dialog.report(what, result.reason, [this, retry] {
    if (tenant_register) tenant_register->reconnect();
    retry();
  });
}

TenantRegister* CustomerCustomer::reachable_register(const char* operation) const {
  if (!tenant_register) g_critical("%s: no register was handed to this window", operation);
  return tenant_register;
}
