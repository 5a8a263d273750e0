/*
 * Turns the bytes of an OFX bank statement into statement lines, or refuses the statement whole.
 * The bytes are gone through twice: raw_transactions notes where each <STMTTRN> stands and its
 * posted day, then a UTF-8 copy goes to libofx by way of a temporary file, and the callbacks fill
 * a Collected. The two lists are then paired by index, so their counts must agree before a line is
 * built. Account, currency and encoding are settled for the statement as a whole, amounts and
 * dates for each transaction.
 */
#include "bank/ofx_statement.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <libofx/libofx.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the file says of each transaction before libofx reads it: where it
// begins and the day it was posted, as the bank wrote it (libofx gives an
// instant, moved by the file's time zone).
struct RawTransaction {
  int line = 0;
  std::string posted;
};

// Counts on from where the previous call stopped, through counted_to and line, so that a long file
// is counted once rather than from its start for each transaction. Successive positions must
// therefore never go backwards.
int line_at(const std::string& bytes, std::size_t pos, std::size_t& counted_to, int& line) {
  for (; counted_to < pos; ++counted_to)
    if (bytes[counted_to] == '\n') ++line;
  return line;
}

// Gives one entry per <STMTTRN>, in file order, even when no day could be read: posted is then
// short or empty, and read_ofx_statement refuses the transaction by its line.
std::vector<RawTransaction> raw_transactions(const std::string& bytes) {
  std::vector<RawTransaction> found;
  std::size_t counted_to = 0;
  int line = 1;
  for (std::size_t at = bytes.find("<STMTTRN>"); at != std::string::npos; at = bytes.find("<STMTTRN>", at + 1)) {
    RawTransaction raw;
    raw.line = line_at(bytes, at, counted_to, line);
    // For the last transaction next is npos, which is above any position found, so the comparison
    // below still holds.
    const std::size_t next = bytes.find("<STMTTRN>", at + 1);
    const std::size_t posted = bytes.find("<DTPOSTED>", at);
    // A date found beyond the next <STMTTRN> belongs to that transaction and must not be lent to
    // this one.
    if (posted != std::string::npos && posted < next) {
      std::size_t p = posted + 10;
      while (p < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[p]))) ++p;
      // Eight digits are the day; the time and zone after them are left: 20240315120000[+1:CET]
      // gives 20240315.
      while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p])) && raw.posted.size() < 8)
        raw.posted += bytes[p++];
    }
    found.push_back(std::move(raw));
  }
  return found;
}

// What libofx hands over through the two callbacks, which receive its address as their user
// pointer.
struct Collected {
  std::string account_id, bank_id, branch_id, currency;
  std::vector<OfxTransactionData> transactions;
};

int on_account(const OfxAccountData data, void* user) {
  auto* c = static_cast<Collected*>(user);
  if (data.account_id_valid) c->account_id = data.account_id;
  if (data.bank_id_valid) c->bank_id = data.bank_id;
  if (data.branch_id_valid) c->branch_id = data.branch_id;
  if (data.currency_valid) c->currency = data.currency;
  return 0;
}

int on_transaction(const OfxTransactionData data, void* user) {
  // Copied, since the transactions are gone through after the context has been freed.
  static_cast<Collected*>(user)->transactions.push_back(data);
  return 0;
}

std::string trimmed(const char* s) {
  const std::string text = s ? s : "";
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Drops spaces anywhere in the text, not just at its ends as trimmed does, and raises the letters:
// "fr76 3000" gives "FR763000".
std::string compact(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Looks at the shape alone, two letters then two digits, not at the check digits. The length comes
// first, so that the four characters read after it exist.
bool iban_like(const std::string& s) {
  return s.size() >= 15 && std::isalpha(static_cast<unsigned char>(s[0])) &&
         std::isalpha(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2])) &&
         std::isdigit(static_cast<unsigned char>(s[3]));
}

