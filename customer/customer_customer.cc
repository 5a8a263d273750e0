#include "customer/customer_customer.h"

CustomerCustomer::CustomerCustomer() : store_failure_dialog(*this) {}

void CustomerCustomer::hide_on_delete() {
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}

void CustomerCustomer::report_store_failure(const std::string& what,
                                            std::function<void()> retry) {
  const int primary = error_code & 0xff;
  const bool locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  store_failure_dialog.report(what, failure_reason(), locked ? std::move(retry) : nullptr);
}
