#include "bank/statement_import.h"

#include "bank/camt_statement.h"
#include "bank/ofx_statement.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cctype>

namespace {

std::string compact_iban(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A file the user named .ofx or .qfx is read as one, so that one that is
// not is refused as such.
bool ofx_named(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "ofx" || extension == "qfx";
}

}  // namespace

StatementRead read_statement_file(const std::string& path, const CsvColumns& columns) {
  StatementRead read;
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    read.error = "le relevé « " + path + " » ne peut être lu";
    return read;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxStatementBytes) {
    read.error = "le relevé « " + path + " » est trop volumineux pour un relevé bancaire";
    return read;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    read.error = "le relevé « " + path + " » ne peut être lu : " + (error ? error->message : "");
    g_clear_error(&error);
    return read;
  }
  const std::string bytes(contents, length);
  g_free(contents);
  std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = bytes.find_first_not_of(" \t\r\n", start);
  if (ofx_named(path) || looks_like_ofx(bytes))
    read = read_ofx_statement(bytes);
  else if (start != std::string::npos && bytes[start] == '<')
    read = read_camt_statement(bytes);
  else {
    read = read_csv_statement(bytes, columns);
    read.csv = true;
  }
  if (read.done() && read.lines.empty()) read.error = "le relevé ne contient aucune écriture";
  return read;
}

std::optional<std::string> other_account(const StatementRead& read, const std::string& account_iban) {
  const std::string chosen = compact_iban(account_iban);
  for (const StatementLine& line : read.lines) {
    const std::string named = compact_iban(line.account_iban);
    // A file without the IBAN gives the numbers that stand inside it.
    const std::string number = compact_iban(line.account_number);
    const bool other = named.empty() ? !number.empty() && chosen.find(number) == std::string::npos : named != chosen;
    if (other)
      return "ce relevé est celui du compte " + (named.empty() ? number : named) + ", pas du compte choisi" +
             (chosen.empty() ? std::string() : " (" + chosen + ")") + " : rien n'a été importé";
  }
  return std::nullopt;
}

std::map<std::string, std::string> tenant_of_iban(const std::vector<ImportedLine>& imported) {
  std::map<std::string, std::string> found;
  std::set<std::string> shared;
  for (const ImportedLine& line : imported) {
    if (line.tenant_code.empty() || line.debtor_iban.empty()) continue;
    const std::string iban = compact_iban(line.debtor_iban);
    const auto [at, added] = found.emplace(iban, line.tenant_code);
    if (!added && at->second != line.tenant_code) shared.insert(iban);
  }
  for (const std::string& iban : shared) found.erase(iban);
  return found;
}

std::set<std::string> imported_keys(const std::vector<ImportedLine>& imported) {
  std::set<std::string> keys;
  for (const ImportedLine& line : imported) keys.insert(line.key);
  return keys;
}

std::vector<StatementImport> imports_of(const std::vector<LineProposal>& proposals,
                                        const std::vector<bool>& confirmed, int account) {
  std::vector<StatementImport> imports;
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    const LineProposal& p = proposals[i];
    if (p.status == MatchStatus::already_imported) continue;
    const bool payment = p.line.credit && i < confirmed.size() && confirmed[i] && !p.tenant_code.empty();
    if (p.line.credit && !payment) continue;
    StatementImport made;
    made.line.key = p.key;
    made.line.account = account;
    made.line.booking_date = p.line.booking_date;
    made.line.amount = p.line.amount;
    made.line.credit = p.line.credit;
    made.line.label = p.line.remittance;
    made.line.debtor_iban = compact_iban(p.line.debtor_iban);
    if (p.status == MatchStatus::debit_return) {
      DebitReturn back;
      back.invoice_number = p.invoice_number;
      back.reason = p.line.return_reason.empty() ? std::string("rejet") : p.line.return_reason;
      if (!p.reversed_payment.empty()) {
        PaymentReversal reversal;
        reversal.payment_id = p.reversed_payment;
        reversal.date = p.line.booking_date;
        reversal.reason = "prélèvement rejeté par la banque (" + back.reason + ")";
        back.reversal = reversal;
      }
      made.debit_return = back;
      made.line.tenant_code = p.tenant_code;
    }
    if (payment) {
      Payment paid;
      paid.tenant_code = p.tenant_code;
      paid.date = p.line.booking_date;
      paid.amount = p.line.amount;
      paid.mode = PaymentMode::transfer;
      paid.account = account;
      paid.reference = p.line.bank_reference.empty() ? p.line.remittance : p.line.bank_reference;
      paid.chosen_invoice = p.invoice_number;
      made.line.tenant_code = p.tenant_code;
      made.payment = paid;
    }
    imports.push_back(std::move(made));
  }
  return imports;
}
