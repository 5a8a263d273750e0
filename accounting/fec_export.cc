/*
 * Turns a year of invoices, credit notes, payments and reversals into the tab-separated text of
 * the accounting entries file. Both outlets go through build: fec_text collects its pieces in a
 * string and keeps the bytes of the source text, while write_fec sends them to an AtomicFile in
 * ISO 8859-15. build first checks the accounts and journal codes, then makes entries tenant by
 * tenant, with the letters that letter() finds, sorts them by day and journal, and numbers and
 * writes them. Its refusals come before the first piece is handed over, so a refused export has
 * produced no text.
 */
#include "accounting/fec_export.h"

#include "invoices/atomic_file.h"
#include "invoices/invoice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

// The rows are laid out by hand in build, in this same order; a column added or moved here must be
// added or moved there too.
const std::array<const char*, 18> kFecColumns = {
    "JournalCode", "JournalLib", "EcritureNum", "EcritureDate", "CompteNum", "CompteLib",
    "CompAuxNum",  "CompAuxLib", "PieceRef",    "PieceDate",    "EcritureLib", "Debit",
    "Credit",      "EcritureLet", "DateLet",    "ValidDate",    "Montantdevise", "Idevise"};

namespace {

// Indexed by Entry::journal, like `codes` and `numbers` in build. Written without put(), so these
// must stay plain ASCII with no tab.
const char* const kJournalLabels[] = {"Ventes", "Banque compte 1", "Banque compte 2"};

// The eight places where ISO 8859-15 differs from Latin-1.
int latin9_of(unsigned code) {
  switch (code) {
    case 0x20AC: return 0xA4;
    case 0x160: return 0xA6;
    case 0x161: return 0xA8;
    case 0x17D: return 0xB4;
    case 0x17E: return 0xB8;
    case 0x152: return 0xBC;
    case 0x153: return 0xBD;
    case 0x178: return 0xBE;
    // These codes gave up their byte to the characters above: U+00A4 cannot be written as 0xA4,
    // which now means the euro sign. -1 tells put() to write "?".
    case 0xA4: case 0xA6: case 0xA8: case 0xB4: case 0xB8: case 0xBC: case 0xBD: case 0xBE: return -1;
    default: return code <= 0xFF ? static_cast<int>(code) : -1;
  }
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends a field: no separator or line end inside, no spaces around, and
// in ISO 8859-15 when `latin` (what it cannot hold becomes "?").
void put(std::string& out, const std::string& text, bool latin) {
  // Most of the cost is saved here: printable ASCII with no space at either end is copied whole,
  // with no further look.
  bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ';
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    plain = c >= 0x20 && c < 0x80;
  }
  if (plain) {
    out += text;
    return;
  }
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  for (std::size_t i = first; i < last;) {
    // Plain characters go in by runs.
    std::size_t run = i;
    // Stops at a control character or at the first byte of a longer UTF-8 character, which the
    // steps below take one at a time.
    while (run < last && static_cast<unsigned char>(text[run]) < 0x80 && static_cast<unsigned char>(text[run]) >= 0x20)
      ++run;
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Each control character becomes one space, so a tab inside a text cannot open a new column:
      // "a\tb" gives "a b".
      out += c < 0x20 ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    if (!latin) {
      // Without `latin`, the bytes of a longer character pass through unchanged, one per turn.
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The first byte tells the length. A stray continuation byte, 0x80 to 0xBF, gets length 1 and
    // is then held invalid.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    unsigned code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
    // A character cut off by the end of the text is invalid, which also keeps the loop below from
    // reading past `last`.
    bool valid = length > 1 && i + length <= last;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      // Each further byte adds six bits. For "é", bytes C3 A9: C3 leaves 3, then 3 << 6 | 0x29
      // gives 0xE9, which is also its byte in ISO 8859-15.
      code = code << 6 | (next & 0x3Fu);
    }
    const int byte = valid ? latin9_of(code) : -1;
    out += byte < 0 ? '?' : static_cast<char>(byte);
    // A valid character that has no byte costs one "?" for its whole length. After an invalid one
    // only a single byte is skipped, so that reading picks up again at the next good character.
    i += valid ? length : 1;
  }
}

std::string field(const std::string& text, bool latin) {
  std::string out;
  put(out, text, latin);
  return out;
}

// AAAAMMJJ at `p`; returns the end.
char* write_date(char* p, const CalendarDate& d) {
  // Fills exactly eight characters with leading zeros and no terminator: 5 March 2025 gives
  // 20250305.
  p[0] = static_cast<char>('0' + d.year / 1000 % 10);
  p[1] = static_cast<char>('0' + d.year / 100 % 10);
  p[2] = static_cast<char>('0' + d.year / 10 % 10);
  p[3] = static_cast<char>('0' + d.year % 10);
  p[4] = static_cast<char>('0' + d.month / 10);
  p[5] = static_cast<char>('0' + d.month % 10);
  p[6] = static_cast<char>('0' + d.day / 10);
  p[7] = static_cast<char>('0' + d.day % 10);
  return p + 8;
}

void put_date(std::string& out, const CalendarDate& d) {
  char text[8];
  write_date(text, d);
  out.append(text, 8);
}

// "1250,00" at `p`, at most 20 characters; lines hold no negative amount.
char* write_amount(char* p, Cents cents) {
  char digits[24];
  int n = 0;
  Cents units = cents / 100;
  // Digits come out last first and are then turned round. Running at least once gives amounts
  // under one unit their zero: 5 cents gives "0,05", and 125000 cents gives "1250,00".
  do {
    digits[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  while (n > 0) *p++ = digits[--n];
  *p++ = ',';
  *p++ = static_cast<char>('0' + cents % 100 / 10);
  *p++ = static_cast<char>('0' + cents % 10);
  return p;
}

std::string fec_date(const CalendarDate& d) {
  std::string text;
  put_date(text, d);
  return text;
}

// A, B, … Z, AA, AB, …
std::string letter_code(int index) {
  std::string code;
  // There is no zero digit, hence the n - 1. Index 25 gives n = 26, "Z", and stops; index 26 gives
  // n = 27, an "A", then n = 1, another "A": "AA".
  for (int n = index + 1; n > 0; n = (n - 1) / 26) code.insert(code.begin(), static_cast<char>('A' + (n - 1) % 26));
  return code;
}

// Only the first three characters must be digits: "411DUP" passes, "41" and "411 000" do not. The
// account is later copied into the row without put(), so a tab or line end here would break the
// columns.
bool account_ok(const std::string& account) {
  return account.size() >= 3 &&
         std::all_of(account.begin(), account.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
         account.find_first_of(" \t\r\n") == std::string::npos;
}

// A line's account and its label point to texts already fit for a field.
struct Line {
  // Neither pointer is owned: they lead into the FecAccounts given to build or into its `kept`
  // texts, and both must outlive the lines.
  const std::string* account;
  const std::string* label;
  // One of the two is above zero and the other is zero; add_line sees to it, and write_amount
  // relies on there being no minus sign.
  Cents debit = 0;
  Cents credit = 0;
  // Holds at most seven letters, so that the last byte stays zero for strlen.
  char letter[8] = {};  // empty when not lettered
  CalendarDate letter_date;
};

// An entry points to its record and holds its lines, so that the entries
// are written in the order of their dates reading each once.
struct Entry {
  enum class Kind { invoice, credit_note, payment, reversal };
  Kind kind = Kind::invoice;
  // Bits 40 and up hold the day, bits 38 and 39 the journal, and the lower 38 the rank, so that
  // comparing keys compares the three in that order.
  std::uint64_t key = 0;  // day, journal, then the order within them
  int journal = 0;        // 0 sales, 1 and 2 the bank accounts
  CalendarDate date;
  const AccountDocument* document = nullptr;
  const Payment* payment = nullptr;
  const PaymentReversal* reversal = nullptr;
  const std::string* company = nullptr;  // fit for a field
  // Lines in use. add_line does not test it against the four places, so an entry kind with more
  // lines needs a larger array.
  std::size_t count = 0;
  Line lines[4];  // an invoice's customer, rent, provisions and VAT
};

// The letters of one tenant: a set of invoices, credit notes, payments
// and reversals that settle each other exactly, all of them within the
// year, shares one letter.
struct Lettering {
  // `codes` and `dates` share one index, the group number. The vectors below hold that number, or
  // -1 for a record without a letter.
  std::vector<std::string> codes;              // by group
  std::vector<CalendarDate> dates;             // by group: its last line's
  std::vector<int> documents;                  // by position in the account
  // Both run by the position of the payment: a reversal is found under the payment it undoes, not
  // under its own place in the account.
  std::vector<int> payments, reversals;        // by position in the account
};

// Strict, so !before(closing, d) holds for 31 December itself.
bool before(const CalendarDate& a, const CalendarDate& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// Finds the groups by union-find. Each record is a node; settlements, credit notes and reversals
// join nodes, so one payment covering two invoices puts all three in one group. Only a group that
// is wholly settled and wholly within `year` gets a letter. The account is taken as it stood on 31
// December: a later payment does not letter an invoice in this year's file.
Lettering letter(const TenantAccount& account, int year) {
  const CalendarDate closing{year, 12, 31};
  const AccountState state = account.state(closing);
  const auto& documents = account.documents();
  const auto& payments = account.payments();
  // Nodes: the invoices as the state lists them, the credit notes, the
  // payments and their reversals, in the account's order.
  struct Node {
    std::size_t parent = 0;
    CalendarDate date;
    CalendarDate last;  // of the group, on its root
    // False for a place whose record is dated after closing or does not exist, such as the
    // reversal of a payment never reversed.
    bool member = false;
    bool present = false;  // in this year's file
    bool settled = false;
    bool ok = true;  // of the group, on its root
    int size = 0;
    int group = -1;
  };
  const std::size_t n_invoices = state.invoices.size();
  std::size_t n_notes = 0;
  // Must use the same test as the loop that hands out the credit notes' nodes, or those would run
  // into the payments' nodes.
  for (const AccountDocument& d : documents) n_notes += d.is_credit_note() && !before(closing, d.issue_date);
  // The four kinds lie end to end. With 3 invoices, 1 credit note and 2 payments, the notes start
  // at 3, the payments at 4 and the reversals at 6, for 8 nodes. Each payment has a place reserved
  // for its reversal.
  const std::size_t notes_at = n_invoices, payments_at = notes_at + n_notes,
                    reversals_at = payments_at + payments.size(), total = reversals_at + payments.size();
  std::vector<Node> nodes(total);
  for (std::size_t i = 0; i < total; ++i) nodes[i].parent = i;
  // Shortens the path as it climbs, by pointing nodes at their grandparent, so repeated calls stay
  // quick.
  const auto root = [&](std::size_t i) {
    while (nodes[i].parent != i) i = nodes[i].parent = nodes[nodes[i].parent].parent;
    return i;
  };
  const auto join = [&](std::size_t a, std::size_t b) { nodes[root(a)].parent = root(b); };
  const auto set = [&](std::size_t i, const CalendarDate& date, bool settled) {
    nodes[i].member = true;
    nodes[i].present = date.year == year;
    nodes[i].settled = settled;
    nodes[i].date = date;
  };

  for (std::size_t i = 0; i < n_invoices; ++i)
    set(i, state.invoices[i].issue_date, state.invoices[i].open() == 0);
  // `total` stands for "no node", the case of a document dated after closing; group() turns it
  // into -1.
  std::vector<std::size_t> node_of_document(documents.size(), total);
  for (std::size_t i = 0; i < n_invoices; ++i) node_of_document[state.invoices[i].document] = i;
  for (std::size_t j = 0, k = 0; j < documents.size(); ++j) {
    const AccountDocument& d = documents[j];
    if (!d.is_credit_note() || before(closing, d.issue_date)) continue;
    const std::size_t node = notes_at + k++;
    node_of_document[j] = node;
    // A credit note whose invoice is not in the state stays alone and unsettled. When the invoice
    // is found, the note counts as settled and the invoice's own open() decides for the group.
    std::size_t on = total;
    for (std::size_t i = 0; i < n_invoices; ++i)
      if (state.invoices[i].number == d.credited_number) on = i;
    set(node, d.issue_date, on != total);
    if (on != total) join(node, on);
  }
  // A payment is settled only when its settlements use it up: 1000 received with 600 and 300
  // settled leaves 100 over, and its whole group goes without a letter.
  std::vector<Cents> used(payments.size(), 0);
  for (const Settlement& s : state.settlements) {
    used[s.payment] += s.amount;
    join(payments_at + s.payment, s.invoice);
  }
  for (std::size_t k = 0; k < payments.size(); ++k)
    if (!before(closing, payments[k].date)) set(payments_at + k, payments[k].date, used[k] == payments[k].amount);
  if (!account.reversals().empty()) {
    // On a repeated id the first payment is kept.
    std::unordered_map<std::string, std::size_t> payment_node;
    for (std::size_t k = 0; k < payments.size(); ++k) payment_node.emplace(payments[k].id, k);
    for (const PaymentReversal& r : account.reversals()) {
      if (before(closing, r.date)) continue;
      const auto found = payment_node.find(r.payment_id);
      if (found == payment_node.end()) continue;
      set(reversals_at + found->second, r.date, true);
      // Must come after the loop that calls set() on the payments, which would put back the result
      // of the comparison with `used`.
      nodes[payments_at + found->second].settled = true;  // undone by its reversal, not by invoices
      join(reversals_at + found->second, payments_at + found->second);
    }
  }

  // A group is lettered when every member is settled and in this year's file.
  for (std::size_t i = 0; i < total; ++i) {
    if (!nodes[i].member) continue;
    // The joins are finished, so the roots no longer change and can gather the group's totals. One
    // bad member bars the group: an invoice of December 2024 paid in January 2025 gets no letter
    // in the 2025 file, because the invoice is not in it.
    Node& top = nodes[root(i)];
    ++top.size;
    if (!nodes[i].settled || !nodes[i].present) top.ok = false;
    if (before(top.last, nodes[i].date)) top.last = nodes[i].date;
  }
  // A root alone is left out even when settled, since a letter must link at least two records.
  std::vector<std::size_t> groups;
  for (std::size_t i = 0; i < total; ++i)
    if (nodes[i].member && nodes[i].parent == i && nodes[i].size > 1 && nodes[i].ok) groups.push_back(i);
  // Letters in the order the groups were settled.
  std::stable_sort(groups.begin(), groups.end(),
                   [&](std::size_t a, std::size_t b) { return before(nodes[a].last, nodes[b].last); });
  Lettering result;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Only the roots of lettered groups get a number; the others keep -1, which group() then reads
    // for each member.
    nodes[groups[g]].group = static_cast<int>(g);
    result.codes.push_back(letter_code(static_cast<int>(g)));
    result.dates.push_back(nodes[groups[g]].last);
  }
  const auto group = [&](std::size_t node) {
    return node < total && nodes[node].member ? nodes[root(node)].group : -1;
  };
  result.documents.resize(documents.size());
  for (std::size_t j = 0; j < documents.size(); ++j) result.documents[j] = group(node_of_document[j]);
  result.payments.resize(payments.size());
  result.reversals.resize(payments.size());
  for (std::size_t k = 0; k < payments.size(); ++k) {
    result.payments[k] = group(payments_at + k);
    result.reversals[k] = group(reversals_at + k);
  }
  return result;
}

// Hands the text to `sink` a piece at a time, so that a large year is
// never held whole in memory.
bool build(const AccountBook& book, const std::vector<TenantIdentity>& tenants, int year,
           const FecAccounts& accounts, bool latin, const std::function<bool(const char*, std::size_t)>& sink,
           std::string& error) {
  // Checked before anything is made, and again whatever the form accepted, since fec_text and
  // write_fec can be called without it. The messages end without a full stop.
  const std::pair<const std::string*, const char*> checked[] = {
      {&accounts.customer_prefix, "des locataires"}, {&accounts.rent, "des loyers"},
      {&accounts.provisions, "des provisions"},      {&accounts.vat, "de la TVA"},
      {&accounts.bank1, "du compte 1"},              {&accounts.bank2, "du compte 2"}};
  for (const auto& account : checked)
    if (!account_ok(*account.first)) {
      error = std::string("Le compte ") + account.second + " « " + *account.first +
              " » doit commencer par trois chiffres, sans espace (Société > Modification donnée)";
      return false;
    }
  // In the order of Entry::journal: sales, bank 1, bank 2.
  const std::string* codes[3] = {&accounts.sales_journal, &accounts.bank1_journal, &accounts.bank2_journal};
  const char* const said[3] = {"des ventes", "de banque du compte 1", "de banque du compte 2"};
  for (int j = 0; j < 3; ++j) {
    const std::string& code = *codes[j];
    // As only ASCII letters and digits pass, the rows can copy the code without put().
    const bool plain = !code.empty() && code.size() <= 10 && std::all_of(code.begin(), code.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!plain) {
      error = std::string("Le code du journal ") + said[j] + " « " + code +
              " » doit tenir en 1 à 10 lettres ou chiffres (Société > Modification donnée)";
      return false;
    }
    // Entries are numbered per journal: two journals under one code would
    // give two entries one number.
    for (int k = 0; k < j; ++k)
      if (*codes[k] == code) {
        error = std::string("Le journal ") + said[j] + " et le journal " + said[k] +
                " ont le même code « " + code + " » (Société > Modification donnée)";
        return false;
      }
  }
  // What lines point to lives here until the text is made.
  std::deque<std::string> kept;
  const auto keep = [&](const std::string& raw) -> const std::string& { return kept.emplace_back(field(raw, latin)); };
  const std::string& rent_label = keep(accounts.rent_label);
  const std::string& provisions_label = keep(accounts.provisions_label);
  const std::string& vat_label = keep(accounts.vat_label);
  const std::string& bank1_label = keep(accounts.bank1_label);
  const std::string& bank2_label = keep(accounts.bank2_label);
  // Indexed by the value of the mode. A new mode needs a place in the array and in the list below.
  const std::string* mode_labels[4];
  for (PaymentMode mode : {PaymentMode::transfer, PaymentMode::direct_debit, PaymentMode::cheque, PaymentMode::cash})
    mode_labels[static_cast<int>(mode)] = &keep(payment_mode_label(mode));

  std::unordered_map<std::string, const std::string*> names;
  // When two tenants share a code, the first one's name is kept. The pointers lead into `tenants`.
  for (const TenantIdentity& t : tenants) names.emplace(t.code, &t.company);
  std::vector<Entry> entries;
  // Only the year's records: a register keeps many years.
  std::size_t records = 0;
  for (const auto& item : book.accounts()) {
    for (const AccountDocument& d : item.second.documents()) records += d.issue_date.year == year;
    for (const Payment& p : item.second.payments()) records += p.date.year == year;
    for (const PaymentReversal& r : item.second.reversals()) records += r.date.year == year;
  }
  entries.reserve(records);
  // Runs on across the tenants, so that payments of one day in one bank keep a fixed order.
  std::uint64_t order = 0;
  // A negative amount goes on the other side; a line of nothing is left out.
  const auto add_line = [&](const std::string& account, const std::string& label, Cents debit,
                            Cents credit) -> Line* {
    // A credit of -50 gives a net of 50 and becomes a debit of 50. Works on the last entry, so
    // begin() must have been called first; the null result tells customer_line there is nothing to
    // letter.
    const Cents net = debit - credit;
    if (net == 0) return nullptr;
    Entry& e = entries.back();
    Line& l = e.lines[e.count++];
    l.account = &account;
    l.label = &label;
    l.debit = net > 0 ? net : 0;
    l.credit = net < 0 ? -net : 0;
    return &l;
  };
  // An entry of nothing is no entry.
  const auto close = [&] {
    // To be called after the last add_line of each entry, or an empty one would take a number in
    // its journal.
    if (entries.back().count == 0) entries.pop_back();
  };
  for (const auto& item : book.accounts()) {
    const TenantAccount& account = item.second;
    const std::string& code = item.first;
    bool in_year = false;
    for (const AccountDocument& d : account.documents()) in_year |= d.issue_date.year == year;
    for (const Payment& p : account.payments()) in_year |= p.date.year == year;
    for (const PaymentReversal& r : account.reversals()) in_year |= r.date.year == year;
    // Leaves before the code is checked: a tenant with no code blocks only the years in which it
    // has records.
    if (!in_year) continue;
    if (field(code, false).empty()) {
      std::string which = "les paiements de ce locataire";
      for (const AccountDocument& d : account.documents())
        if (d.issue_date.year == year) {
          // Names the first document of the year, to help find the tenant; the payments are named
          // only when there is no such document.
          which = (d.is_credit_note() ? "l'avoir " : "la facture ") + d.number + " (" + d.company_name + ")";
          break;
        }
      error = "Sans « Code Comptable », " + which +
              " ne peut être porté au compte du locataire : remplir ce code dans sa fiche";
      return false;
    }
    // Looks first in the tenants' list, then for the first document that bears a name, and falls
    // back on the code itself.
    const std::string* company = nullptr;
    const auto named = names.find(code);
    if (named != names.end() && !named->second->empty()) company = named->second;
    for (const AccountDocument& d : account.documents())
      if (!company && !d.company_name.empty()) company = &d.company_name;
    if (!company) company = &code;
    // A code that already starts with the prefix is not given it twice: with "411", "DUP" and
    // "411DUP" both become "411DUP".
    const std::string& customer =
        keep(code.compare(0, accounts.customer_prefix.size(), accounts.customer_prefix) == 0
                 ? code
                 : accounts.customer_prefix + code);
    const std::string& company_label = keep(*company);
    const Lettering lettered = letter(account, year);
    // Letters go on the customer's lines alone; bank, rent, provisions and VAT lines stay without.
    const auto customer_line = [&](int group, Cents debit, Cents credit) {
      Line* l = add_line(customer, company_label, debit, credit);
      if (l && group >= 0) {
        const std::string& mark = lettered.codes[static_cast<std::size_t>(group)];
        // `letter` starts as zeros and one byte is held back, so the text stays terminated.
        std::memcpy(l->letter, mark.data(), std::min(mark.size(), sizeof l->letter - 1));
        l->letter_date = lettered.dates[static_cast<std::size_t>(group)];
      }
    };
    // Within a day the sales come first, in the order of their numbers,
    // then each bank in the order the payments were recorded.
    const auto begin = [&](Entry::Kind kind, const CalendarDate& date, int journal, std::uint64_t rank) {
      Entry e;
      e.kind = kind;
      e.date = date;
      e.journal = journal;
      // The added million keeps the sum positive for day numbers down to -999999, as a negative
      // one would sort after the others once unsigned. The mask keeps a large rank out of the
      // journal's bits.
      e.key = static_cast<std::uint64_t>(date.day_number() + 1000000) << 40 |
              static_cast<std::uint64_t>(journal) << 38 | (rank & ((std::uint64_t{1} << 38) - 1));
      e.company = &company_label;
      entries.push_back(e);
      // Valid only until the next entry is added; callers use it at once.
      return &entries.back();
    };

    const auto& documents = account.documents();
    for (std::size_t j = 0; j < documents.size(); ++j) {
      const AccountDocument& d = documents[j];
      if (d.issue_date.year != year) continue;
      const bool note = d.is_credit_note();
      // Numbers are of the year of issue: within a day, the sequence orders them.
      int number_year = 0, sequence = 0;
      // A number that cannot be parsed ranks from 2^37 up, above any int, so it comes after the
      // numbered documents of its day, in the order met.
      const std::uint64_t rank = parse_invoice_number(d.number, number_year, sequence)
                                     ? static_cast<std::uint64_t>(sequence)
                                     : (std::uint64_t{1} << 37) + order;
      ++order;
      begin(note ? Entry::Kind::credit_note : Entry::Kind::invoice, d.issue_date, 0, rank)->document = &d;
      // An invoice debits the customer with the total and credits rent, provisions and VAT; a
      // credit note swaps the sides. With 1000 of rent, 100 of provisions and 220 of VAT, the
      // credits come to 1320, and the entry balances when with_tax() is 1320 too.
      customer_line(lettered.documents[j], note ? 0 : d.with_tax(), note ? d.with_tax() : 0);
      const auto side = [&](const std::string& number, const std::string& label, Cents amount) {
        add_line(number, label, note ? amount : 0, note ? 0 : amount);
      };
      side(accounts.rent, rent_label, d.rent);
      side(accounts.provisions, provisions_label, d.provisions);
      side(accounts.vat, vat_label, d.vat);
      close();
    }
    const auto& payments = account.payments();
    for (std::size_t k = 0; k < payments.size(); ++k) {
      const Payment& p = payments[k];
      // Whatever is not account 2 goes to the first bank.
      const int journal = p.account == 2 ? 2 : 1;
      const std::string& bank = journal == 2 ? accounts.bank2 : accounts.bank1;
      const std::string& bank_label = journal == 2 ? bank2_label : bank1_label;
      if (p.date.year == year) {
        begin(Entry::Kind::payment, p.date, journal, order++)->payment = &p;
        add_line(bank, bank_label, p.amount, 0);
        customer_line(lettered.payments[k], 0, p.amount);
        close();
      }
      // Stands outside the test on the payment's year: a payment of last December reversed this
      // January has its reversal, and only that, in this year's file. It goes to the journal of
      // the payment it undoes.
      for (const PaymentReversal& r : account.reversals()) {
        if (r.payment_id != p.id || r.date.year != year) continue;
        Entry* e = begin(Entry::Kind::reversal, r.date, journal, order++);
        e->payment = &p;
        e->reversal = &r;
        // The payment's two lines with their sides exchanged, so that together the two entries
        // come to zero.
        customer_line(lettered.reversals[k], p.amount, 0);
        add_line(bank, bank_label, 0, p.amount);
        close();
      }
    }
  }
  // By day and journal first, counting, then by rank within each.
  std::vector<std::pair<std::uint64_t, std::size_t>> sorted(entries.size());
  if (!entries.empty()) {
    // A bucket is one day and one journal, the key without its rank. Two bits of journal give four
    // buckets a day, so a full year needs fewer than 1500.
    std::uint64_t low = entries[0].key >> 38, high = low;
    for (const Entry& e : entries) {
      low = std::min(low, e.key >> 38);
      high = std::max(high, e.key >> 38);
    }
    std::vector<std::size_t> starts(high - low + 2, 0);
    // Counted one place further on, so that the running sum gives each bucket's start. Entries in
    // buckets 0, 2 and 0 give 0 2 0 1, then 0 2 2 3: bucket 0 covers places 0 and 1, bucket 1 is
    // empty, bucket 2 covers place 2.
    for (const Entry& e : entries) ++starts[(e.key >> 38) - low + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    // A copy to advance while placing, as `starts` is still needed to bound the sorts below.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i) sorted[next[(entries[i].key >> 38) - low]++] = {entries[i].key, i};
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
      std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(starts[b]),
                sorted.begin() + static_cast<std::ptrdiff_t>(starts[b + 1]));
  }

  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<char> piece(kPiece);
  std::size_t used = 0;
  // Room for `size` more characters, handing the piece over when full.
  const auto room = [&](std::size_t size) -> char* {
    // Gives the place to write at but does not move `used`; the caller adds what it wrote. The
    // pointer holds until the next call, and null means that the sink refused.
    if (used + size > piece.size()) {
      if (used > 0 && !sink(piece.data(), used)) return nullptr;
      used = 0;
      if (size > piece.size()) piece.resize(size);
    }
    return piece.data() + used;
  };
  {
    std::string header;
    for (std::size_t i = 0; i < kFecColumns.size(); ++i) {
      if (i) header += '\t';
      header += kFecColumns[i];
    }
    header += "\r\n";
    // Nothing is waiting yet, so the sink is not called and the result cannot be null. A year
    // without entries still gets this line.
    std::memcpy(room(header.size()), header.data(), header.size());
    used += header.size();
  }
  // Counted after the sort, so that each journal runs 1, 2, 3 in the order of dates without a gap.
  int numbers[3] = {0, 0, 0};
  std::string head, tail, date;
  for (const auto& position : sorted) {
    const Entry& e = entries[position.second];
    date.clear();
    put_date(date, e.date);
    // What the lines of one entry share is made once: `head` holds the columns before the account,
    // `tail` those between its label and the debit.
    head.clear();
    head += *codes[e.journal];
    head += '\t';
    head += kJournalLabels[e.journal];
    head += '\t';
    char number[24];
    head.append(number, static_cast<std::size_t>(std::snprintf(number, sizeof number, "%d", ++numbers[e.journal])));
    head += '\t';
    head += date;
    head += '\t';
    // PieceRef, PieceDate, EcritureLib.
    tail.assign("\t\t\t");
    switch (e.kind) {
      case Entry::Kind::invoice:
      case Entry::Kind::credit_note:
        put(tail, e.document->number, latin);
        tail += '\t';
        tail += date;
        tail += e.kind == Entry::Kind::invoice ? "\tFacture " : "\tAvoir ";
        put(tail, e.document->number, latin);
        if (e.kind == Entry::Kind::credit_note) {
          tail += " sur facture ";
          put(tail, e.document->credited_number, latin);
        }
        break;
      case Entry::Kind::payment:
      case Entry::Kind::reversal: {
        // A reference that is empty or only blanks adds nothing, and the payment's id is used so
        // that PieceRef is not left empty.
        const std::size_t before = tail.size();
        put(tail, e.payment->reference, latin);
        if (tail.size() == before) {
          tail += "Paiement ";
          put(tail, e.payment->id, latin);
        }
        tail += '\t';
        // The entry's own date: for a reversal, the day it was made, while the payment's date
        // appears in the label.
        tail += date;
        if (e.kind == Entry::Kind::payment) {
          tail += "\tPaiement ";
          tail += *mode_labels[static_cast<int>(e.payment->mode)];
        } else {
          tail += "\tAnnulation du paiement du ";
          tail += e.payment->date.french();
          tail += " : ";
          put(tail, e.reversal->reason, latin);
        }
        break;
      }
    }
    tail += ' ';
    // Already passed through field() when kept, so it is added as it is.
    tail += *e.company;
    tail += '\t';
    // The lines are copied in by hand: this loop makes most of the file.
    const std::size_t fixed = head.size() + tail.size() + date.size() + 64;
    for (std::size_t n = 0; n < e.count; ++n) {
      const Line& l = e.lines[n];
      const std::size_t letter = std::strlen(l.letter);
      char* p = room(fixed + l.account->size() + l.label->size() +
                     (letter ? letter + 8 : 0));
      if (!p) return false;
      char* const start = p;
      const auto copy = [&p](const std::string& text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
      };
      copy(head);
      copy(*l.account);
      *p++ = '\t';
      copy(*l.label);
      copy(tail);
      p = write_amount(p, l.debit);
      *p++ = '\t';
      p = write_amount(p, l.credit);
      *p++ = '\t';
      // Without a letter, one tab alone leaves both EcritureLet and DateLet empty.
      if (letter) {
        std::memcpy(p, l.letter, letter);
        p += letter;
        *p++ = '\t';
        p = write_date(p, l.letter_date);
      } else {
        *p++ = '\t';
      }
      *p++ = '\t';
      copy(date);
      // Closes ValidDate and leaves the two currency columns empty.
      std::memcpy(p, "\t\t\r\n", 4);
      p += 4;
      // Counts what was written, which is less than the room asked for.
      used += static_cast<std::size_t>(p - start);
    }
  }
  // Hands over the last piece, which no later call to room() would send.
  return used == 0 || sink(piece.data(), used);
}

}  // namespace

// Spaces are passed over, any other character refuses: "123 456 789 00012" gives "123456789". Only
// the number of digits is checked.
std::optional<std::string> siren_of_siret(const std::string& siret) {
  std::string digits;
  for (char c : siret) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c != ' ') return std::nullopt;
  }
  if (digits.size() != 14) return std::nullopt;
  return digits.substr(0, 9);
}

// For 2024: "123456789FEC20241231.txt". The date is always 31 December.
std::string fec_file_name(const std::string& siren, int year) {
  return siren + "FEC" + fec_date(CalendarDate{year, 12, 31}) + ".txt";
}

bool fec_text(const AccountBook& book, const std::vector<TenantIdentity>& tenants, int year,
              const FecAccounts& accounts, std::string& text, std::string& error) {
  // Collected apart, so that `text` is left as it was when build refuses.
  std::string made;
  if (!build(book, tenants, year, accounts, false, [&](const char* data, std::size_t size) {
               made.append(data, size);
               return true;
             },
             error))
    return false;
  text = std::move(made);
  return true;
}

bool write_fec(const std::string& folder, const std::string& siret, int year, const AccountBook& book,
               const std::vector<TenantIdentity>& tenants, const FecAccounts& accounts, std::string& path,
               std::string& error) {
  // The null function tests as false, so `going` is never asked.
  return write_fec(folder, siret, year, book, tenants, accounts, path, error, nullptr);
}

bool write_fec(const std::string& folder, const std::string& siret, int year, const AccountBook& book,
               const std::vector<TenantIdentity>& tenants, const FecAccounts& accounts, std::string& path,
               std::string& error, const std::function<bool()>& going) {
  const std::optional<std::string> siren = siren_of_siret(siret);
  if (!siren) {
    error = "Le « SIRET » de la société (Société > Modification donnée) doit avoir 14 chiffres : "
            "le nom du fichier porte son SIREN";
    return false;
  }
  // Set before the file is opened, so the caller has the path even when the writing fails.
  path = folder + "/" + fec_file_name(*siren, year);
  AtomicFile file(path, 0666);
  if (file.ok()) {
    // The administration reads ASCII, ISO 8859-15 or EBCDIC.
    bool written = true, stopped = false;
    const auto to_file = [&](const char* data, std::size_t size) {
      // Asked once per piece, so a stop takes effect at the next handover and not in the middle of
      // a row.
      if (going && !going()) {
        stopped = true;
        return false;
      }
      // An assignment, not a comparison: `written` remembers a failed write, which build reports
      // with the same false as a refusal.
      return written = file.write(data, size);
    };
    if (!build(book, tenants, year, accounts, true, to_file, error)) {
      // An empty error with a false result is how write_for_accountant recognises a stop.
      if (stopped) error.clear();
      if (written) return false;  // refused or stopped; the file goes with `file`
    } else if (file.commit()) {
      return true;
    }
  }
  // Reached when the file could not be opened, a piece could not be written or the commit failed;
  // build's own refusals have returned above with their message.
  error = "Le fichier des écritures « " + path + " » n'a pas pu être écrit : " + file.error();
  return false;
}
