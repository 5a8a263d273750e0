#include "accounting/fec_export.h"

#include "support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>

namespace {

AccountDocument document(const std::string& code, const std::string& company, const std::string& number,
                         CalendarDate issued, Cents rent, Cents provisions, Cents vat) {
  AccountDocument d;
  d.number = number;
  d.issue_date = issued;
  d.due_date = issued.plus_days(7);
  d.tenant_code = code;
  d.company_name = company;
  d.rent = rent;
  d.provisions = provisions;
  d.vat = vat;
  return d;
}

Payment payment(const std::string& code, const std::string& id, CalendarDate date, Cents amount, int account,
                const std::string& reference = "") {
  Payment p;
  p.id = id;
  p.tenant_code = code;
  p.date = date;
  p.amount = amount;
  p.account = account;
  p.reference = reference;
  return p;
}

const std::vector<TenantIdentity> kTenants = {{"ALPHA", "Épicerie Zoé €"}, {"411BETA", "Bêta\tSARL"}};

AccountBook scenario() {
  AccountDocument note = document("411BETA", "Bêta\tSARL", "2027-0003", {2027, 4, 10}, 100000, 0, 20000);
  note.kind = AccountDocument::Kind::credit_note;
  note.credited_number = "2027-0002";
  return AccountBook({document("ALPHA", "Épicerie Zoé €", "2026-0050", {2026, 12, 20}, 10000, 0, 0),
                      document("411BETA", "Bêta\tSARL", "2027-0002", {2027, 3, 25}, 100000, 0, 20000),
                      document("ALPHA", "Épicerie Zoé €", "2027-0001", {2027, 3, 25}, 375000, 30000, 81000), note,
                      // A period the lease did not cover: an invoice of nothing, no entry.
                      document("GAMMA", "Gamma", "2027-0004", {2027, 4, 1}, 0, 0, 0)},
                     {payment("ALPHA", "0", {2026, 12, 28}, 10000, 1), payment("411BETA", "2", {2027, 4, 2}, 120000, 2),
                      payment("ALPHA", "1", {2027, 4, 5}, 486000, 1, "VIR 0405"),
                      payment("411BETA", "3", {2027, 4, 15}, 5000, 2)},
                     {{"3", {2027, 4, 20}, "erreur"}});
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t from = 0, at;
  while ((at = text.find(by, from)) != std::string::npos) {
    parts.push_back(text.substr(from, at - from));
    from = at + by.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

Cents cents(const std::string& amount) {
  const auto comma = amount.find(',');
  return std::stoll(amount.substr(0, comma)) * 100 + std::stoll(amount.substr(comma + 1));
}

struct Totals {
  std::map<std::string, Cents> debit, credit;  // by journal and account's first three digits
};

// Reads a FEC back as the administration would: its header, eighteen fields
// on every line, each entry balanced, numbers without a gap per journal,
// dates and amounts in their form. Returns the lines' fields.
std::vector<std::vector<std::string>> read_back(const std::string& bytes, Totals& totals) {
  gchar* utf8 = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "ISO-8859-15", nullptr,
                          nullptr, nullptr);
  EXPECT_NE(utf8, nullptr);
  std::string text = utf8 ? utf8 : "";
  g_free(utf8);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines = split(text.substr(0, text.size() - 2), "\r\n");
  std::string header;
  for (const char* name : {"JournalCode", "JournalLib", "EcritureNum", "EcritureDate", "CompteNum", "CompteLib",
                           "CompAuxNum", "CompAuxLib", "PieceRef", "PieceDate", "EcritureLib", "Debit", "Credit",
                           "EcritureLet", "DateLet", "ValidDate", "Montantdevise", "Idevise"})
    header += std::string(header.empty() ? "" : "\t") + name;
  EXPECT_EQ(lines.at(0), header);
  const std::regex date("(19|20)[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])");
  const std::regex amount("(0|[1-9][0-9]*),[0-9]{2}");
  std::vector<std::vector<std::string>> rows;
  std::map<std::string, int> last_number;
  std::map<std::string, Cents> balance;  // by journal and number
  std::string previous_date;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::vector<std::string> f = split(lines[n], "\t");
    EXPECT_EQ(f.size(), 18u) << lines[n];
    if (f.size() != 18) continue;
    EXPECT_TRUE(std::regex_match(f[3], date)) << lines[n];
    EXPECT_EQ(f[9], f[3]);
    EXPECT_EQ(f[15], f[3]);
    EXPECT_GE(f[3], previous_date) << "out of date order: " << lines[n];
    previous_date = f[3];
    EXPECT_TRUE(std::regex_match(f[11], amount) && std::regex_match(f[12], amount)) << lines[n];
    EXPECT_TRUE((cents(f[11]) == 0) != (cents(f[12]) == 0)) << "one side per line: " << lines[n];
    EXPECT_TRUE(std::regex_match(f[4].substr(0, 3), std::regex("[0-9]{3}"))) << lines[n];
    EXPECT_FALSE(f[8].empty() || f[10].empty() || f[5].empty()) << lines[n];
    EXPECT_EQ(f[13].empty(), f[14].empty()) << lines[n];
    if (!f[14].empty()) {
      EXPECT_TRUE(std::regex_match(f[14], date)) << lines[n];
    }
    const int number = std::stoi(f[2]);
    const std::string entry = f[0] + " " + f[2];
    if (!balance.count(entry)) {
      EXPECT_EQ(number, last_number[f[0]] + 1) << "numbers continue in " << f[0];
      last_number[f[0]] = number;
    }
    balance[entry] += cents(f[11]) - cents(f[12]);
    totals.debit[f[0] + " " + f[4].substr(0, 3)] += cents(f[11]);
    totals.credit[f[0] + " " + f[4].substr(0, 3)] += cents(f[12]);
    rows.push_back(f);
  }
  for (const auto& entry : balance) EXPECT_EQ(entry.second, 0) << entry.first << " is not balanced";
  // A letter joins lines of one account that settle each other exactly.
  std::map<std::string, Cents> letters;
  for (const auto& f : rows)
    if (!f[13].empty()) letters[f[4] + " " + f[13]] += cents(f[11]) - cents(f[12]);
  for (const auto& letter : letters) EXPECT_EQ(letter.second, 0) << letter.first << " does not settle";
  return rows;
}

}  // namespace

