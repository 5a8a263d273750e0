#include "bank/statement_match.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string compact(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The words of a remittance text that could be a document's number.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out(1);
  for (const char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      out.back() += c;
    } else if (!out.back().empty()) {
      out.emplace_back();
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

struct OpenInvoice {
  std::string code;
  std::string number;
  CalendarDate due;
};

long days_apart(const CalendarDate& a, const CalendarDate& b) {
  const long d = a.day_number() - b.day_number();
  return d < 0 ? -d : d;
}

// The invoices of a line's amount, those whose due date is nearest the
// line's date first, the oldest due first among equals.
std::vector<OpenInvoice> ranked(std::vector<OpenInvoice> invoices, const CalendarDate& date) {
  std::stable_sort(invoices.begin(), invoices.end(), [&](const OpenInvoice& a, const OpenInvoice& b) {
    const bool a_near = days_apart(a.due, date) <= kNearDueDays, b_near = days_apart(b.due, date) <= kNearDueDays;
    if (a_near != b_near) return a_near;
    return a_near && days_apart(a.due, date) < days_apart(b.due, date);
  });
  return invoices;
}

bool near_due(const OpenInvoice& invoice, const CalendarDate& date) {
  return days_apart(invoice.due, date) <= kNearDueDays;
}

}  // namespace

const char* match_status_label(MatchStatus status) {
  switch (status) {
    case MatchStatus::matched: return "rapproché";
    case MatchStatus::to_confirm: return "à confirmer";
    case MatchStatus::unmatched: return "non rapproché";
    case MatchStatus::already_imported: return "déjà importé";
    case MatchStatus::debit: return "débit";
    case MatchStatus::debit_return: return "prélèvement rejeté";
  }
  return "";
}

