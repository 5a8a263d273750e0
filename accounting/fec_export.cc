#include "accounting/fec_export.h"

#include "invoices/atomic_file.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <map>

const std::array<const char*, 18> kFecColumns = {
    "JournalCode", "JournalLib", "EcritureNum", "EcritureDate", "CompteNum", "CompteLib",
    "CompAuxNum",  "CompAuxLib", "PieceRef",    "PieceDate",    "EcritureLib", "Debit",
    "Credit",      "EcritureLet", "DateLet",    "ValidDate",    "Montantdevise", "Idevise"};

namespace {

struct Line {
  std::string account;
  std::string account_label;
  Cents debit = 0;
  Cents credit = 0;
  std::string letter;
  CalendarDate letter_date;
};

struct Entry {
  CalendarDate date;
  int journal = 0;  // 0 sales, 1 and 2 the bank accounts
  int order = 0;    // within a day and a journal, the order met
  std::string piece;
  std::string label;
  std::vector<Line> lines;
};

const char* const kJournalCodes[] = {"VT", "BQ1", "BQ2"};
const char* const kJournalLabels[] = {"Ventes", "Banque compte 1", "Banque compte 2"};

// A field holds no separator and no line end.
std::string field(const std::string& text) {
  std::string clean = text;
  for (char& c : clean)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  const auto first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

std::string fec_date(const CalendarDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

// A, B, … Z, AA, AB, …
std::string letter_code(int index) {
  std::string code;
  for (int n = index + 1; n > 0; n = (n - 1) / 26) code.insert(code.begin(), static_cast<char>('A' + (n - 1) % 26));
  return code;
}

bool account_ok(const std::string& account) {
  return account.size() >= 3 && std::all_of(account.begin(), account.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
         account.find_first_of(" \t\r\n") == std::string::npos;
}

struct Groups {
  std::map<std::string, std::string> parent;
  std::string root(const std::string& key) {
    auto found = parent.find(key);
    if (found == parent.end()) {
      parent[key] = key;
      return key;
    }
    if (found->second == key) return key;
    const std::string top = root(found->second);
    parent[key] = top;
    return top;
  }
  void join(const std::string& a, const std::string& b) { parent[root(a)] = root(b); }
};

// The letters of one tenant's lines, keyed "I", "C", "P" or "R" and the
// number or id: a set of invoices, credit notes, payments and reversals
// that settle each other exactly, all within the year.
std::map<std::string, std::pair<std::string, CalendarDate>> letters(const TenantAccount& account, int year) {
  const CalendarDate closing{year, 12, 31};
  const AccountState state = account.state(closing);
  Groups groups;
  std::map<std::string, CalendarDate> dates;
  std::map<std::string, bool> settled;
  for (const InvoiceBalance& i : state.invoices) {
    dates["I" + i.number] = i.issue_date;
    settled["I" + i.number] = i.open() == 0;
    groups.root("I" + i.number);
  }
  for (const AccountDocument& d : account.documents())
    if (d.is_credit_note() && d.issue_date <= closing) {
      dates["C" + d.number] = d.issue_date;
      settled["C" + d.number] = true;
      groups.join("C" + d.number, "I" + d.credited_number);
      if (!dates.count("I" + d.credited_number)) settled["I" + d.credited_number] = false;
    }
  std::map<std::string, Cents> used;
  for (const Settlement& s : state.settlements) {
    used[s.payment_id] += s.amount;
    groups.join("P" + s.payment_id, "I" + s.invoice_number);
  }
  for (const Payment& p : account.payments()) {
    if (closing < p.date) continue;
    dates["P" + p.id] = p.date;
    settled["P" + p.id] = used[p.id] == p.amount;
    groups.root("P" + p.id);
  }
  for (const PaymentReversal& r : account.reversals()) {
    if (closing < r.date) continue;
    dates["R" + r.payment_id] = r.date;
    settled["R" + r.payment_id] = true;
    settled["P" + r.payment_id] = true;  // undone by its reversal, not by invoices
    groups.join("R" + r.payment_id, "P" + r.payment_id);
  }
  std::map<std::string, std::vector<std::string>> members;
  for (const auto& entry : settled) members[groups.root(entry.first)].push_back(entry.first);
  struct Group {
    CalendarDate last;
    std::string first_key;
    std::vector<std::string> keys;
  };
  std::vector<Group> balanced;
  for (auto& entry : members) {
    const std::vector<std::string>& keys = entry.second;
    if (keys.size() < 2) continue;
    bool ok = true;
    Group g;
    for (const std::string& key : keys) {
      const auto date = dates.find(key);
      if (!settled[key] || date == dates.end() || date->second.year != year) ok = false;
      else if (g.last < date->second) g.last = date->second;
    }
    if (!ok) continue;
    g.keys = keys;
    g.first_key = *std::min_element(keys.begin(), keys.end());
    balanced.push_back(std::move(g));
  }
  std::sort(balanced.begin(), balanced.end(), [](const Group& a, const Group& b) {
    if (a.last != b.last) return a.last < b.last;
    return a.first_key < b.first_key;
  });
  std::map<std::string, std::pair<std::string, CalendarDate>> result;
  for (std::size_t n = 0; n < balanced.size(); ++n)
    for (const std::string& key : balanced[n].keys)
      result[key] = {letter_code(static_cast<int>(n)), balanced[n].last};
  return result;
}

}  // namespace

std::optional<std::string> siren_of_siret(const std::string& siret) {
  std::string digits;
  for (char c : siret) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c != ' ') return std::nullopt;
  }
  if (digits.size() != 14) return std::nullopt;
  return digits.substr(0, 9);
}

std::string fec_file_name(const std::string& siren, int year) {
  return siren + "FEC" + fec_date(CalendarDate{year, 12, 31}) + ".txt";
}

bool fec_text(const AccountBook& book, const std::vector<TenantIdentity>& tenants, int year,
              const FecAccounts& accounts, std::string& text, std::string& error) {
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

  std::map<std::string, std::string> names;
  for (const TenantIdentity& t : tenants) names[t.code] = t.company;
  std::vector<Entry> entries;
  int order = 0;
  for (const auto& item : book.accounts()) {
    const TenantAccount& account = item.second;
    const std::string& code = item.first;
    std::string company = names.count(code) ? names[code] : std::string();
    for (const AccountDocument& d : account.documents())
      if (company.empty()) company = d.company_name;
    if (company.empty()) company = code;
    bool in_year = false;
    for (const AccountDocument& d : account.documents()) in_year |= d.issue_date.year == year;
    for (const Payment& p : account.payments()) in_year |= p.date.year == year;
    for (const PaymentReversal& r : account.reversals()) in_year |= r.date.year == year;
    if (!in_year) continue;
    if (field(code).empty()) {
      std::string which = "les paiements de ce locataire";
      for (const AccountDocument& d : account.documents())
        if (d.issue_date.year == year) {
          which = (d.is_credit_note() ? "l'avoir " : "la facture ") + d.number + " (" + d.company_name + ")";
          break;
        }
      error = "Sans « Code Comptable », " + which +
              " ne peut être porté au compte du locataire : remplir ce code dans sa fiche";
      return false;
    }
    const std::string customer =
        code.compare(0, accounts.customer_prefix.size(), accounts.customer_prefix) == 0 ? code
                                                                                        : accounts.customer_prefix + code;
    const auto lettered = letters(account, year);
    const auto customer_line = [&](const std::string& key, Cents debit, Cents credit) {
      Line line{customer, company, debit, credit, "", CalendarDate{}};
      const auto found = lettered.find(key);
      if (found != lettered.end()) {
        line.letter = found->second.first;
        line.letter_date = found->second.second;
      }
      return line;
    };

    for (const AccountDocument& d : account.documents()) {
      if (d.issue_date.year != year) continue;
      const bool note = d.is_credit_note();
      Entry e;
      e.date = d.issue_date;
      e.journal = 0;
      e.order = order++;
      e.piece = d.number;
      e.label = note ? "Avoir " + d.number + " sur facture " + d.credited_number + " " + company
                     : "Facture " + d.number + " " + company;
      const auto side = [&](const std::string& number, const std::string& label, Cents amount) {
        if (amount != 0) e.lines.push_back(Line{number, label, note ? amount : 0, note ? 0 : amount, "", CalendarDate{}});
      };
      e.lines.push_back(customer_line((note ? "C" : "I") + d.number, note ? 0 : d.with_tax(), note ? d.with_tax() : 0));
      side(accounts.rent, accounts.rent_label, d.rent);
      side(accounts.provisions, accounts.provisions_label, d.provisions);
      side(accounts.vat, accounts.vat_label, d.vat);
      entries.push_back(std::move(e));
    }
    for (const Payment& p : account.payments()) {
      const int journal = p.account == 2 ? 2 : 1;
      const std::string& bank = journal == 2 ? accounts.bank2 : accounts.bank1;
      const std::string& bank_label = journal == 2 ? accounts.bank2_label : accounts.bank1_label;
      const std::string piece = field(p.reference).empty() ? "Paiement " + p.id : p.reference;
      if (p.date.year == year) {
        Entry e;
        e.date = p.date;
        e.journal = journal;
        e.order = order++;
        e.piece = piece;
        e.label = std::string("Paiement ") + payment_mode_label(p.mode) + " " + company;
        e.lines.push_back(Line{bank, bank_label, p.amount, 0, "", CalendarDate{}});
        e.lines.push_back(customer_line("P" + p.id, 0, p.amount));
        entries.push_back(std::move(e));
      }
      for (const PaymentReversal& r : account.reversals()) {
        if (r.payment_id != p.id || r.date.year != year) continue;
        Entry e;
        e.date = r.date;
        e.journal = journal;
        e.order = order++;
        e.piece = piece;
        e.label = "Annulation du paiement du " + p.date.french() + " : " + r.reason;
        e.lines.push_back(customer_line("R" + p.id, p.amount, 0));
        e.lines.push_back(Line{bank, bank_label, 0, p.amount, "", CalendarDate{}});
        entries.push_back(std::move(e));
      }
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.journal != b.journal) return a.journal < b.journal;
    // Invoices and credit notes of a day in the order of their numbers.
    if (a.journal == 0 && a.piece != b.piece) return a.piece < b.piece;
    return a.order < b.order;
  });

