#pragma once

#include "customer/customer_data_customer.h"

#include <optional>
#include <string>
#include <vector>

// The inputs of the tenant form that an invoice reads as amounts or as
// dates, with the form's caption: the form refuses what the invoice would.
enum class TenantInputKind { amount, date };

struct TenantCheckedInput {
  Text CustomerDataCustomer::*member;
  const char* label;  // the form's caption
  TenantInputKind kind;
};

// Every amount and date input, in form order.
const std::vector<TenantCheckedInput>& tenant_checked_inputs();

// Absent, empty, or spaces only (tabs and no-break spaces too): a lease
// date or amount left unsaid, which the form stores and the invoice judges.
bool tenant_text_blank(const Text& text);

struct TenantInputProblem {
  Text CustomerDataCustomer::*member;  // the input to show
  std::string message;                 // in French, naming the input
};

// The first input, in form order, whose text the invoice cannot read: an
// amount its amount rule refuses, a date its date rule refuses, or a lease
// that ends before it begins. Blank inputs are no problem here.
std::optional<TenantInputProblem> tenant_input_problem(const CustomerDataCustomer& record);