TEST(FecExport, TheYearsEntriesReadBack) {
  TempDir dir;
  std::string path, error;
  ASSERT_TRUE(write_fec(dir.path(), "732 829 320 00074", 2027, scenario(), kTenants, FecAccounts{}, path, error))
      << error;
  EXPECT_EQ(path, dir.file("732829320FEC20271231.txt"));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  const std::string bytes = read_file(path);
  // ISO 8859-15: É is C9, é E9, € A4.
  EXPECT_NE(bytes.find("\xc9picerie Zo\xe9 \xa4"), std::string::npos);

  Totals totals;
  const auto rows = read_back(bytes, totals);
  // Journal, number, account, debit, credit, letter and its date; worked
  // by hand from the records above.
  const char* const expected[] = {
      "VT 1 20270325 411ALPHA 4860,00 0,00 A 20270405",  "VT 1 20270325 706000 0,00 3750,00  ",
      "VT 1 20270325 708000 0,00 300,00  ",              "VT 1 20270325 445710 0,00 810,00  ",
      "VT 2 20270325 411BETA 1200,00 0,00 A 20270410",   "VT 2 20270325 706000 0,00 1000,00  ",
      "VT 2 20270325 445710 0,00 200,00  ",              "BQ2 1 20270402 512200 1200,00 0,00  ",
      "BQ2 1 20270402 411BETA 0,00 1200,00  ",           "BQ1 1 20270405 512100 4860,00 0,00  ",
      "BQ1 1 20270405 411ALPHA 0,00 4860,00 A 20270405", "VT 3 20270410 411BETA 0,00 1200,00 A 20270410",
      "VT 3 20270410 706000 1000,00 0,00  ",             "VT 3 20270410 445710 200,00 0,00  ",
      "BQ2 2 20270415 512200 50,00 0,00  ",              "BQ2 2 20270415 411BETA 0,00 50,00 B 20270420",
      "BQ2 3 20270420 411BETA 50,00 0,00 B 20270420",    "BQ2 3 20270420 512200 0,00 50,00  ",
  };
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& f = rows[i];
    EXPECT_EQ(f[0] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[11] + " " + f[12] + " " + f[13] + " " + f[14],
              expected[i]);
  }
  EXPECT_EQ(rows[0][5], "Épicerie Zoé €");
  EXPECT_EQ(rows[4][5], "Bêta SARL");
  EXPECT_EQ(rows[0][8], "2027-0001");
  EXPECT_EQ(rows[10][8], "VIR 0405");
  EXPECT_EQ(rows[0][1], "Ventes");
}

