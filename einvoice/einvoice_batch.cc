#include "einvoice/einvoice_batch.h"

#include "einvoice/cii_xml.h"
#include "einvoice/facturx_pdf.h"
#include "shell/save_destination.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <libxml/parser.h>

EInvoiceBatch::EInvoiceBatch(std::string folder, std::vector<EInvoiceRequest> list,
                             std::optional<std::string> register_file)
    : target(std::move(folder)), requests(std::move(list)), held_register(std::move(register_file)) {
  outcomes_.reserve(requests.size());
  // The XML library's globals are made once, before any other thread
  // writes with it.
  xmlInitParser();
}

bool EInvoiceBatch::step(std::int64_t budget_us) {
  const gint64 end = g_get_monotonic_time() + budget_us;
  do {
    if (done()) break;
    const EInvoiceRequest& request = requests[outcomes_.size()];
    EInvoiceOutcome outcome;
    outcome.number = request.invoice.number.value_or("");
    outcome.company = request.invoice.tenant.company;
    const CiiInvoice cii = einvoice_document(request);
    outcome.problems = en16931_problems(cii);
    if (outcome.problems.empty()) {
      gchar* path = g_build_filename(target.c_str(),
                                     facturx_file_name(outcome.number, outcome.company).c_str(), nullptr);
      const SaveDestination to(path, ".pdf", held_register);
      if (to.refusal()) {
        outcome.error = *to.refusal();
      } else {
        GStatBuf there;
        const bool existed = g_lstat(to.path().c_str(), &there) == 0;
        if (write_facturx_pdf(to.path(), request.invoice, cii_xml(cii), outcome.error)) {
          outcome.path = to.path();
          if (!existed) created.push_back(outcome.path);
        }
      }
      g_free(path);
    }
    outcomes_.push_back(std::move(outcome));
  } while (g_get_monotonic_time() < end);
  return done();
}

void EInvoiceBatch::discard() {
  for (const std::string& path : created) g_unlink(path.c_str());
  created.clear();
}
