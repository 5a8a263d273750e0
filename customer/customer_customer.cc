#include "customer/customer_customer.h"

void CustomerCustomer::hide_on_delete() {
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}
