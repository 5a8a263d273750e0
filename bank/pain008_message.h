#pragma once

#include "bank/collection_batch.h"

#include <string>

// The customer direct debit initiation (ISO 20022 pain.008.001.02) that
// asks the creditor's bank to collect `items` on `collection_date`: one
// payment information per scheme and sequence, the invoice number as each
// transaction's end-to-end id, amounts in euros with a dot and two
// decimals. `message_id` (35 characters at most) must never have been
// sent before; `created` is the local time, AAAA-MM-JJThh:mm:ss.
std::string pain008_message(const std::vector<CollectionItem>& items, const Creditor& creditor,
                            const std::string& message_id, const std::string& created,
                            const CalendarDate& collection_date);

// "1234.56".
std::string pain008_amount(Cents cents);