// Over many tenants and a year of random records: every entry balanced,
// and the journals' totals those of the records.
TEST(FecExport, TotalsEqualTheRecords) {
  std::mt19937 random(2027);
  std::vector<AccountDocument> documents;
  std::vector<Payment> payments;
  std::vector<PaymentReversal> reversals;
  Cents invoiced = 0, credited = 0, vat = 0, received = 0, reversed = 0;
  int number = 0, id = 0;
  for (int t = 0; t < 40; ++t) {
    const std::string code = "T" + std::to_string(t);
    for (int m = 1; m <= 12; ++m) {
      const Cents rent = 1 + random() % 300000, provisions = random() % 3 ? random() % 20000 : 0;
      const Cents tax = (rent + provisions) / 5;
      AccountDocument d = document(code, "Société " + code, "2027-" + std::to_string(++number), {2027, m, 25},
                                   rent, provisions, tax);
      invoiced += d.with_tax();
      vat += tax;
      documents.push_back(d);
      if (random() % 5 == 0) {
        AccountDocument note = credit_note_on(d, 1 + random() % d.with_tax(), "2027-" + std::to_string(++number),
                                              CalendarDate{2027, m, 28}, "remise");
        credited += note.with_tax();
        vat -= note.vat;
        documents.push_back(note);
      }
      const Payment p = payment(code, std::to_string(++id), {2027, m, 1 + static_cast<int>(random() % 28)},
                                1 + random() % 400000, 1 + static_cast<int>(random() % 2));
      received += p.amount;
      payments.push_back(p);
      if (random() % 7 == 0) {
        reversals.push_back({p.id, CalendarDate{2027, m, 28}, "impayé"});
        reversed += p.amount;
      }
    }
  }
  const AccountBook book(documents, payments, reversals);
  std::string text, error;
  ASSERT_TRUE(fec_text(book, {}, 2027, FecAccounts{}, text, error)) << error;
  gchar* latin = g_convert(text.data(), static_cast<gssize>(text.size()), "ISO-8859-15", "UTF-8", nullptr,
                           nullptr, nullptr);
  ASSERT_NE(latin, nullptr);
  const std::string bytes = latin;
  g_free(latin);
  Totals totals;
  read_back(bytes, totals);
  EXPECT_EQ(totals.debit["VT 411"], invoiced);
  EXPECT_EQ(totals.credit["VT 411"], credited);
  EXPECT_EQ(totals.credit["VT 445"] - totals.debit["VT 445"], vat);
  EXPECT_EQ(totals.debit["BQ1 512"] + totals.debit["BQ2 512"], received);
  EXPECT_EQ(totals.credit["BQ1 512"] + totals.credit["BQ2 512"], reversed);
  EXPECT_EQ(totals.credit["BQ1 411"] + totals.credit["BQ2 411"], received);
}

// Refused, the reason told, and no file left in the folder.
TEST(FecExport, FailuresLeaveNoFile) {
  TempDir dir;
  write_file(dir.file("not-a-folder"), "x");
  FecAccounts bad_account;
  bad_account.rent = "70A000";
  AccountBook no_code({document("", "Sans Code", "2027-0001", {2027, 1, 25}, 100, 0, 20)}, {}, {});
  struct Case {
    const char* what;
    std::string folder;
    const char* siret;
    const AccountBook* book;
    FecAccounts accounts;
    const char* said;
  };
  const AccountBook book = scenario();
  const Case cases[] = {
      {"a folder that is a file", dir.file("not-a-folder"), "73282932000074", &book, {}, "n'a pas pu être écrit"},
      {"a folder gone", dir.file("gone"), "73282932000074", &book, {}, "n'a pas pu être écrit"},
      {"no SIRET", dir.path(), "", &book, {}, "« SIRET »"},
      {"a SIRET too short", dir.path(), "7328293200007", &book, {}, "« SIRET »"},
      {"an account not in the chart", dir.path(), "73282932000074", &book, bad_account, "« 70A000 »"},
      {"a tenant without a code", dir.path(), "73282932000074", &no_code, {}, "la facture 2027-0001 (Sans Code)"},
  };
  for (const Case& c : cases) {
    std::string path, error;
    EXPECT_FALSE(write_fec(c.folder, c.siret, 2027, *c.book, kTenants, c.accounts, path, error)) << c.what;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
  }
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left += e.path().filename() != "not-a-folder";
  EXPECT_EQ(left, 0);
}
