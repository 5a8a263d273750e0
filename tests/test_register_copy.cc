// velmora-copie and the copy beneath it: SQLite and the server, both ways.
#include "bank/imported_line.h"
#include "register/postgres_register.h"
#include "register/register_copy.h"
#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/pg_server.h"
#include "support/process.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

#include <glib/gstdio.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Gives each listed column an empty text before naming three of them, so a NULL in these tests
// comes only from a statement that writes one, such as the UPDATE in `fill`. The French words are
// not what is stored: the server query in the round-trip test finds "Trimestrielle" as QUARTERLY
// and "Avril" as APRIL.
CustomerDataCustomer tenant(const std::string& name) {
  CustomerDataCustomer record;
  for (const auto& column : CustomerDataCustomer::columns) record.*column.member = std::string();
  record.CompanyName = name;
  record.RentPeriodicity = "Trimestrielle";
  record.RentReview = "Avril";
  return record;
}

// Only the tenant key and the month change from one request to the next. The issue date, the year,
// the period text and the amounts are the same for all, so a test that needs distinct invoices
// varies these two arguments.
JournalRequest request(const std::string& tenant_key, int month) {
  JournalRequest asked;
  asked.issue_date = "2027-02-01";
  asked.tenant_key = tenant_key;
  asked.period_year = 2027;
  asked.period_month = month;
  asked.accounting_code = "411" + tenant_key;
  asked.company_name = "Locataire " + tenant_key;
  asked.period_text = "Février 2027";
  // The three amounts agree: 20 % of 123456 is 24691.2, rounded to 24691, and 123456 + 24691 =
  // 148147. Change one and the other two must follow.
  asked.pre_tax_cents = 123456;
  asked.vat_cents = 24691;
  asked.with_tax_cents = 148147;
  // A line break, guillemets and an apostrophe in one value: an apostrophe ends a badly quoted SQL
  // text, and a line break is easily lost on the way through a text format.
  asked.content = "Facture\nligne 2 « guillemets » l'apostrophe";
  return asked;
}

