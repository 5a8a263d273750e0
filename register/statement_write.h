#pragma once

#include "bank/imported_line.h"
#include "register/payment_write.h"

#include <vector>

// Records, inside the engine's write transaction, every line of an import
// and the payment each confirmed credit becomes, the line then naming its
// payment. Refused whole, naming the line, when one was imported already,
// so that a statement read twice records nothing the second time.
PaymentWrite write_statement(PaymentSteps& steps, std::vector<StatementImport>& imports);
