/*
 * Builds in memory, with libxml2, the XML document that asks a bank for a set of direct debits,
 * and returns it as UTF-8 text. The header gives the count and sum of the whole set, then each
 * scheme and sequence in use gets a batch with its own count, sum and transactions. Small helpers
 * append an element to its parent, so the order of the calls is the order of the elements, which
 * the pain.008 schema fixes. Items must already hold a checked mandate, since its fields are
 * written as they stand.
 */
#include "bank/pain008_message.h"

#include "bank/sepa_mandate.h"

#include <libxml/tree.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kNamespace = "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02";

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// With a null namespace the child takes that of its parent, so declaring it on the root is enough
// for the whole tree.
xmlNode* node(xmlNode* parent, const char* name) { return xmlNewChild(parent, nullptr, x(name), nullptr); }

// xmlNewTextChild escapes characters such as & and <, which xmlNewChild would take for markup.
xmlNode* text(xmlNode* parent, const char* name, const std::string& value) {
  return xmlNewTextChild(parent, nullptr, x(name), x(value.c_str()));
}

// A bank's institution: its BIC, or the identifier EPC gives for none.
void agent(xmlNode* parent, const char* name, const std::string& bic) {
  xmlNode* institution = node(node(parent, name), "FinInstnId");
  if (!bic.empty())
    text(institution, "BIC", bic);
  else
    text(node(institution, "Othr"), "Id", "NOTPROVIDED");
}

void account(xmlNode* parent, const char* name, const std::string& iban) {
  text(node(node(parent, name), "Id"), "IBAN", iban);
}

}  // namespace

// Works on whole cents, so nothing is rounded: 123456 gives 1234.56 and 5 gives 0.05. The amount
// must not be negative, as the remainder would carry a sign of its own.
std::string pain008_amount(Cents cents) {
  char out[32];
  std::snprintf(out, sizeof out, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return out;
}

std::string pain008_message(const std::vector<CollectionItem>& items, const Creditor& creditor,
                            const std::string& message_id, const std::string& created,
                            const CalendarDate& collection_date) {
  std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(x("1.0")));
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, x("Document"), nullptr);
  xmlDocSetRootElement(doc.get(), root);
  // Done before any child is added, since a child takes the namespace its parent has at that
  // moment.
  xmlSetNs(root, xmlNewNs(root, x(kNamespace), nullptr));
  xmlNode* initiation = node(root, "CstmrDrctDbtInitn");

  // The header's totals cover all items, so each must have one of the four scheme and sequence
  // pairs below, as collection_problem checks, or the batches would not add up to them.
  Cents total = 0;
  for (const CollectionItem& item : items) total += item.debit.amount;
  const std::string creditor_name = sepa_mandate::sepa_text(creditor.name, 70);
  xmlNode* header = node(initiation, "GrpHdr");
  text(header, "MsgId", message_id);
  text(header, "CreDtTm", created);
  text(header, "NbOfTxs", std::to_string(items.size()));
  text(header, "CtrlSum", pain008_amount(total));
  text(node(header, "InitgPty"), "Nm", creditor_name);

  // Banks book each scheme and sequence apart: CORE before B2B, first
  // collections before recurring ones.
  for (const char* scheme : {"CORE", "B2B"})
    for (const char* sequence : {"FRST", "RCUR"}) {
      std::vector<const CollectionItem*> group;
      Cents sum = 0;
      for (const CollectionItem& item : items)
        if (item.debit.scheme == scheme && item.debit.sequence == sequence) {
          group.push_back(&item);
          sum += item.debit.amount;
        }
      // A pair without items gets no batch at all, rather than one with a count of 0.
      if (group.empty()) continue;
      xmlNode* batch = node(initiation, "PmtInf");
      text(batch, "PmtInfId", message_id + "-" + scheme + "-" + sequence);
      text(batch, "PmtMtd", "DD");
      text(batch, "NbOfTxs", std::to_string(group.size()));
      text(batch, "CtrlSum", pain008_amount(sum));
      xmlNode* type = node(batch, "PmtTpInf");
      text(node(type, "SvcLvl"), "Cd", "SEPA");
      text(node(type, "LclInstrm"), "Cd", scheme);
      text(type, "SeqTp", sequence);
      text(batch, "ReqdColltnDt", collection_date.iso());
      text(node(batch, "Cdtr"), "Nm", creditor_name);
      account(batch, "CdtrAcct", creditor.iban);
      agent(batch, "CdtrAgt", creditor.bic);
      text(batch, "ChrgBr", "SLEV");
      xmlNode* other = node(node(node(node(batch, "CdtrSchmeId"), "Id"), "PrvtId"), "Othr");
      text(other, "Id", creditor.identifier);
      text(node(other, "SchmeNm"), "Prtry", "SEPA");
      for (const CollectionItem* item : group) {
        xmlNode* transaction = node(batch, "DrctDbtTxInf");
        text(node(transaction, "PmtId"), "EndToEndId", item->debit.invoice_number);
        // The node is kept so that the currency can be hung on it as an attribute.
        xmlNode* amount = text(transaction, "InstdAmt", pain008_amount(item->debit.amount));
        xmlNewProp(amount, x("Ccy"), x("EUR"));
        xmlNode* mandate = node(node(transaction, "DrctDbtTx"), "MndtRltdInf");
        text(mandate, "MndtId", item->debit.mandate_reference);
        // Must already be AAAA-MM-JJ, the form sepa_mandate::normalise stores.
        text(mandate, "DtOfSgntr", item->mandate_signed);
        agent(transaction, "DbtrAgt", item->debtor_bic);
        text(node(transaction, "Dbtr"), "Nm", sepa_mandate::sepa_text(item->company, 70));
        account(transaction, "DbtrAcct", item->debtor_iban);
        // The cut at 140 characters falls on the end, so the invoice number, placed ahead,
        // outlasts the period.
        text(node(transaction, "RmtInf"), "Ustrd",
             sepa_mandate::sepa_text("Facture " + item->debit.invoice_number + " " + item->period_text, 140));
      }
    }

  xmlChar* buffer = nullptr;
  int size = 0;
  // libxml2 allocates the buffer, so it is copied into a string by its size and then released with
  // xmlFree.
  xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 1);
  std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return out;
}