// The revision of 0041100's rent in 2027, by the ILC of 2026-T4.
RevisionEntry revision_2027() {
  // The key must be the AccountingCoding of a tenant already in the register, so callers give that
  // code to a tenant before applying this entry. The new rent follows from the indices: 1200000 ×
  // 13681 / 13672 = 1200789.9, rounded to 1200790.
  RevisionEntry revision;
  revision.tenant = "0041100";
  revision.year = 2027;
  revision.recorded = CalendarDate{2027, 3, 25};
  revision.effective = CalendarDate{2027, 4, 1};
  revision.old_rent = 1200000;
  revision.new_rent = 1200790;
  revision.new_quarter = IndexQuarter{2026, 4};
  revision.current_index = 13672;
  revision.new_index = 13681;
  return revision;
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the program to its end, with 60 seconds to finish, and only then takes its two outputs, so
// that they are complete when a test compares them whole.
Outcome copie(const std::vector<std::string>& args, const std::string& folder) {
  Process program(VELMORA_COPIE_PATH, args, folder);
  const int status = program.wait(60);
  return Outcome{status, program.out, program.err};
}

// Every stored value of a table, its type and its bytes, as the sqlite3
// tool shows them, rows in their order.
std::string dump(const std::string& path, const std::string& table, const std::string& order) {
  // The column names are read from the table itself, so a column added to the schema is compared
  // without a change here. They go into the SELECT unquoted and must therefore be plain
  // identifiers.
  const Rows columns = query(path, "SELECT name FROM pragma_table_info('" + table + "')");
  std::string select;
  // For columns A and B this builds typeof(A) || ':' || quote(A) || '|' || typeof(B) || ':' ||
  // quote(B), which prints a row such as text:'x'|null:NULL. quote matters for more than
  // apostrophes: joining a bare NULL with || would turn the whole row into NULL.
  for (const auto& column : columns)
    select += std::string(select.empty() ? "" : " || '|' || ") + "typeof(" + column[0] +
              ") || ':' || quote(" + column[0] + ")";
  return command_output("sqlite3 -batch -noheader '" + path + "' \"SELECT " + select + " FROM " +
                        table + " ORDER BY " + order + "\"");
}

// A register of the kinds of value that a copy may get wrong.
void fill(const std::string& path) {
  // The ASSERT macros return from the function they stand in, so this one has to return void. The
  // steps depend on each other: tenants come before their details and revisions, and invoices
  // before the reminders and debits that use their numbers.
  SqliteRegister file{Text(path)};
  ASSERT_EQ(file.create(), 0);
  CustomerDataCustomer first = tenant("L'Atelier d'Ana — Société « Générale »");
  first.AnnualRentPreTax = "12000";        // a number to SQLite
  first.BuildingSurface = "12,5";          // a text, a decimal comma
  first.BaseIndex = "101.25";
  first.IbanCode = "FR7630006000011234567890189";
  // This code ties the rest to the first tenant: the loops below look it up to add details and
  // revisions, and the payments, the statement's credit and the direct debits carry it too.
  first.AccountingCoding = "0041100";
  first.TenantAddress = "1 rue de l’Église\nbâtiment B";
  ASSERT_TRUE(file.add_tenant(first).done());
  CustomerDataCustomer second = tenant("Zoë 日本 🏠");
  second.RentPeriodicity = "Mensuelle";
  second.QuarterReview = "2eme Trimestre";
  ASSERT_TRUE(file.add_tenant(second).done());
  ASSERT_TRUE(file.add_tenant(tenant("Supprimé")).done());
  // Fourth of four, so that deleting row 3 below leaves a gap in the middle and not at the end.
  // Row ids 1, 2 and 4 remain, the "3 locataires" the copy later reports.
  ASSERT_TRUE(file.add_tenant(tenant("Dernier")).done());
  // NULLs, as another program leaves them, a gap in the row ids, and a
  // number that needs all its digits.
  ASSERT_TRUE(exec_sql(path, "UPDATE Customer SET PhoneNumber=NULL, LastIndex=NULL WHERE rowid=2;"
                             "UPDATE Customer SET NewIndex=0.1+0.2, FieldSurface=-0.0 WHERE rowid=1;"
                             "DELETE FROM Customer WHERE rowid=3"));
  // The field with an empty value is a row like the others: the copy is expected to count 3
  // fields, so dropping empty ones would show both in its message and in the dump.
  ASSERT_TRUE(file.write_company({}, {{"Nom", "SCI Velmora"}, {"Siret", "123 456 789 00012"},
                                      {"Vide", ""}})
                  .done());
  std::vector<TenantRow> rows;
  ASSERT_TRUE(file.read_tenants(rows).done());
  for (TenantRow& row : rows) {
    if (row.record.AccountingCoding != "0041100") continue;
    // `sme` is set to false because that is not its default, as the last test shows by setting it
    // to get a difference. A copy that dropped the flag would bring back the default and be
    // noticed.
    TenantDetails details;
    details.town = "Saint-Étienne 🏭";
    details.siren = "732829320";
    details.einvoice_address = "l'adresse « PDP »";
    details.sme = false;
    details.mandate_reference = "RUM-0041100/2026 'A'";
    details.mandate_signed = "2026-01-15";
    details.mandate_scheme = "B2B";
    details.mandate_sequence = "RCUR";
    details.debtor_iban = "FR7630004000031234567890143";
    details.debtor_bic = "BNPAFRPP";
    ASSERT_TRUE(
        file.update_tenant_and_details(row.identity, row.record, row.record, std::nullopt, details)
            .done());
  }
  std::vector<JournalEntry> issued;
  // The register gives the invoice numbers, so the reminders and direct debits below take them
  // from `issued`, whose three entries must all be there: indices 0, 1 and 2 are used.
  ASSERT_TRUE(file.issue_invoices(2027, {request("1", 1), request("2", 1), request("1", 2)}, issued)
                  .done());
  for (const SentReminder& sent : {SentReminder{issued[0].number, {2027, 2, 10}},
                                   SentReminder{issued[0].number, {2027, 3, 10}},
                                   SentReminder{issued[1].number, {2027, 2, 10}}})
    ASSERT_TRUE(file.record_reminder(sent).done());
  // The index values and a revision with its undo: a day known and not, a
  // quarter absent, a note.
  ASSERT_TRUE(file.add_index_values({{IndexSeries::ILC, {2026, 4}, 13681, CalendarDate{2027, 3, 20}},
                                     {IndexSeries::ICC, {2025, 1}, 215000, std::nullopt}})
                  .done());
  // Read again because the details were written since: the identity and record handed to
  // `apply_revision` should be those the register holds now, not those read before the update.
  ASSERT_TRUE(file.read_tenants(rows).done());
  const RevisionEntry revision = revision_2027();
  // The undo is a copy of the revision, with the same tenant and year, told apart by its kind and
  // note. Both are rows of RentRevision, hence "2 révisions de loyer" in the count, and the dump
  // needs Entry in its order to keep them in a fixed sequence.
  RevisionEntry undo = revision;
  undo.kind = RevisionKind::undo;
  undo.note = "Annulation « par erreur »";
  for (TenantRow& row : rows) {
    if (row.record.AccountingCoding != "0041100") continue;
    for (const RevisionEntry& entry : {revision, undo})
      ASSERT_TRUE(file.apply_revision(row.identity, row.record, row.record, entry).done());
  }
  // Two payments, one of them reversed.
  Payment paid;
  paid.tenant_code = "0041100";
  paid.date = {2027, 1, 5};
  paid.amount = 123456;
  paid.mode = PaymentMode::cheque;
  paid.account = 2;
  paid.reference = "Chèque « 42 »";
  paid.chosen_invoice = "2027-0002";
  ASSERT_TRUE(file.record_payment(paid).done());
  // The same object is recorded a second time with another amount and mode. The reversal that
  // follows uses `paid.id` after this second call, so it concerns the cash payment of 1 and not
  // the cheque.
  paid.amount = 1;
  paid.mode = PaymentMode::cash;
  ASSERT_TRUE(file.record_payment(paid).done());
  ASSERT_TRUE(file.record_reversal({paid.id, {2027, 1, 6}, "saisi deux fois"}).done());
  // A statement's lines imported, a credit paid by a tenant and a debit:
  // a copy that forgot them would import the statement's payments again.
  ImportedLine credit{"VIR|2027-01-07|A7", 1, {2027, 1, 7}, 55000, true, "VIR « Loyer » 2027-0002",
                      "FR7630006000011234567890189", "0041100", ""};
  ImportedLine debit{"FRAIS|2027-01-08", 2, {2027, 1, 8}, 1250, false, "Frais", "", "", ""};
  Payment by_bank;
  by_bank.tenant_code = "0041100";
  by_bank.date = {2027, 1, 7};
  by_bank.amount = 55000;
  by_bank.account = 1;
  // The credit brings a payment with it and the debit none, so two lines add one payment. With the
  // cheque and the cash payment that makes the "3 paiements" and "2 lignes de relevés" of the
  // count line.
  std::vector<StatementImport> statement = {{credit, by_bank, std::nullopt}, {debit, std::nullopt, std::nullopt}};
  ASSERT_TRUE(file.record_statement(statement).done());
  // Account 2's CSV layout: lost, each desk would have to choose it again.
  CsvColumns layout;
  layout.separator = ',';
  // No single amount column, but one for debits and one for credits: a layout with several values
  // to lose, including a negative one.
  layout.amount = -1;
  layout.debit = 3;
  layout.credit = 4;
  layout.date_format = "AAAA-MM-JJ";
  ASSERT_TRUE(file.write_statement_columns(2, layout).done());
  // Two collections asked, one of them returned.
  DirectDebit asked{issued[0].number, "V20270110120000000001", "0041100", 132000, {2027, 1, 15}, "B2B",
                    "RCUR", "RUM-0041100/2026 'A'", {2027, 1, 10}, false, "", ""};
  // Both debits share one message id and differ by invoice, so the message id alone does not
  // identify a row. The return is recorded by invoice number and concerns only this second one.
  DirectDebit other = asked;
  other.invoice_number = issued[2].number;
  ASSERT_TRUE(file.record_direct_debits({asked, other}).done());
  ASSERT_TRUE(file.record_debit_return(other.invoice_number, {2027, 1, 20}, "AM04 « refus »", std::nullopt).done());
}

std::string whole_dump(const std::string& path) {
  // Each table is sorted by columns that identify its rows, so the order in which a copy inserted
  // them does not matter, except for Customer, whose row order is itself compared. A table missing
  // from this list is not compared by any test that relies on it, so a new table of the register
  // belongs here.
  return dump(path, "Customer", "rowid") + "--\n" + dump(path, "Company", "Field") + "--\n" +
         dump(path, "Invoice", "Number") + "--\n" + dump(path, "TenantDetails", "AccountingCoding") +
         "--\n" + dump(path, "Reminder", "InvoiceNumber, SentDate") + "--\n" +
         dump(path, "IndexValue", "Series, Quarter") + "--\n" +
         dump(path, "RentRevision", "TenantKey, Year, Entry") + "--\n" +
         dump(path, "Payment", "Id") + "--\n" + dump(path, "PaymentReversal", "PaymentId") + "--\n" +
         dump(path, "StatementLine", "LineKey") + "--\n" + dump(path, "StatementColumns", "Account") + "--\n" +
         dump(path, "DirectDebit", "InvoiceNumber, MessageId");
}

}  // namespace

