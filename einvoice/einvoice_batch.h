#pragma once

#include "einvoice/einvoice_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A month's Factur-X files written a few at a time, so that the writing can
// be followed and stopped between two files.
class EInvoiceBatch {
 public:
  // `register_file`, the open register's, is never written over, whatever
  // name leads to it in `folder`.
  EInvoiceBatch(std::string folder, std::vector<EInvoiceRequest> requests,
                std::optional<std::string> register_file = std::nullopt);

  // Checks and writes invoices for about `budget_us` microseconds (at least
  // one); true once every one has its outcome.
  bool step(std::int64_t budget_us);
  bool done() const { return outcomes_.size() == requests.size(); }
  std::size_t total() const { return requests.size(); }
  std::size_t handled() const { return outcomes_.size(); }
  const std::vector<EInvoiceOutcome>& outcomes() const { return outcomes_; }
  const std::string& folder() const { return target; }
  // Removes the files this batch made where there was none, for a writing
  // stopped midway; a file it replaced stays, whole.
  void discard();

 private:
  std::string target;
  std::vector<EInvoiceRequest> requests;
  std::optional<std::string> held_register;
  std::vector<EInvoiceOutcome> outcomes_;
  std::vector<std::string> created;
};
