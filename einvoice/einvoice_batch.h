#pragma once

#include "einvoice/einvoice_files.h"

#include <cstdint>
#include <string>
#include <vector>

// A month's Factur-X files written a few at a time: a window writes them
// between its frames, and stays responsive through thousands.
class EInvoiceBatch {
 public:
  EInvoiceBatch(std::string folder, std::vector<EInvoiceRequest> requests);

  // Checks and writes invoices for about `budget_us` microseconds (at least
  // one); true once every one has its outcome.
  bool step(std::int64_t budget_us);
  bool done() const { return outcomes_.size() == requests.size(); }
  std::size_t total() const { return requests.size(); }
  std::size_t handled() const { return outcomes_.size(); }
  const std::vector<EInvoiceOutcome>& outcomes() const { return outcomes_; }
  const std::string& folder() const { return target; }

 private:
  std::string target;
  std::vector<EInvoiceRequest> requests;
  std::vector<EInvoiceOutcome> outcomes_;
};