TEST(RegisterCopy, SqliteToTheServerAndBackGivesTheSameBytes) {
  TempDir dir;
  PgDatabase database;
  const std::string source = dir.file("registre.db"), back = dir.file("retour.db");
  fill(source);
  const std::string before = read_file(source);

  Outcome run = copie({source, database.uri()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The line counts the three tenants left after the deletion. It says nothing of details,
  // reminders, reversals, CSV layouts or direct debits, which is why the copy is also judged by
  // `whole_dump` further down.
  EXPECT_EQ(run.out, "Copie de « " + source + " » vers « " + database.uri() +
                         " » : 3 locataires, 3 champs de la société, 3 factures, 3 paiements, 2 indices de "
                         "référence, 2 révisions de loyer, 2 lignes de relevés.\n");
  EXPECT_EQ(read_file(source), before);  // the source untouched

  // On the server, every value a text, a NULL still NULL, an empty one ''.
  EXPECT_EQ(pg_query(database.uri(), "SELECT companyname, annualrentpretax, buildingsurface, "
                                     "newindex, rentperiodicity, rentreview FROM customer ORDER BY id").at(0),
            (std::vector<std::string>{"L'Atelier d'Ana — Société « Générale »", "12000", "12,5",
                                      "0.30000000000000004", "QUARTERLY", "APRIL"}));
  // quote_nullable prints an absent value as the word NULL and an empty one as two quotes, so the
  // two cannot be confused in the result. OFFSET 1 picks the second tenant, whose phone number and
  // last index `fill` set to NULL.
  EXPECT_EQ(pg_query(database.uri(), "SELECT quote_nullable(phonenumber), quote_nullable(lastindex), "
                                     "quote_nullable(tenantaddresscomplement) FROM customer "
                                     "ORDER BY id LIMIT 1 OFFSET 1").at(0),
            (std::vector<std::string>{"NULL", "NULL", "''"}));

  run = copie({database.uri(), back}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Copie de « " + database.uri() + " » vers « " + back +
                         " » : 3 locataires, 3 champs de la société, 3 factures, 3 paiements, 2 indices de "
                         "référence, 2 révisions de loyer, 2 lignes de relevés.\n");
  EXPECT_EQ(whole_dump(back), whole_dump(source));
  // Two dumps that lacked the same value would still be equal. These searches prove that the dump
  // really holds the accents, the emoji, the integer, the NULL and the long real.
  EXPECT_NE(whole_dump(source).find("text:'Saint-Étienne 🏭'"), std::string::npos);
  EXPECT_NE(whole_dump(source).find("text:'Annulation « par erreur »'"), std::string::npos);
  EXPECT_NE(whole_dump(source).find("integer:215000"), std::string::npos);
  EXPECT_NE(whole_dump(source).find("null:NULL"), std::string::npos);
  // quote writes 0.1+0.2 in exponent form, so its digits start with 3.0 and not with 0.3.
  EXPECT_NE(whole_dump(source).find("real:3.0000000000000004"), std::string::npos)
      << whole_dump(source);
  // A register made by the copy is its owner's alone, as velmora makes them.
  GStatBuf info;
  ASSERT_EQ(g_stat(back.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // And between two files, with nothing in between.
  const std::string twin = dir.file("jumeau.db");
  run = copie({source, twin}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(whole_dump(twin), whole_dump(source));
}

TEST(RegisterCopy, TheCountLineNamesIndexValuesRevisionsAndStatementLinesOnceThereAreAny) {
  // `told` completes the sentence, full stop included: a lone "." when nothing is added, else a
  // comma and the extra count. Since no case has payments, the expected line also shows that a
  // count of zero payments is left out.
  struct Case {
    const char* what;
    std::function<void(SqliteRegister&)> add;
    const char* told;  // after "1 locataire, 0 champ de la société, 0 facture"
  };
  const auto revised = [](SqliteRegister& file) {
    std::vector<TenantRow> rows;
    ASSERT_TRUE(file.read_tenants(rows).done());
    ASSERT_TRUE(file.apply_revision(rows.at(0).identity, rows[0].record, rows[0].record, revision_2027()).done());
  };
  const std::vector<Case> cases = {
      {"nothing more", [](SqliteRegister&) {}, "."},
      {"an index value",
       [](SqliteRegister& file) {
         ASSERT_TRUE(file.add_index_values({{IndexSeries::ILC, {2026, 4}, 13681, std::nullopt}}).done());
       },
       ", 1 indice de référence."},
      {"a revision", revised, ", 1 révision de loyer."},
      {"a statement's debit",
       [](SqliteRegister& file) {
         ImportedLine debit{"FRAIS|2027-01-08", 2, {2027, 1, 8}, 1250, false, "Frais", "", "", ""};
         std::vector<StatementImport> statement = {{debit, std::nullopt, std::nullopt}};
         ASSERT_TRUE(file.record_statement(statement).done());
       },
       ", 1 ligne de relevé."},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    TempDir dir;
    const std::string source = dir.file("registre.db"), copy = dir.file("copie.db");
    {
      // The register lives in a block of its own, so it is destroyed before velmora-copie opens
      // the same file.
      SqliteRegister file{Text(source)};
      ASSERT_EQ(file.create(), 0);
      CustomerDataCustomer coded = tenant("Bati Ouest");
      // The code that `revision_2027` names; the case with a revision needs a tenant that bears
      // it.
      coded.AccountingCoding = "0041100";
      ASSERT_TRUE(file.add_tenant(coded).done());
      one.add(file);
    }
    const Outcome run = copie({source, copy}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Copie de « " + source + " » vers « " + copy +
                           " » : 1 locataire, 0 champ de la société, 0 facture" + one.told + "\n");
  }
}

// One row in any of the three tables is enough to refuse, with status 1. Each destination is
// compared with its state before the run, since a refusal that came after a first write would be
// as bad as none.
TEST(RegisterCopy, ADestinationThatHoldsAnythingIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const std::string source = dir.file("registre.db");
  fill(source);

  // A file with one tenant, one with only the company, one with only an invoice.
  for (const char* what : {"tenant", "company", "invoice"}) {
    SCOPED_TRACE(what);
    const std::string full = dir.file(std::string(what) + ".db");
    SqliteRegister file{Text(full)};
    ASSERT_EQ(file.create(), 0);
    std::vector<JournalEntry> issued;
    if (std::string(what) == "tenant") {
      ASSERT_TRUE(file.add_tenant(tenant("Déjà là")).done());
    } else if (std::string(what) == "company") {
      ASSERT_TRUE(file.write_company({}, {{"Nom", "X"}}).done());
    } else {
      ASSERT_TRUE(file.issue_invoices(2026, {request("9", 12)}, issued).done());
    }
    const std::string before = read_file(full);
    const Outcome run = copie({source, full}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("velmora-copie : la destination n'a pas été remplie : elle contient "
                           "déjà "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(full), before);
  }

  // The same on a server, whose rows keep their versions.
  struct ServerCase {
    const char* what;
    const char* told;  // the destination's counts as said
  };
  for (const ServerCase& one :
       {ServerCase{"tenant", "1 locataire, 0 champ de la société et 0 facture"},
        ServerCase{"company", "0 locataire, 1 champ de la société et 0 facture"},
        ServerCase{"invoice", "0 locataire, 0 champ de la société et 1 facture"}}) {
    SCOPED_TRACE(one.what);
    PgDatabase database;
    {
      PostgresRegister desk(database.uri());
      std::vector<JournalEntry> issued;
      if (std::string(one.what) == "tenant")
        ASSERT_TRUE(desk.add_tenant(tenant("Déjà là")).done());
      else if (std::string(one.what) == "company")
        ASSERT_TRUE(desk.write_company({}, {{"Nom", "X"}}).done());
      else
        ASSERT_TRUE(desk.issue_invoices(2026, {request("9", 12)}, issued).done());
    }
    // One row of three texts, so a single comparison covers all three tables; string_agg gives
    // NULL for a table without rows. With id and version included, a tenant rewritten with the
    // same values would still show if its version moved. No ORDER BY is needed, as a table holds
    // at most one row here.
    const std::string everything =
        "SELECT (SELECT string_agg(id || ' ' || version || ' ' || companyname, ',') FROM customer), "
        "(SELECT string_agg(field || value, ',') FROM company), "
        "(SELECT string_agg(number || content, ',') FROM invoice)";
    const PgRows before = pg_query(database.uri(), everything);
    const Outcome run = copie({source, database.uri()}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("elle contient déjà ") + one.told +
                           " : la copie ne se fait que dans un registre vide"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(pg_query(database.uri(), everything), before);
  }

  // A file that is no register is not touched at all.
  const std::string other = dir.file("notes.txt");
  write_file(other, "pas un registre\n");
  const Outcome refused = copie({source, other}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("n'est pas un registre de locataires"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(other), "pas un registre\n");
}

// The way opposite to the first test: values begin as text on the server and meet the file's
// numeric columns. "1200" is stored as a real and must read back without a decimal part, while
// "101.50" loses its last zero and reads back as "101.5".
TEST(RegisterCopy, ValuesTypedOnTheServerComeBackTheSameFromAFile) {
  TempDir dir;
  PgDatabase database;
  {
    PostgresRegister desk(database.uri());
    CustomerDataCustomer typed = tenant("Saisi au bureau");
    typed.AnnualRentPreTax = "1200";
    typed.BaseIndex = "101.50";
    typed.TenantPostalCode = "01000";  // a text column: kept as typed
    ASSERT_TRUE(desk.add_tenant(typed).done());
  }
  const std::string file = dir.file("poste.db");
  const Outcome run = copie({database.uri(), file}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("comme des nombres"), std::string::npos) << run.out;
  // Kept as numbers by the file, given back as the server gives them.
  EXPECT_EQ(query(file, "SELECT typeof(AnnualRentPreTax), typeof(BaseIndex) FROM Customer")[0],
            (std::vector<std::string>{"real", "real"}));
  SqliteRegister copied{Text(file)};
  std::vector<TenantRow> rows;
  ASSERT_TRUE(copied.read_tenants(rows).done());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.AnnualRentPreTax, std::string("1200"));
  EXPECT_EQ(rows[0].record.BaseIndex, std::string("101.5"));
  EXPECT_EQ(rows[0].record.TenantPostalCode, std::string("01000"));
}

// Three exit statuses are kept apart: 2 for a wrong command line, with the usage on standard
// error; 0 for --help, with the usage on standard output; 1 for a copy that was asked for properly
// but cannot be made.
TEST(RegisterCopy, RefusesWhatItCannotUseAndSaysWhyInFrench) {
  TempDir dir;
  const std::string source = dir.file("registre.db");
  fill(source);
  Outcome run = copie({source}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Usage : velmora-copie SOURCE DESTINATION"), std::string::npos);
  run = copie({"--help"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage : velmora-copie SOURCE DESTINATION"), std::string::npos);

  // A host that starts with a slash is a socket directory to PostgreSQL, and this one does not
  // exist, so no server can answer. The message must speak of the password in the address, without
  // repeating it.
  run = copie({source, "postgresql://compta:secret@/velmora?host=/nonexistent"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("mot de passe"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;

  run = copie({dir.file("absent.db"), dir.file("copie.db")}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("n'existe pas"), std::string::npos) << run.err;
  // A failed copy leaves no empty destination behind. The case of the bare server below uses the
  // same path and counts on its absence.
  EXPECT_FALSE(g_file_test(dir.file("copie.db").c_str(), G_FILE_TEST_EXISTS));

  run = copie({source, source}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("le même registre"), std::string::npos) << run.err;

  // A server that holds no register is a source of nothing, and stays so.
  PgDatabase bare;
  run = copie({bare.uri(), dir.file("copie.db")}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ne contient pas de registre"), std::string::npos) << run.err;
  // Reading from the server must not create the register's tables there: the public schema still
  // has none after the run.
  EXPECT_EQ(pg_query(bare.uri(), "SELECT count(*) FROM pg_tables WHERE schemaname='public'").at(0).at(0), "0");
  EXPECT_FALSE(g_file_test(dir.file("copie.db").c_str(), G_FILE_TEST_EXISTS));
}

TEST(RegisterCopy, TheCheckTellsAbsentFromEmptyAndEveryOtherDifference) {
  StoredRegister written;
  // One tenant of 32 columns, all empty and none absent. Columns go by position: 1 is the company
  // name quoted in the message, 3 is TenantAddress, and 15 serves below as a number.
  written.tenants.push_back(std::vector<Text>(32, std::string()));
  written.tenants[0][1] = "Bati Ouest";
  StoredRegister back = written;
  EXPECT_EQ(stored_difference(written, back), std::nullopt);

  back.tenants[0][3].reset();
  const auto absent = stored_difference(written, back);
  ASSERT_TRUE(absent);
  // The message counts tenants from 1, so index 0 is "n° 1", and it says "absente" for a missing
  // value where an empty one appears as empty guillemets.
  EXPECT_EQ(*absent, "le locataire n° 1 (« Bati Ouest ») relit absente dans TenantAddress au lieu "
                     "de «  »");

  back = written;
  back.tenants[0][15] = "1200.0";
  written.tenants[0][15] = "1200";
  EXPECT_TRUE(stored_difference(written, back));
  std::size_t numbers = 0;
  // std::stod throws on a text that is no number, so this comparison can only be asked about
  // values that look like one. "1200" and "1200.0" are equal to it, and `numbers` counts that one
  // pair accepted as numbers.
  auto same = [](const std::string& a, const std::string& b) { return std::stod(a) == std::stod(b); };
  EXPECT_EQ(stored_difference(written, back, same, &numbers), std::nullopt);
  EXPECT_EQ(numbers, 1u);
  // An empty value is never taken for a number.
  written.tenants[0][15] = "";
  back.tenants[0][15] = "0";
  // Were the empty text handed to `same`, std::stod would throw; a plain difference has to be
  // reported instead.
  EXPECT_TRUE(stored_difference(written, back, same, &numbers));

  // `back` is made equal to `written` again before each change, so every check below sees exactly
  // one difference and cannot pass thanks to an earlier one.
  back = written;
  back.company["Nom"] = "X";
  EXPECT_TRUE(stored_difference(written, back));
  back = written;
  back.journal.emplace_back();
  EXPECT_TRUE(stored_difference(written, back));
  back = written;
  back.tenants.pop_back();
  EXPECT_TRUE(stored_difference(written, back));
  back = written;
  back.details.emplace_back();
  EXPECT_TRUE(stored_difference(written, back));
  // Now both sides have one entry of details, so the difference comes from the content of a field
  // and no longer from the number of entries.
  written.details.emplace_back();
  back = written;
  back.details[0].sme = false;
  EXPECT_TRUE(stored_difference(written, back));

  // The tables copied row by row: a row missing, or one that differs, named by its key.
  written.reminders = {{std::string("2027-0001"), std::string("2027-02-10")}};
  back = written;
  back.reminders.clear();
  EXPECT_EQ(stored_difference(written, back), "la destination relit 0 relances au lieu de 1");
  back = written;
  back.reminders[0][1] = "2027-02-11";
  // The key shown is that of the row as written, with 2027-02-10, and not the date 2027-02-11 that
  // was read back.
  EXPECT_EQ(stored_difference(written, back),
            "la ligne « 2027-0001, 2027-02-10 » des relances ne se relit pas telle qu'elle a été écrite");
}
