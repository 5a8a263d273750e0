/*
 * Turns the bytes of an ISO 20022 bank statement into one StatementLine per entry, working on
 * libxml2's in-memory tree. read_camt_statement parses, checks the root's name and namespace, then
 * walks the Stmt elements and their Ntry children, handing each entry to read_entry with the IBAN
 * of its statement. The lookup helpers accept a null node and pass the absence on, so a missing
 * element ends as an empty string. The first refused entry empties the lines and leaves its reason
 * in the error, so the caller gets the whole statement or none of it.
 */
#include "bank/camt_statement.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

const char* const kNamespaces[] = {"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02",
                                   "urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"};

// libxml2 allocates the document apart from the parser context, and freeing the context does not
// free the document it returned; hence two owners with a deleter each.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// libxml2 keeps the local name here, so a prefixed element matches too. The type test leaves out
// the whitespace and comment nodes that sit between elements.
bool named(const xmlNode* n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

// Null in gives null out, which lets path() go on through a missing step without testing it.
const xmlNode* child(const xmlNode* n, const char* name) {
  if (!n) return nullptr;
  for (const xmlNode* c = n->children; c; c = c->next)
    if (named(c, name)) return c;
  return nullptr;
}

// The element at the end of a path of child names.
const xmlNode* path(const xmlNode* n, std::initializer_list<const char*> names) {
  for (const char* name : names) n = child(n, name);
  return n;
}

// An absent element and a blank one both give an empty string. xmlNodeGetContent returns a copy
// that must be released with xmlFree.
std::string text(const xmlNode* n) {
  if (!n) return {};
  xmlChar* content = xmlNodeGetContent(n);
  std::string s = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string at(const xmlNode* n) { return "ligne " + std::to_string(xmlGetLineNo(n)); }

// The debtor's name: directly under Dbtr (.02) or under Dbtr/Pty (.08).
std::string debtor_name(const xmlNode* parties) {
  const xmlNode* debtor = child(parties, "Dbtr");
  if (const xmlNode* party = child(debtor, "Pty")) debtor = party;
  return text(child(debtor, "Nm"));
}

// On false, `line` may be half filled; the caller must drop it.
bool read_entry(const xmlNode* entry, const std::string& iban, StatementLine& line, std::string& error) {
  line.account_iban = iban;
  line.source_line = static_cast<int>(xmlGetLineNo(entry));
  const xmlNode* amount = child(entry, "Amt");
  if (!amount) {
    error = at(entry) + " : écriture sans montant (Amt)";
    return false;
  }
  xmlChar* currency = xmlGetProp(amount, BAD_CAST "Ccy");
  // A missing Ccy attribute is refused like a foreign currency.
  const bool euro = currency && xmlStrEqual(currency, BAD_CAST "EUR");
  xmlFree(currency);
  if (!euro) {
    error = at(amount) + " : montant dans une autre devise que l'euro";
    return false;
  }
  const std::string amount_text = text(amount);
  const AmountResult parsed = parse_amount(amount_text);
  // The characters are checked here as well as by parse_amount: "1234.56" passes, while "1 234,56"
  // or "-5.00" is refused, the sign belonging to CdtDbtInd. Zero is refused too.
  if (amount_text.find_first_not_of("0123456789.") != std::string::npos || !parsed.cents || *parsed.cents == 0) {
    error = at(amount) + " : montant illisible « " + amount_text + " »";
    return false;
  }
  line.amount = *parsed.cents;
  const std::string direction = text(child(entry, "CdtDbtInd"));
  if (direction != "CRDT" && direction != "DBIT") {
    error = at(entry) + " : sens de l'écriture (CdtDbtInd) absent ou inconnu";
    return false;
  }
  line.credit = direction == "CRDT";
  const xmlNode* booked = child(entry, "BookgDt");
  std::string day = text(child(booked, "Dt"));
  // Some entries carry a date and time instead: "2024-03-05T10:15:00" is cut to "2024-03-05".
  if (day.empty()) day = text(child(booked, "DtTm")).substr(0, 10);
  const auto date = CalendarDate::from_iso(day);
  if (!date) {
    error = at(booked ? booked : entry) + " : date de comptabilisation (BookgDt) absente ou illisible";
    return false;
  }
  line.booking_date = *date;
  line.bank_reference = text(child(entry, "AcctSvcrRef"));
  line.reversal = text(child(entry, "RvslInd")) == "true";
  // Details of every transaction the entry groups: their texts joined,
  // the first debtor named.
  for (const xmlNode* details = child(entry, "NtryDtls"); details; details = details->next) {
    // The loop steps through plain siblings, so other elements may come between two NtryDtls.
    if (!named(details, "NtryDtls")) continue;
    for (const xmlNode* tx = details->children; tx; tx = tx->next) {
      if (!named(tx, "TxDtls")) continue;
      // The entry's own reference wins; failing that, the first one found among its transactions
      // is kept.
      if (line.bank_reference.empty()) line.bank_reference = text(path(tx, {"Refs", "AcctSvcrRef"}));
      // A transfer without one says so in words.
      const std::string end_to_end = text(path(tx, {"Refs", "EndToEndId"}));
      if (line.end_to_end_id.empty() && end_to_end != "NOTPROVIDED") line.end_to_end_id = end_to_end;
      if (line.return_reason.empty()) line.return_reason = text(path(tx, {"RtrInf", "Rsn", "Cd"}));
      for (const xmlNode* u = child(tx, "RmtInf") ? child(tx, "RmtInf")->children : nullptr; u; u = u->next) {
        if (!named(u, "Ustrd")) continue;
        const std::string t = text(u);
        if (t.empty()) continue;
        if (!line.remittance.empty()) line.remittance += ' ';
        line.remittance += t;
      }
      const xmlNode* parties = child(tx, "RltdPties");
      if (line.debtor_name.empty()) line.debtor_name = debtor_name(parties);
      if (line.debtor_iban.empty()) line.debtor_iban = text(path(parties, {"DbtrAcct", "Id", "IBAN"}));
    }
  }
  // The entry's general text serves when no transaction gave an unstructured one.
  if (line.remittance.empty()) line.remittance = text(child(entry, "AddtlNtryInf"));
  return true;
}

}  // namespace

StatementRead read_camt_statement(const std::string& bytes) {
  StatementRead read;
  // An explicit context is kept so that its wellFormed flag and its last error can be read after
  // the parse.
  std::unique_ptr<xmlParserCtxt, CtxtFree> context(xmlNewParserCtxt());
  if (!context) {
    read.error = "mémoire insuffisante pour lire le relevé";
    return read;
  }
  // No network, no entity expansion: the file is only data.
  std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                                         nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                                               XML_PARSE_NOWARNING));
  if (!doc || !context->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(context.get());
    read.error = "ligne " + std::to_string(e ? e->line : 0) + " : le relevé n'est pas un XML lisible";
    if (e && e->message) {
      // libxml2 ends its messages with a newline, which would break the one-line reason.
      std::string m = e->message;
      while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
      read.error += " (" + m + ")";
    }
    return read;
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  bool known = false;
  // A root without a namespace has a null ns, so it is tested before the comparison; such a file
  // is refused.
  if (named(root, "Document") && root->ns && root->ns->href)
    for (const char* ns : kNamespaces) known = known || xmlStrEqual(root->ns->href, BAD_CAST ns);
  if (!known) {
    read.error = (root ? at(root) : std::string("ligne 1")) + " : ce fichier n'est pas un relevé CAMT.053";
    return read;
  }
  const xmlNode* message = child(root, "BkToCstmrStmt");
  // This also covers a missing BkToCstmrStmt, since child() takes null; past this point `message`
  // can be dereferenced.
  if (!child(message, "Stmt")) {
    read.error = at(root) + " : le relevé ne contient aucun compte (Stmt)";
    return read;
  }
  for (const xmlNode* statement = message->children; statement; statement = statement->next) {
    if (!named(statement, "Stmt")) continue;
    // May be empty when the account is identified otherwise; the entries are still read.
    const std::string iban = text(path(statement, {"Acct", "Id", "IBAN"}));
    for (const xmlNode* entry = statement->children; entry; entry = entry->next) {
      if (!named(entry, "Ntry")) continue;
      StatementLine line;
      if (!read_entry(entry, iban, line, read.error)) {
        read.lines.clear();
        return read;
      }
      read.lines.push_back(std::move(line));
    }
  }
  return read;
}