  std::string out;
  out.reserve(entries.size() * 400 + 256);
  for (std::size_t i = 0; i < kFecColumns.size(); ++i) {
    if (i) out += '\t';
    out += kFecColumns[i];
  }
  out += "\r\n";
  int numbers[3] = {0, 0, 0};
  for (const Entry& e : entries) {
    const std::string number = std::to_string(++numbers[e.journal]);
    const std::string date = fec_date(e.date);
    const std::string head = std::string(kJournalCodes[e.journal]) + '\t' + kJournalLabels[e.journal] + '\t' +
                             number + '\t' + date + '\t';
    const std::string piece = field(e.piece), label = field(e.label);
    for (const Line& l : e.lines) {
      out += head;
      out += l.account;
      out += '\t';
      out += field(l.account_label);
      out += "\t\t\t";
      out += piece;
      out += '\t';
      out += date;
      out += '\t';
      out += label;
      out += '\t';
      out += format_amount_plain(l.debit);
      out += '\t';
      out += format_amount_plain(l.credit);
      out += '\t';
      out += l.letter;
      out += '\t';
      if (!l.letter.empty()) out += fec_date(l.letter_date);
      out += '\t';
      out += date;
      out += "\t\t\r\n";
    }
  }
  text = std::move(out);
  return true;
}