std::vector<std::string> statement_line_keys(const std::vector<StatementLine>& lines, int account) {
  std::vector<std::string> keys;
  std::map<std::string, int> seen;
  for (const StatementLine& l : lines) {
    std::string key = l.bank_reference.empty()
                          ? "L|" + std::to_string(account) + "|" + l.booking_date.iso() + "|" +
                                (l.credit ? "+" : "-") + std::to_string(l.amount) + "|" + compact(l.remittance)
                          : "R|" + std::to_string(account) + "|" + l.bank_reference;
    const int rank = seen[key]++;
    if (rank > 0) key += "#" + std::to_string(rank + 1);
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<LineProposal> propose_matches(const std::vector<StatementLine>& lines, int account,
                                          const AccountBook& book,
                                          const std::map<std::string, std::string>& tenant_of_iban,
                                          const std::set<std::string>& imported) {
  // The words the statement could name a document by: only those are
  // looked up, among a journal that holds years of them.
  std::unordered_set<std::string> named;
  for (const StatementLine& l : lines) {
    if (l.credit)
      for (const std::string& w : words(l.remittance + " " + l.end_to_end_id)) named.insert(compact(w));
    else if (!l.end_to_end_id.empty())
      named.insert(compact(l.end_to_end_id));
  }
  // Each document named's tenant and the invoice a payment of it goes to;
  // the open invoices by amount, oldest due first within an account.
  std::unordered_map<std::string, OpenInvoice> by_number;
  std::unordered_map<Cents, std::vector<OpenInvoice>> open_by_amount;
  std::map<std::string, AccountState> states;
  for (const auto& [code, tenant_account] : book.accounts()) {
    for (const AccountDocument& d : tenant_account.documents()) {
      std::string number = compact(d.number);
      if (named.count(number))
        by_number[std::move(number)] = {code, d.is_credit_note() ? d.credited_number : d.number, d.due_date};
    }
    AccountState state = tenant_account.state();
    for (const InvoiceBalance& invoice : state.invoices)
      if (invoice.open() > 0) open_by_amount[invoice.open()].push_back({code, invoice.number, invoice.due_date});
    states.emplace(code, std::move(state));
  }
  const std::vector<std::string> keys = statement_line_keys(lines, account);
  std::vector<LineProposal> proposals;
  proposals.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LineProposal p;
    p.line = lines[i];
    p.key = keys[i];
    if (imported.count(p.key)) {
      p.status = MatchStatus::already_imported;
      p.reason = "ligne déjà importée d'un relevé précédent";
    } else if (!p.line.credit) {
      p.status = MatchStatus::debit;
      p.reason = "débit : jamais un paiement";
      const auto returned = by_number.find(compact(p.line.end_to_end_id));
      if ((p.line.reversal || !p.line.return_reason.empty()) && !p.line.end_to_end_id.empty() &&
          returned != by_number.end()) {
        p.status = MatchStatus::debit_return;
        p.tenant_code = returned->second.code;
        p.invoice_number = returned->second.number;
        p.reason = "prélèvement de la facture n° " + p.invoice_number + " rejeté" +
                   (p.line.return_reason.empty() ? std::string() : " (motif " + p.line.return_reason + ")");
      }
    } else {
      // A number named in the text.
      std::set<std::string> named_codes;
      std::string first_invoice;
      for (const std::string& w : words(p.line.remittance + " " + p.line.end_to_end_id)) {
        const auto found = by_number.find(compact(w));
        if (found == by_number.end()) continue;
        named_codes.insert(found->second.code);
        if (first_invoice.empty()) first_invoice = found->second.number;
      }
      const auto known = p.line.debtor_iban.empty() ? tenant_of_iban.end()
                                                     : tenant_of_iban.find(compact(p.line.debtor_iban));
      const auto found_amount = open_by_amount.find(p.line.amount);
      const std::vector<OpenInvoice> same_amount =
          found_amount == open_by_amount.end() ? std::vector<OpenInvoice>{} : ranked(found_amount->second, p.line.booking_date);
      if (named_codes.size() == 1) {
        p.status = MatchStatus::matched;
        p.tenant_code = *named_codes.begin();
        p.invoice_number = first_invoice;
        p.reason = "n° " + first_invoice + " dans le libellé";
      } else if (known != tenant_of_iban.end()) {
        const std::string& code = known->second;
        const auto state = states.find(code);
        const bool balance = state != states.end() && state->second.balance() == p.line.amount;
        std::string invoice;
        for (const OpenInvoice& o : same_amount)
          if (o.code == code) {
            invoice = o.number;
            break;
          }
        p.tenant_code = code;
        if (balance || !invoice.empty()) {
          p.status = MatchStatus::matched;
          p.invoice_number = balance ? std::string() : invoice;
          p.reason = balance ? "IBAN connu, montant égal au solde" : "IBAN connu, montant de la facture n° " + invoice;
        } else {
          p.status = MatchStatus::to_confirm;
          p.reason = "IBAN connu, montant différent du solde";
        }
      }
      if (p.tenant_code.empty() && !same_amount.empty()) {
        std::set<std::string> codes, near_codes;
        for (const OpenInvoice& o : same_amount) {
          codes.insert(o.code);
          if (near_due(o, p.line.booking_date)) near_codes.insert(o.code);
        }
        // Invoices of several tenants: one tenant's alone due near the
        // line's date is the likely one, still to be confirmed.
        if (codes.size() == 1 || near_codes.size() == 1) {
          const OpenInvoice& best = same_amount.front();
          p.status = MatchStatus::to_confirm;
          p.tenant_code = best.code;
          p.invoice_number = best.number;
          p.reason = "montant de la facture n° " + p.invoice_number +
                     (near_due(best, p.line.booking_date) ? ", date proche de son échéance" : "");
        } else {
          p.reason = "plusieurs factures de ce montant";
        }
      }
      if (p.tenant_code.empty() && p.reason.empty())
        p.reason = named_codes.size() > 1 ? "factures de plusieurs locataires dans le libellé" : "aucune facture reconnue";
    }
    proposals.push_back(std::move(p));
  }
  return proposals;
}