// The bytes in UTF-8, as the header then says. Banks write their files in
// Windows-1252 under a header that says UTF-8, or the reverse, and libofx
// believes the header: it drops a text it cannot convert.
std::string in_utf8(const std::string& bytes) {
  std::string text = bytes;
  // Valid UTF-8 is kept whatever the header says; anything else is taken for Windows-1252. If the
  // conversion fails, converted is null and the bytes go on unchanged.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gsize written = 0;
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "WINDOWS-1252", nullptr,
                                 &written, nullptr);
    if (converted) text.assign(converted, written);
    g_free(converted);
  }
  const std::size_t body = text.find('<');
  if (body == std::string::npos) return text;
  std::string header = text.substr(0, body);
  if (header.find("OFXHEADER:") != std::string::npos) {
    // ENCODING:USASCII and CHARSET:1252 become ENCODING:UTF-8 and CHARSET:NONE, so that the header
    // agrees with the text libofx is given.
    for (const char* field : {"ENCODING:", "CHARSET:"}) {
      const std::size_t at = header.find(field);
      if (at == std::string::npos) continue;
      const std::size_t value = at + std::strlen(field);
      const std::size_t end = header.find_first_of("\r\n", value);
      header.replace(value, (end == std::string::npos ? header.size() : end) - value,
                     field[0] == 'E' ? "UTF-8" : "NONE");
    }
    return header + text.substr(body);
  }
  // An XML file says its encoding in its declaration.
  const std::size_t declaration_end = text.find("?>");
  const std::size_t encoding = text.find("encoding=");
  // The word and its equals sign take nine characters, so the quote stands at +9 and the value
  // begins at +10. Both quotes must come before ?>, or the text replaced would lie outside the
  // declaration.
  if (text.compare(0, 5, "<?xml") == 0 && encoding != std::string::npos && encoding < declaration_end) {
    const char quote = text[encoding + 9];
    const std::size_t close = text.find(quote, encoding + 10);
    if (close != std::string::npos && close < declaration_end)
      text.replace(encoding + 10, close - encoding - 10, "UTF-8");
  }
  return text;
}

struct ContextFree {
  void operator()(void* c) const { libofx_free_context(c); }
};

// libofx reads a file by its name: the bytes are put in one of our own,
// removed whatever happens.
struct TemporaryFile {
  // Empty until the file exists, so that the destructor has nothing to remove when its creation
  // failed.
  std::string path;
  ~TemporaryFile() {
    if (!path.empty()) g_unlink(path.c_str());
  }
};

}  // namespace

bool looks_like_ofx(const std::string& bytes) {
  // A UTF-8 byte order mark and blank space may come before the header; failing an OFXHEADER:
  // there, the tags are sought in the next 1024 bytes.
  std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = bytes.find_first_not_of(" \t\r\n", start);
  if (start == std::string::npos) return false;
  if (bytes.compare(start, 10, "OFXHEADER:") == 0) return true;
  const std::string head = bytes.substr(start, 1024);
  return head.find("<?OFX") != std::string::npos || head.find("<OFX>") != std::string::npos;
}