bool write_fec(const std::string& folder, const std::string& siret, int year, const AccountBook& book,
               const std::vector<TenantIdentity>& tenants, const FecAccounts& accounts, std::string& path,
               std::string& error) {
  const std::optional<std::string> siren = siren_of_siret(siret);
  if (!siren) {
    error = "Le « SIRET » de la société (Société > Modification donnée) doit avoir 14 chiffres : "
            "le nom du fichier porte son SIREN";
    return false;
  }
  std::string text;
  if (!fec_text(book, tenants, year, accounts, text, error)) return false;
  gsize written = 0;
  GError* failure = nullptr;
  // The administration reads ASCII, ISO 8859-15 or EBCDIC; a character
  // beyond ISO 8859-15 becomes "?".
  gchar* latin = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), "ISO-8859-15", "UTF-8",
                                         "?", nullptr, &written, &failure);
  if (!latin) {
    error = std::string("Le fichier des écritures n'a pas pu être converti : ") + failure->message;
    g_error_free(failure);
    return false;
  }
  const std::string encoded(latin, written);
  g_free(latin);
  path = folder + "/" + fec_file_name(*siren, year);
  if (write_file_atomically(path, encoded, 0666, error)) return true;
  error = "Le fichier des écritures « " + path + " » n'a pas pu être écrit : " + error;
  return false;
}
