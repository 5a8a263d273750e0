#include "einvoice/cii_xml.h"

#include <libxml/tree.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr const char* kRam =
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
constexpr const char* kQdt = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";
constexpr const char* kUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string xml_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
  return out;
}

std::string date_102(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

class Writer {
 public:
  Writer() : doc(xmlNewDoc(x("1.0"))) {
    root = xmlNewDocNode(doc.get(), nullptr, x("CrossIndustryInvoice"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    rsm = xmlNewNs(root, x(kRsm), x("rsm"));
    qdt = xmlNewNs(root, x(kQdt), x("qdt"));
    ram = xmlNewNs(root, x(kRam), x("ram"));
    udt = xmlNewNs(root, x(kUdt), x("udt"));
    xmlSetNs(root, rsm);
  }

  xmlNode* node(xmlNode* parent, xmlNs* ns, const char* name) {
    return xmlNewChild(parent, ns, x(name), nullptr);
  }
  xmlNode* ram_node(xmlNode* parent, const char* name) { return node(parent, ram, name); }
  xmlNode* text(xmlNode* parent, const char* name, const std::string& value, xmlNs* ns = nullptr) {
    return xmlNewTextChild(parent, ns ? ns : ram, x(name), x(xml_text(value).c_str()));
  }
  // Left out when empty: CII has no empty element for a term not given.
  void optional_text(xmlNode* parent, const char* name, const std::string& value) {
    if (!value.empty()) text(parent, name, value);
  }
  void attribute(xmlNode* element, const char* name, const char* value) {
    xmlNewProp(element, x(name), x(value));
  }
  void date(xmlNode* parent, const char* name, const CalendarDate& value, bool qualified = false) {
    xmlNode* holder = ram_node(parent, name);
    xmlNode* string = text(holder, "DateTimeString", date_102(value), qualified ? qdt : udt);
    attribute(string, "format", "102");
  }

  std::string dump() {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 1);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    return out;
  }

  std::unique_ptr<xmlDoc, DocFree> doc;
  xmlNode* root = nullptr;
  xmlNs *rsm = nullptr, *qdt = nullptr, *ram = nullptr, *udt = nullptr;
};

void party(Writer& w, xmlNode* parent, const char* name, const CiiParty& p, bool seller) {
  xmlNode* node = w.ram_node(parent, name);
  if (seller && !p.siret.empty()) {
    xmlNode* id = w.text(node, "GlobalID", p.siret);
    w.attribute(id, "schemeID", "0009");
  }
  w.text(node, "Name", p.name);
  w.optional_text(node, "Description", p.legal_information);
  if (!p.siren.empty()) {
    xmlNode* legal = w.ram_node(node, "SpecifiedLegalOrganization");
    xmlNode* id = w.text(legal, "ID", p.siren);
    w.attribute(id, "schemeID", "0002");
  }
  xmlNode* address = w.ram_node(node, "PostalTradeAddress");
  w.optional_text(address, "PostcodeCode", p.postal_code);
  w.optional_text(address, "LineOne", p.address);
  w.optional_text(address, "LineTwo", p.address_complement);
  w.optional_text(address, "CityName", p.town);
  w.text(address, "CountryID", p.country);
  if (!p.vat_number.empty()) {
    xmlNode* registration = w.ram_node(node, "SpecifiedTaxRegistration");
    xmlNode* id = w.text(registration, "ID", p.vat_number);
    w.attribute(id, "schemeID", "VA");
  }
}

void tax(Writer& w, xmlNode* parent, const CiiTax& t, bool header) {
  xmlNode* node = w.ram_node(parent, "ApplicableTradeTax");
  if (header) w.text(node, "CalculatedAmount", cii_amount(t.amount));
  w.text(node, "TypeCode", "VAT");
  if (header) w.optional_text(node, "ExemptionReason", t.exemption_reason);
  if (header) w.text(node, "BasisAmount", cii_amount(t.basis));
  w.text(node, "CategoryCode", std::string(1, t.category));
  w.text(node, "RateApplicablePercent", cii_rate(t.rate));
}

}  // namespace

std::string cii_amount(Cents cents) {
  const bool negative = cents < 0;
  const Cents magnitude = negative ? -cents : cents;
  char text[40];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", negative ? "-" : "",
                static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
  return text;
}

std::string cii_rate(int hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
  return text;
}

std::string cii_xml(const CiiInvoice& invoice) {
  Writer w;
  xmlNode* context = w.node(w.root, w.rsm, "ExchangedDocumentContext");
  w.text(w.ram_node(context, "GuidelineSpecifiedDocumentContextParameter"), "ID",
         "urn:cen.eu:en16931:2017");

  xmlNode* document = w.node(w.root, w.rsm, "ExchangedDocument");
  w.text(document, "ID", invoice.number);
  w.text(document, "TypeCode", std::to_string(invoice.type_code));
  w.date(document, "IssueDateTime", invoice.issue_date);
  for (const std::string& note : invoice.notes) w.text(w.ram_node(document, "IncludedNote"), "Content", note);

  xmlNode* transaction = w.node(w.root, w.rsm, "SupplyChainTradeTransaction");
  const CiiTax& line_tax = invoice.taxes.empty() ? CiiTax{} : invoice.taxes.front();
  int line_id = 0;
  for (const CiiLine& line : invoice.lines) {
    xmlNode* item = w.ram_node(transaction, "IncludedSupplyChainTradeLineItem");
    w.text(w.ram_node(item, "AssociatedDocumentLineDocument"), "LineID", std::to_string(++line_id));
    w.text(w.ram_node(item, "SpecifiedTradeProduct"), "Name", line.name);
    xmlNode* agreement = w.ram_node(item, "SpecifiedLineTradeAgreement");
    w.text(w.ram_node(agreement, "NetPriceProductTradePrice"), "ChargeAmount", cii_amount(line.net));
    xmlNode* quantity = w.text(w.ram_node(item, "SpecifiedLineTradeDelivery"), "BilledQuantity", "1");
    w.attribute(quantity, "unitCode", "C62");
    xmlNode* settlement = w.ram_node(item, "SpecifiedLineTradeSettlement");
    tax(w, settlement, line_tax, false);
    xmlNode* period = w.ram_node(settlement, "BillingSpecifiedPeriod");
    w.date(period, "StartDateTime", line.first);
    w.date(period, "EndDateTime", line.last);
    w.text(w.ram_node(settlement, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount",
           cii_amount(line.net));
  }

  xmlNode* agreement = w.ram_node(transaction, "ApplicableHeaderTradeAgreement");
  party(w, agreement, "SellerTradeParty", invoice.seller, true);
  party(w, agreement, "BuyerTradeParty", invoice.buyer, false);
  w.ram_node(transaction, "ApplicableHeaderTradeDelivery");

  xmlNode* settlement = w.ram_node(transaction, "ApplicableHeaderTradeSettlement");
  w.text(settlement, "InvoiceCurrencyCode", "EUR");
  xmlNode* means = w.ram_node(settlement, "SpecifiedTradeSettlementPaymentMeans");
  w.text(means, "TypeCode", "58");
  xmlNode* account = w.ram_node(means, "PayeePartyCreditorFinancialAccount");
  w.text(account, "IBANID", invoice.iban);
  w.optional_text(account, "AccountName", invoice.account_name);
  if (!invoice.bic.empty())
    w.text(w.ram_node(means, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID", invoice.bic);
  for (const CiiTax& t : invoice.taxes) tax(w, settlement, t, true);
  xmlNode* period = w.ram_node(settlement, "BillingSpecifiedPeriod");
  w.date(period, "StartDateTime", invoice.period_first);
  w.date(period, "EndDateTime", invoice.period_last);
  xmlNode* terms = w.ram_node(settlement, "SpecifiedTradePaymentTerms");
  w.optional_text(terms, "Description", invoice.payment_terms);
  w.date(terms, "DueDateDateTime", invoice.due_date);
  xmlNode* sums = w.ram_node(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");
  w.text(sums, "LineTotalAmount", cii_amount(invoice.line_total));
  w.text(sums, "TaxBasisTotalAmount", cii_amount(invoice.tax_basis));
  xmlNode* tax_total = w.text(sums, "TaxTotalAmount", cii_amount(invoice.tax_total));
  w.attribute(tax_total, "currencyID", "EUR");
  w.text(sums, "GrandTotalAmount", cii_amount(invoice.grand_total));
  w.text(sums, "DuePayableAmount", cii_amount(invoice.due_payable));
  if (!invoice.preceding_number.empty()) {
    xmlNode* preceding = w.ram_node(settlement, "InvoiceReferencedDocument");
    w.text(preceding, "IssuerAssignedID", invoice.preceding_number);
    w.date(preceding, "FormattedIssueDateTime", invoice.preceding_date, true);
  }
  return w.dump();
}