StatementRead read_ofx_statement(const std::string& bytes) {
  StatementRead read;
  if (bytes.find('\0') != std::string::npos || !looks_like_ofx(bytes)) {
    read.error = "ligne 1 : ce fichier n'est pas un relevé OFX";
    if (bytes.find('\0') != std::string::npos) read.error += " (fichier binaire)";
    return read;
  }
  // Read from the bytes as given, before in_utf8 may change them, so that the positions are those
  // of the user's own file.
  const std::vector<RawTransaction> raw = raw_transactions(bytes);
  const std::size_t last = bytes.rfind("<STMTTRN>");
  const std::size_t end = bytes.rfind("</OFX>");
  if (end == std::string::npos || (last != std::string::npos && end < last)) {
    read.error = "ligne " + std::to_string(std::count(bytes.begin(), bytes.end(), '\n') + 1) +
                 " : le relevé OFX est incomplet (il s'arrête avant </OFX>)";
    return read;
  }

  // Declared ahead of the returns below, so that each one after path is set removes the file.
  TemporaryFile file;
  GError* error = nullptr;
  gchar* name = nullptr;
  const int fd = g_file_open_tmp("velmora-releve-XXXXXX.ofx", &name, &error);
  if (fd < 0) {
    read.error = std::string("le relevé OFX ne peut être lu : ") + (error ? error->message : "");
    g_clear_error(&error);
    return read;
  }
  file.path = name;
  g_free(name);
  // Written through the descriptor made for us alone: a statement is
  // nobody else's to read.
  const std::string text = in_utf8(bytes);
  std::size_t written = 0;
  while (written < text.size()) {
    // write may take part of the text, or be interrupted by a signal: the loop goes on from what
    // was written. A failure leaves written short, which is tested after the close.
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // A delayed write error may first show at the close, so its answer counts too.
  const bool closed = close(fd) == 0;
  if (written < text.size() || !closed) {
    read.error = std::string("le relevé OFX ne peut être lu : ") + g_strerror(errno);
    return read;
  }

  // libofx speaks on the terminal unless told not to.
  for (int* flag : {&ofx_PARSER_msg, &ofx_DEBUG_msg, &ofx_DEBUG1_msg, &ofx_DEBUG2_msg, &ofx_DEBUG3_msg,
                    &ofx_DEBUG4_msg, &ofx_DEBUG5_msg, &ofx_STATUS_msg, &ofx_INFO_msg, &ofx_WARNING_msg,
                    &ofx_ERROR_msg})
    *flag = 0;
  // Outlives the context, whose callbacks write into it.
  Collected collected;
  {
    std::unique_ptr<void, ContextFree> context(libofx_get_new_context());
    if (!context) {
      read.error = "mémoire insuffisante pour lire le relevé";
      return read;
    }
    ofx_set_account_cb(context.get(), on_account, &collected);
    ofx_set_transaction_cb(context.get(), on_transaction, &collected);
    // Its answer only tells a departure from the standard's grammar, which
    // banks' files often make: what is read is checked below instead.
    libofx_proc_file(context.get(), file.path.c_str(), OFX);
  }

  if (!collected.currency.empty() && collected.currency != "EUR") {
    read.error = "ligne 1 : relevé tenu dans une autre devise que l'euro (" + collected.currency + ")";
    return read;
  }
  // Pairing by index would give a transaction another's line and day if the counts differed. With
  // 12 tags and 11 transactions read, the refusal names the line of the twelfth tag.
  if (collected.transactions.size() != raw.size()) {
    const std::size_t at = std::min(collected.transactions.size(), raw.size());
    read.error = "ligne " + std::to_string(at < raw.size() ? raw[at].line : 1) +
                 " : le relevé OFX n'a pu être lu en entier";
    return read;
  }
  std::string iban, number;
  // libofx names the account by its bank, branch and number, spaced.
  std::string acctid = collected.account_id;
  // Bank first, then branch, in the order they are prefixed: with 30004 and 00128, "30004 00128
  // 00001234567" leaves "00001234567".
  for (const std::string& prefix : {collected.bank_id, collected.branch_id})
    if (!prefix.empty() && acctid.compare(0, prefix.size() + 1, prefix + " ") == 0) acctid.erase(0, prefix.size() + 1);
  acctid = compact(acctid);
  // An account id that is itself an IBAN is kept as such; otherwise bank, branch and account are
  // joined without spaces, 300040012800001234567 for the example above, and iban stays empty.
  if (iban_like(acctid))
    iban = acctid;
  else
    number = compact(collected.bank_id + collected.branch_id + acctid);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const OfxTransactionData& t = collected.transactions[i];
    const std::string where = "ligne " + std::to_string(raw[i].line) + " : ";
    StatementLine line;
    line.source_line = raw[i].line;
    line.account_iban = iban;
    line.account_number = number;
    // Rounded, not cut: 19.99 * 100 is 1998.9999999999998 in floating point and must give 1999
    // cents. The sign is dropped here and goes to credit below; an amount under half a cent rounds
    // to 0 and is refused.
    const Cents cents = t.amount_valid ? static_cast<Cents>(std::llround(std::fabs(t.amount) * 100.0)) : 0;
    if (!t.amount_valid || cents == 0 || !std::isfinite(t.amount)) {
      read.error = where + "transaction sans montant lisible (TRNAMT)";
      // The lines already built go too, so that a refusal never leaves part of a statement.
      read.lines.clear();
      return read;
    }
    line.amount = cents;
    line.credit = t.amount > 0;
    const auto date = raw[i].posted.size() == 8
                          ? CalendarDate::from_iso(raw[i].posted.substr(0, 4) + "-" + raw[i].posted.substr(4, 2) +
                                                   "-" + raw[i].posted.substr(6, 2))
                          : std::nullopt;
    // The day kept is the bank's eight digits, 20240315 read as 2024-03-15, but libofx must also
    // have found a date.
    if (!t.date_posted_valid || !date) {
      read.error = where + "transaction sans date lisible (DTPOSTED)";
      read.lines.clear();
      return read;
    }
    line.booking_date = *date;
    if (t.fi_id_valid) line.bank_reference = trimmed(t.fi_id);
    const std::string payer = t.name_valid ? trimmed(t.name) : std::string();
    const std::string memo = t.memo_valid ? trimmed(t.memo) : std::string();
    // The space is added when both name and memo are there, so that neither alone carries a stray
    // one.
    line.remittance = payer.empty() ? memo : memo.empty() ? payer : payer + " " + memo;
    line.debtor_name = payer;
    read.lines.push_back(std::move(line));
  }
  return read;
}
