#pragma once

#include "bank/collection_batch.h"
#include "register/tenant_register.h"

#include <optional>
#include <string>

// What "Prélèvements…" does with the register, without a display: the
// month's collections as the register holds them now, then the bank's
// file written whole and the invoices marked "prélèvement demandé".
class CollectionDesk {
 public:
  explicit CollectionDesk(TenantRegister& shared) : tenant_register(shared) {}

  // Reads the month; false with `error` said when the register refuses.
  bool load(int year, int month, std::string& error);
  const CollectionBatch& batch() const { return month_batch; }

  // The day first offered: the month's first day, but never before the
  // day after `today`.
  static CalendarDate first_offered_date(int year, int month, const CalendarDate& today);

  struct Written {
    std::string path;  // the file written, when done
    std::string refusal;  // in French, naming the field, when nothing was done
    bool done() const { return refusal.empty(); }
  };
  // Writes the file to `chosen` (".xml" added), then marks the invoices;
  // nothing is written, nor marked, on a refusal: no creditor identifier
  // or account, nothing to collect, a collection date not after `today`,
  // a destination the program holds. When the register refuses the marks,
  // the file is taken back.
  Written write(const std::string& chosen, const std::string& collection_date, const CalendarDate& today,
                const std::string& message_id, const std::string& created);

  // A message id never given before: "V" and the local time to the
  // microsecond; `created` gets the same time, as pain.008 writes it.
  static std::string new_message_id(std::string& created);

 private:
  TenantRegister& tenant_register;
  CollectionBatch month_batch;
};
