/*
 * Keeps the register in a PostgreSQL database over one libpq session, driven by a GLib main
 * context. Reads go through read_with, which runs them once more on a new session when the
 * connection drops; desk edits go through write_once, which settles by a token whether a write
 * with a lost answer was committed. The rules themselves sit in functions that take a steps
 * interface, for which the structs here supply the SQL. Commits of other desks arrive as
 * notifications, gather in pending flags and leave through dispatch. After a loss, a timer starts
 * attempts until take_session installs a new session.
 */
#include "register/postgres_register.h"
#include "register/direct_debit_write.h"
#include "register/statement_write.h"
#include "register/stored_form.h"

#include "billing/billing_type.h"
#include "billing/display_text.h"
#include "register/overview_rows.h"
#include "register/company_write.h"
#include "register/file_schema.h"
#include "register/schema_steps.h"
#include "register/indexation_write.h"
#include "register/invoice_numbering.h"
#include "register/register_tables.h"
#include "register/register_traces.h"
#include "register/register_wording.h"
#include "register/register_wait.h"
#include "register/tenant_details_write.h"
#include "register/tenant_write.h"

#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

using register_wording::kCompanyConflict;
using register_wording::kTenantConflict;
const char* const kPasswordRefused =
    "la connexion au serveur ne doit pas contenir de mot de passe : mettez-le dans ~/.pgpass "
    "ou dans le fichier des services (~/.pg_service.conf)";
const char* const kUnanswered =
    "la connexion au serveur a été perdue pendant l'enregistrement, qui a peut-être été fait : "
    "réessayez quand le serveur sera revenu, il ne sera pas fait deux fois";
// A reconnection from the retry timer is given up after this long.
constexpr gint64 kAttemptMicroseconds = 10'000'000;

// libpq's messages may run over several lines and end with a newline; cutting at the first one
// lets the text stand inside a sentence. A null text gives an empty string.
std::string first_line(const char* text) {
  std::string line = text ? text : "";
  const auto end = line.find('\n');
  if (end != std::string::npos) line.erase(end);
  return line;
}

// Names are not quoted: the server folds them, and psql users type them
// as they are.
const std::string& column_list() {
  // Built once from the record's own column table, so that the SELECT, the INSERT and the reading
  // loop in record_of share one order. A column added to that table enters all three together.
  static const std::string list = [] {
    std::string names;
    for (const auto& column : CustomerDataCustomer::columns)
      names += std::string(names.empty() ? "" : ", ") + column.name;
    return names;
  }();
  return list;
}

// placeholders(1, 3) gives "$1, $2, $3", and a count of 0 gives an empty text. The values bound
// beside it must come in the same order, since $n takes the nth of them.
std::string placeholders(int first, int count) {
  std::string marks;
  for (int i = 0; i < count; ++i)
    marks += std::string(i ? ", $" : "$") + std::to_string(first + i);
  return marks;
}

// Every step of the schema, as the server makes a register afresh.
std::string every_step() {
  std::string sql;
  // Each change is closed with a semicolon because the whole is sent as one script.
  for (const auto& step : schema_steps::steps())
    for (const auto& change : step.changes) sql += change.server() + ";";
  return sql;
}

// The tables written out here are created only when absent, the functions are replaced, and each
// trigger is dropped before it is created, so these parts can meet tables that exist. The version
// trigger adds 1 at each UPDATE of a tenant: a row shown at version 3 and changed by someone since
// stands at 4, and an edit that asks for version 3 finds no row. That is how the tenant writes
// below notice a conflict.
const std::string& schema_sql() {
  static const std::string sql = [] {
    std::string columns;
    for (const auto& column : CustomerDataCustomer::columns)
      columns += std::string(", ") + column.name + " text";
    // The server delivers what pg_notify sends only when the transaction commits, so a write
    // rolled back tells nobody. A change to tenant 12 sends "tenant 12", while the table triggers
    // send the word given as their argument, once per statement however many rows it touched.
    // collect_notifications must know each of these texts; it takes one it does not know as a
    // change of everything.
    return
        // An identity is never reused: a key names one tenant for good.
        "CREATE TABLE IF NOT EXISTS customer (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
        "version bigint NOT NULL DEFAULT 1" + columns + ");" +
        register_tables::company().server_create() + ";" +
        register_tables::journal().server_create() + ";"
        // Which writes were committed, so that one whose answer was lost is
        // never done twice.
        // The schema's version, in one row; a register made afresh has the
        // program's.
        "CREATE TABLE IF NOT EXISTS velmora_schema (version integer NOT NULL);"
        "INSERT INTO velmora_schema (version) SELECT " + std::to_string(FileSchema::kVersion) +
        " WHERE NOT EXISTS (SELECT 1 FROM velmora_schema);" + every_step() +
        "CREATE TABLE IF NOT EXISTS applied_write (token text PRIMARY KEY, tenant_id bigint, "
        "version bigint, at timestamptz NOT NULL DEFAULT now());"
        "CREATE OR REPLACE FUNCTION velmora_next_version() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN NEW.version := OLD.version + 1; RETURN NEW; END$$;"
        "CREATE OR REPLACE FUNCTION velmora_tell_tenant() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN IF TG_OP = 'DELETE' THEN "
        "PERFORM pg_catalog.pg_notify('velmora_register', 'tenant ' || OLD.id); ELSE "
        "PERFORM pg_catalog.pg_notify('velmora_register', 'tenant ' || NEW.id); END IF; "
        "RETURN NULL; END$$;"
        "CREATE OR REPLACE FUNCTION velmora_tell_table() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN PERFORM pg_catalog.pg_notify('velmora_register', TG_ARGV[0]); "
        "RETURN NULL; END$$;"
        "DROP TRIGGER IF EXISTS velmora_version ON customer;"
        "CREATE TRIGGER velmora_version BEFORE UPDATE ON customer FOR EACH ROW "
        "EXECUTE FUNCTION velmora_next_version();"
        "DROP TRIGGER IF EXISTS velmora_tell_tenant ON customer;"
        "CREATE TRIGGER velmora_tell_tenant AFTER INSERT OR UPDATE OR DELETE ON customer "
        "FOR EACH ROW EXECUTE FUNCTION velmora_tell_tenant();"
        "DROP TRIGGER IF EXISTS velmora_tell_everything ON customer;"
        "CREATE TRIGGER velmora_tell_everything AFTER TRUNCATE ON customer "
        "FOR EACH STATEMENT EXECUTE FUNCTION velmora_tell_table('everything');"
        "DROP TRIGGER IF EXISTS velmora_tell_company ON company;"
        "CREATE TRIGGER velmora_tell_company AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
        "ON company FOR EACH STATEMENT EXECUTE FUNCTION velmora_tell_table('company');"
        "DROP TRIGGER IF EXISTS velmora_tell_journal ON invoice;"
        "CREATE TRIGGER velmora_tell_journal AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
        "ON invoice FOR EACH STATEMENT EXECUTE FUNCTION velmora_tell_table('journal');";
  }();
  return sql;
}

// to_regclass gives null for a missing table instead of an error, so this can be asked of an empty
// database. The triggers are counted by name on the three tables and must come to 5: without them
// versions would stand still or other desks would not be told. A register that passes is opened
// without needing the right to create anything.
const char* const kSchemaPresent =
    "SELECT to_regclass('customer') IS NOT NULL AND to_regclass('company') IS NOT NULL "
    "AND to_regclass('invoice') IS NOT NULL AND to_regclass('applied_write') IS NOT NULL "
    "AND (SELECT count(*) FROM pg_catalog.pg_trigger WHERE NOT tgisinternal "
    "AND tgname IN ('velmora_version', 'velmora_tell_tenant', 'velmora_tell_everything', "
    "'velmora_tell_company', 'velmora_tell_journal') AND tgrelid IN (to_regclass('customer'), "
    "to_regclass('company'), to_regclass('invoice'))) = 5";

// At most 18 digits, so that std::stoll cannot overflow: the largest signed 64-bit number,
// 9223372036854775807, has 19. A sign, a blank or an empty text fails too. It guards both
// conversions here and versions bound to a bigint, where other text would make the server raise an
// error.
bool all_digits(const std::string& text) {
  return !text.empty() && text.size() < 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every column of one row of a result, as texts.
std::vector<Text> result_row(const PGresult* result, int row) {
  std::vector<Text> values;
  for (int i = 0; i < PQnfields(result); ++i) values.push_back(pq_text(result, row, i));
  return values;
}

// Columns 2 on of a row of "SELECT id, version, <columns>".
CustomerDataCustomer record_of(const PGresult* result, int row, int first) {
  // `first` is the position of the record's first column in the row: 2 after "id, version", and 1
  // in overview_reader, which selects no version. The columns must follow in the order of
  // column_list.
  CustomerDataCustomer record;
  // A number as a file gives it, whoever wrote it here.
  for (std::size_t i = 0; i < CustomerDataCustomer::columns.size(); ++i)
    record.*CustomerDataCustomer::columns[i].member = stored_form(
        CustomerDataCustomer::columns[i].type, pq_text(result, row, first + static_cast<int>(i)));
  take_stored_words(record);
  return record;
}

JournalEntry entry_of(const PGresult* result, int row) {
  // The values are handed over by position, without names, so the row must come from a select that
  // lists the journal's columns in the order journal_entry reads them.
  std::vector<Text> values;
  for (int i = 0; i < PQnfields(result); ++i) values.push_back(pq_text(result, row, i));
  JournalEntry entry;
  register_tables::journal_entry(values, entry);
  return entry;
}

// One text from many, so that two different writes never share it.
std::string fingerprint_of(const char* kind, const std::vector<Text>& values) {
  // Each value is written with its length, so that neighbours cannot run together: "ab", "c" gives
  // 2:ab then 1:c, while "a", "bc" gives 1:a then 2:bc. An absent value has a mark of its own and
  // so differs from an empty one, which gives 0: and nothing after it.
  std::string print = kind;
  for (const Text& value : values) {
    print += value ? "\x1f" + std::to_string(value->size()) + ":" + *value : std::string("\x1e");
  }
  return print;
}

// A random UUID, since the token is the primary key of applied_write and desks choose theirs
// without asking each other. GLib's text is copied before it is freed.
std::string new_token() {
  gchar* uuid = g_uuid_string_random();
  std::string token = uuid;
  g_free(uuid);
  return token;
}

// The context takes a reference of its own, and the caller keeps the one from creation. A pointer
// kept in a member therefore stays valid after the source has left the context, and whoever clears
// the member must drop that reference.
GSource* attach(GSource* source, GMainContext* context, GSourceFunc callback, gpointer data) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, context);
  return source;
}

// A file descriptor source calls back with the descriptor and condition.
GSourceFunc fd_callback(GUnixFDSourceFunc callback) {
  // GLib stores one general callback type and calls it back through the type that suits the
  // source. The step through void (*)() is there because a direct cast between unlike function
  // types draws a compiler warning.
  return reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback));
}

// Takes the source out of its context, drops the member's reference and clears the pointer, so
// that a second call finds null and does nothing. A callback that ends by returning
// G_SOURCE_REMOVE needs only the unref, as GLib takes the source out itself.
void destroy(GSource*& source) {
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

// rfind with position 0 tests the beginning alone, so "service=office" is a server, while a text
// with "service=" further on is not. Nothing here says that the text is well formed:
// connection_text_problem does that.
bool names_a_server(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0 ||
         text.rfind("service=", 0) == 0;
}

// Returns nothing when the text can be used, otherwise the sentence to show. libpq's own parser
// goes first, then the search for a password, then the accepted forms and the ban on blanks. No
// connection is opened for any of this, so the constructor can call it before trying the server.
std::optional<std::string> connection_text_problem(const std::string& text) {
  if (text.empty()) return std::string("aucune connexion au serveur n'est donnée");
  char* error = nullptr;
  PgOptions options(PQconninfoParse(text.c_str(), &error));
  if (!options) {
    std::string reason = "la connexion au serveur « " + shortened(without_password(text)) +
                         " » est illisible";
    // PQconninfoParse allocates this message and leaves it null when memory ran out, hence the
    // test before it is used. It belongs to the caller, who gives it back with PQfreemem.
    if (error) reason += " : " + first_line(error);
    PQfreemem(error);
    return reason;
  }
  // The array ends at an entry with a null keyword, and `val` is null for an option that the text
  // does not set. Looking at the parsed options finds a password in whichever way libpq understood
  // it.
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
    if (std::string(option->keyword) == "password" && option->val) return std::string(kPasswordRefused);
  if (text.rfind("service=", 0) != 0 && !names_a_server(text))
    return "« " + shortened(text) + " » n'est ni une adresse postgresql:// ni service=nom";
  if (text.find_first_of(" \t\r\n") != std::string::npos)
    return "la connexion au serveur doit tenir en un seul mot : une adresse postgresql:// ou "
           "service=nom";
  // user:secret@host, even where the parser would read it otherwise.
  if (const auto scheme = text.find("://"); scheme != std::string::npos) {
    const std::string rest = text.substr(scheme + 3);
    const std::string authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos)
      return std::string(kPasswordRefused);
  }
  return std::nullopt;
}

std::string without_password(const std::string& text) {
  std::string shown = text;
  if (const auto scheme = shown.find("://"); scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = shown.find_first_of("/?", start);
    const std::string authority = shown.substr(start, end == std::string::npos ? end : end - start);
    const auto at = authority.rfind('@');
    const auto colon = at == std::string::npos ? at : authority.substr(0, at).find(':');
    // With an @ but no colon before it there is only a user name, and nothing is replaced. The
    // offsets count from `start`, because `authority` is a piece cut out of `shown`.
    if (colon != std::string::npos) shown.replace(start + colon + 1, at - colon - 1, "****");
  }
  // password=... as a URI parameter or a keyword.
  for (std::size_t at = shown.find("password="); at != std::string::npos;
       at = shown.find("password=", at + 1)) {
    if (at > 0 && std::string("?& \t").find(shown[at - 1]) == std::string::npos) continue;
    const std::size_t value = at + 9;
    const std::size_t end = shown.find_first_of("& \t", value);
    shown.replace(value, (end == std::string::npos ? shown.size() : end) - value, "****");
  }
  return shown;
}

// An unusable text is kept in `refused`, which reconnect and start_retry_timer test, so that it is
// not tried again. A server that cannot be reached only fills `lost`: the object is still usable,
// its operations answer "unavailable", and reconnect or the timer started by watch may succeed
// later.
PostgresRegister::PostgresRegister(std::string connection, ServerUse how)
    : connection_text(std::move(connection)), use(how) {
  // The sources made later are attached to the context of the thread that constructs the register,
  // so their callbacks run wherever that context is iterated. The destructor drops this reference.
  context = g_main_context_ref_thread_default();
  printed = without_password(connection_text);
  refused = connection_text_problem(connection_text);
  if (refused) {
    lost = refused;
    register_traces::open_failed("Error : %d : %s\n", CONNECTION_BAD, *refused);
    return;
  }
  if (!connect_now()) register_traces::open_failed("Error : %d : %s\n", CONNECTION_BAD, *lost);
}

// `alive` is set to false before anything else: a dispatch under way has its own copy of that
// pointer and reads it after telling its listeners, and the callbacks of when_no_wait test it too.
// The sources go before the context, because their callbacks hold a bare pointer to this object.
PostgresRegister::~PostgresRegister() {
  *alive = false;
  destroy(socket_source);
  destroy(retry_source);
  destroy(dispatch_source);
  destroy(attempt_source);
  g_main_context_unref(context);
}

std::string PostgresRegister::description() const {
  return "serveur PostgreSQL " + displayable(printed);
}

int PostgresRegister::server_process() const { return session ? own_process : 0; }

// --- The session ---------------------------------------------------------

namespace {

// The user's text, and around it what the register needs whatever it says:
// a time limit on connecting that the text may change, and UTF-8 always.
PGconn* open_connection(const std::string& text) {
  // The 1 in the call below makes libpq read the dbname entry as a whole connection text. When a
  // keyword comes twice the later one wins: connect_timeout stands before the text and yields to
  // it, while client_encoding stands after it and overrides it. Moving an entry across dbname
  // changes who decides.
  const char* const keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                                  "client_encoding", nullptr};
  const char* const values[] = {"10", "velmora", text.c_str(), "UTF8", nullptr};
  // Gives null when memory ran out, and a connection that is already CONNECTION_BAD when it failed
  // at once. Callers look for both before they poll.
  PGconn* connection = PQconnectStartParams(keywords, values, 1);
  // The server's notices ("trigger does not exist, skipping") are for a
  // developer, not for the user's terminal.
  if (connection)
    PQsetNoticeProcessor(
        connection, [](void*, const char* message) { g_debug("%s", message); }, nullptr);
  return connection;
}

}  // namespace

// Waits for the connection in place, and returns true with a session installed or false. An
// attempt running in the background is dropped first, so that two connections are not in the
// making together. When some other wait is already under way it gives up at once rather than start
// a second wait inside the first.
bool PostgresRegister::connect_now() {
  abandon_attempt();
  if (RegisterWait::under_way()) return false;
  PgConnection connection(open_connection(connection_text));
  // Polled with the main loop running, as every answer is awaited.
  PostgresPollingStatusType status =
      connection && PQstatus(connection.get()) != CONNECTION_BAD ? PGRES_POLLING_WRITING
                                                                 : PGRES_POLLING_FAILED;
  // 10,000,000 microseconds are 10 seconds, and they cover the whole connection, not each poll.
  // Only a wait that ends as `retried` starts the time afresh.
  gint64 deadline = g_get_monotonic_time() + kAttemptMicroseconds;
  while (status == PGRES_POLLING_READING || status == PGRES_POLLING_WRITING) {
    const int fd = PQsocket(connection.get());
    if (fd < 0) {
      status = PGRES_POLLING_FAILED;
      break;
    }
    const RegisterWait::End end = RegisterWait::for_socket(
        fd, status == PGRES_POLLING_READING ? G_IO_IN : G_IO_OUT,
        deadline, RegisterWait::Cause::server);
    if (end == RegisterWait::End::retried) {
      deadline = g_get_monotonic_time() + kAttemptMicroseconds;
    } else if (end != RegisterWait::End::ready) {
      RegisterWait::over();
      lost = "le serveur du registre ne répond pas";
      return false;
    }
    // libpq wants this called once the socket is ready in the direction its previous answer asked
    // for; the new answer says which direction to wait for next, or that the connection is made or
    // has failed.
    status = PQconnectPoll(connection.get());
  }
  RegisterWait::over();
  if (status != PGRES_POLLING_OK) {
    lost = "le serveur du registre est injoignable : " +
           first_line(connection ? PQerrorMessage(connection.get()) : "mémoire épuisée");
    return false;
  }
  // The connection becomes the session only after it has been prepared. If that fails,
  // `connection` closes it on return and the object stays without a session, with the reason in
  // `lost`.
  if (auto problem = prepare_session(connection.get())) {
    lost = *problem;
    return false;
  }
  take_session(std::move(connection));
  return true;
}

// Readies a connection for use: time limits, schema, listening, rights, then version. A returned
// text means that the connection cannot be used. A register that can only be read is no problem
// here: it returns nothing and puts the reason in `read_only`, which the writing methods test.
// upgrade calls this again on the running session to renew what it says.
std::optional<std::string> PostgresRegister::prepare_session(PGconn* connection) {
  PgOutcome outcome;
  auto failed = [&](const char* what) {
    return std::string(what) + " : " + outcome.message;
  };
  // set_config is used because SET takes no bound values. The last argument, false, makes the
  // setting last for the session; true would drop it at the end of the transaction.
  pq_run(connection, "SELECT pg_catalog.set_config('lock_timeout', $1, false)",
         {std::string(kLockTimeout)}, outcome);
  if (!outcome.ok) return failed("le serveur refuse la session");
  pq_run(connection, "SELECT pg_catalog.set_config('statement_timeout', $1, false)",
         {std::string(kStatementTimeout)}, outcome);
  if (!outcome.ok) return failed("le serveur refuse la session");
  // A source leaves here, before ensure_schema could create tables in it and before any listening
  // is set up.
  if (use == ServerUse::source) {
    // A copy's source is only read: let the server see to it.
    pq_run(connection, "SET default_transaction_read_only = on", {}, outcome);
    if (!outcome.ok) return failed("le serveur refuse la session");
    read_only = "le registre est ouvert en lecture seule, pour une copie";
    return std::nullopt;
  }
  // Must come before the questions about rights: has_table_privilege raises an error for a table
  // that does not exist.
  if (auto problem = ensure_schema(connection)) return problem;
  // Before the first read: whatever is committed after it is told.
  pq_run(connection, std::string("LISTEN ") + kChannel, {}, outcome);
  // A server that only reads (a standby) has no changes to tell: it is read.
  if (!outcome.ok && outcome.sqlstate != "25006")
    return failed("le serveur refuse d'annoncer les changements");

  PgResult rights = pq_run(connection,
                           "SELECT current_setting('transaction_read_only'), "
                           "has_table_privilege('customer', 'INSERT'), "
                           "has_table_privilege('customer', 'UPDATE'), "
                           "has_table_privilege('customer', 'DELETE')",
                           {}, outcome);
  // Cleared because this runs again for each new session: someone who has been given more rights,
  // or a server that accepts writes again, gets a register that can be modified without restarting
  // the program.
  read_only.reset();
  if (outcome.ok && PQntuples(rights.get()) == 1) {
    if (pq_text(rights.get(), 0, 0) == "on")
      read_only = "le serveur n'accepte que la lecture : le registre ne peut pas y être modifié";
    else if (pq_text(rights.get(), 0, 1) != "t" || pq_text(rights.get(), 0, 2) != "t" ||
             pq_text(rights.get(), 0, 3) != "t")
      read_only = "le serveur ne vous donne pas le droit de modifier le registre";
  }
  // A token is needed only while its desk may still ask what became of a write, so old rows are
  // cleared to keep the table from growing without end. A register that cannot be written skips
  // this, and a failure here does not keep the session from being taken.
  if (!read_only)
    pq_run(connection, "DELETE FROM applied_write WHERE at < now() - interval '30 days'", {},
           outcome);
  // Last, because a version that is unknown or too old replaces whatever reason was put in
  // `read_only` above.
  return look_at_version(connection);
}

namespace {
// From `from` on; a server register is never made at 0, and one made
// before versions were recorded gains the table that records them.
std::string steps_from(int from) {
  // Step i leads from version i to i + 1: from version 1 to a version 3, the steps at positions 1
  // and 2 run. The final DELETE empties the version table, and upgrade inserts the new number in
  // the same transaction, so that one row remains.
  std::string sql = "CREATE TABLE IF NOT EXISTS velmora_schema (version integer NOT NULL);";
  for (int step = from; step < schema_steps::kVersion; ++step)
    for (const auto& change : schema_steps::steps()[static_cast<std::size_t>(step)].changes)
      sql += change.server() + ";";
  return sql + "DELETE FROM velmora_schema;";
}

// Goes through the same steps as steps_from, in words for the user, and must cover the same range.
// From version 1 the list opens with the version table, since that is when steps_from has to
// create it.
std::string steps_said(int from) {
  std::string said = from == 1 ? "une table velmora_schema, qui garde ce numéro" : "";
  for (int step = from; step < schema_steps::kVersion; ++step)
    said += std::string(said.empty() ? "" : ", ") + schema_steps::steps()[static_cast<std::size_t>(step)].said;
  return said + " ; aucun locataire, aucun champ de la société ni aucune facture n'est modifié";
}

// The command is meant to be pasted into a terminal: without quotes the shell would give its own
// meaning to characters such as & or ? in an address. GLib's text is copied, then freed.
std::string shell_quoted(const std::string& text) {
  gchar* quoted = g_shell_quote(text.c_str());
  std::string line = quoted;
  g_free(quoted);
  return line;
}
}  // namespace

// Fills `version_found` and perhaps `read_only`; a text comes back only when the server could not
// be asked. A register without a version table counts as version 1. An empty table, or a text that
// is not 1 to 7 digits, gives -1; seven digits also keep std::stoi within its range. A known but
// older version can be read, and waits for upgrade before it is modified.
std::optional<std::string> PostgresRegister::look_at_version(PGconn* connection) {
  PgOutcome outcome;
  PgResult present = pq_run(connection, "SELECT to_regclass('velmora_schema') IS NOT NULL", {}, outcome);
  if (!outcome.ok) return "le registre du serveur n'a pas pu être lu : " + outcome.message;
  version_found = 1;
  if (pq_text(present.get(), 0, 0) == "t") {
    PgResult found = pq_run(connection, "SELECT max(version) FROM velmora_schema", {}, outcome);
    if (!outcome.ok) return "le registre du serveur n'a pas pu être lu : " + outcome.message;
    const Text text = pq_text(found.get(), 0, 0);
    version_found = text && all_digits(*text) && text->size() < 8 ? std::stoi(*text) : -1;
  }
  if (!FileSchema::known(version_found))
    read_only = FileSchema::unknown_reason(version_found);
  else if (version_found < FileSchema::kVersion)
    read_only = "le registre du serveur est en version " + std::to_string(version_found) +
                " et doit être mis en version " + std::to_string(FileSchema::kVersion) +
                " avant d'être modifié";
  return std::nullopt;
}

// Nothing when the version is below 1, which covers the -1 of an unreadable number, or when it has
// reached the program's. upgrade begins with the same test, so what is announced here and what is
// done there agree.
std::optional<std::string> PostgresRegister::pending_upgrade() const {
  if (version_found < 1 || version_found >= FileSchema::kVersion) return std::nullopt;
  return "Le registre du serveur est en version " + std::to_string(version_found) +
         " ; ce programme le met en version " + std::to_string(FileSchema::kVersion) +
         " en y ajoutant " + steps_said(version_found) +
         ". Les postes qui ont encore l'ancienne version de Velmora continuent de le lire.\n\n"
         "Pour en garder d'abord une copie, dans un terminal :\n"
         "velmora-copie " + shell_quoted(printed.value_or("")) + " copie-avant-v" +
         std::to_string(FileSchema::kVersion) + ".db";
}

// Changes the tables and records the new number in one transaction. PostgreSQL rolls back changes
// to tables like any other, so a failure halfway leaves the old version whole. With nothing
// pending it answers "done". It is tried once and does not go through write_once: after a lost
// connection, the next session reads the version again and shows where things stand.
RegisterResult PostgresRegister::upgrade() {
  if (!pending_upgrade()) return RegisterResult{};
  if (!session) return not_reached();
  PGconn* connection = session.get();
  PgTransaction transaction(connection);
  PgOutcome outcome = transaction.begun();
  // Two desks agreeing together: one migrates, the other finds it done.
  if (outcome.ok)
    pq_run(connection, "SELECT pg_advisory_xact_lock(hashtext('velmora schema'))", {}, outcome);
  if (outcome.ok) {
    pq_run_script(connection, steps_from(version_found), outcome);
  }
  if (outcome.ok)
    pq_run(connection, "INSERT INTO velmora_schema (version) VALUES ($1)",
           {std::to_string(FileSchema::kVersion)}, outcome);
  // Skipped when an earlier step failed, so `outcome` still holds the first error, and that is the
  // one reported.
  if (outcome.ok) outcome = transaction.commit();
  if (!outcome.ok) {
    if (outcome.connection_lost) session_lost(outcome.message);
    RegisterResult failed = result_of(outcome);
    failed.reason = "le registre du serveur n'a pas été mis à jour et reste tel qu'il était : " +
                    failed.reason;
    return failed;
  }
  // Its rights and version as a new session finds them.
  if (auto problem = prepare_session(connection)) return RegisterResult::with(RegisterOutcome::failed, *problem);
  return RegisterResult{};
}

// The question comes first and outside any transaction, so that a complete register is opened
// without taking the lock. Only when something is missing does it begin one. The advisory lock
// belongs to that transaction, and the server releases it when the transaction ends, whichever
// way.
std::optional<std::string> PostgresRegister::ensure_schema(PGconn* connection) {
  PgOutcome outcome;
  PgResult present = pq_run(connection, kSchemaPresent, {}, outcome);
  if (!outcome.ok) return "le registre du serveur n'a pas pu être lu : " + outcome.message;
  if (pq_text(present.get(), 0, 0) == "t") return std::nullopt;
  PgTransaction transaction(connection);
  if (!transaction.begun().ok)
    return "le registre n'a pas pu être créé sur le serveur : " + transaction.begun().message;
  // Two desks starting together on a new database: one makes the tables.
  pq_run(connection, "SELECT pg_advisory_xact_lock(hashtext('velmora schema'))", {}, outcome);
  if (outcome.ok) {
    pq_run_script(connection, schema_sql(), outcome);
  }
  if (outcome.ok) outcome = transaction.commit();
  if (!outcome.ok)
    return "le registre n'existe pas encore sur le serveur et n'a pas pu y être créé : " +
           outcome.message;
  return std::nullopt;
}

// The server process number is kept because a notification carries that of its sender, and
// collect_notifications skips those equal to ours. `was_lost` is read before `lost` is cleared: a
// first connection has nothing to announce, whereas one that follows a loss must make listeners
// read again.
void PostgresRegister::take_session(PgConnection connection) {
  session = std::move(connection);
  own_process = PQbackendPID(session.get());
  const bool was_lost = lost.has_value();
  lost.reset();
  destroy(retry_source);
  if (watching) watch_socket();
  if (was_lost) reached_again();
}

// LISTEN belongs to a session, so whatever was committed between the loss and now has not been
// told. Everything is marked as changed instead. Accounts and indexation need no flag of their own
// here, since dispatch derives them from `everything_pending`.
void PostgresRegister::reached_again() {
  availability_pending = true;
  everything_pending = company_pending = journal_pending = true;
  schedule_dispatch();
}

// The watch on the socket goes first, because resetting the session closes the descriptor it
// polls. Without a session nothing happens, so reporting the same loss twice neither replaces the
// reason nor signals again. The tokens in `unanswered` are left alone: they are what write_once
// needs once the server is back.
void PostgresRegister::session_lost(const std::string& why) {
  if (!session) return;
  unwatch_socket();
  session.reset();
  own_process = 0;
  lost = "le serveur du registre ne répond plus : " + why;
  availability_pending = true;
  schedule_dispatch();
  start_retry_timer();
}

// Calls dispatch directly instead of leaving it to the idle source, so that listeners of a watched
// register have been told when this returns.
void PostgresRegister::reconnect() {
  if (session || refused) return;
  if (connect_now()) dispatch();
}

// Until this is called, dispatch, schedule_dispatch and start_retry_timer return at once: no
// source is set up and other desks' changes are not signalled. Flags set before then are kept, and
// the call at the end has them told. A register that starts without a session begins its retries
// here.
void PostgresRegister::watch() {
  watching = true;
  if (session)
    watch_socket();
  else
    start_retry_timer();
  schedule_dispatch();
}

// The tests leave at most one way of reconnecting at work: no second timer, and no timer beside an
// attempt. It fires once, and a failed attempt sets it again. The callback clears the member
// before it goes on, since start_attempt may want to set a new timer, which a member still filled
// would prevent.
void PostgresRegister::start_retry_timer() {
  if (!watching || refused || retry_source || connecting) return;
  retry_source = attach(
      g_timeout_source_new(kRetryMilliseconds), context,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<PostgresRegister*>(data);
        g_source_unref(self->retry_source);
        self->retry_source = nullptr;
        self->when_no_wait(&PostgresRegister::start_attempt);
        return G_SOURCE_REMOVE;
      },
      this);
}

// Does in the background what connect_now does while waiting: it starts the connection and
// returns, and attempt_progress carries on from the main loop. It tests the session again because
// it may run well after it was asked for, when another call has already reconnected.
void PostgresRegister::start_attempt() {
  if (session || connecting) return;
  connecting.reset(open_connection(connection_text));
  if (!connecting || PQstatus(connecting.get()) == CONNECTION_BAD) {
    if (connecting) lost = "le serveur du registre est injoignable : " +
                        first_line(PQerrorMessage(connecting.get()));
    connecting.reset();
    start_retry_timer();
    return;
  }
  // Before the first poll, libpq waits to write.
  attempt_wait = PGRES_POLLING_WRITING;
  attempt_deadline = g_get_monotonic_time() + kAttemptMicroseconds;
  attempt_progress();
}

// Waits for the socket once, lets libpq take one step, then calls itself for the next.
// `attempt_deadline` is not moved between steps, so all of them share the 10 seconds set by
// start_attempt. Each way out either installs a session, sets the retry timer or leaves a new wait
// behind; otherwise reconnecting would stop for good.
void PostgresRegister::attempt_progress() {
  destroy(attempt_source);
  // The socket may change between two polls (another host, another address).
  const int fd = PQsocket(connecting.get());
  if (fd < 0) {
    abandon_attempt();
    start_retry_timer();
    return;
  }
  GSource* source = g_unix_fd_source_new(
      fd, attempt_wait == PGRES_POLLING_READING ? G_IO_IN : G_IO_OUT);
  // Also woken at the deadline, with no condition: a server that never
  // answers does not hold the attempt for ever.
  g_source_set_ready_time(source, attempt_deadline);
  attempt_source = attach(
      source, context,
      fd_callback(+[](int, GIOCondition condition, gpointer data) -> gboolean {
        auto* self = static_cast<PostgresRegister*>(data);
        // A wake-up by the deadline brings none of these conditions. When the socket is ready at
        // that very moment, the step is still taken instead of being thrown away.
        if (!(condition & (G_IO_IN | G_IO_OUT | G_IO_HUP | G_IO_ERR)) &&
            g_get_monotonic_time() >= self->attempt_deadline) {
          self->lost = "le serveur du registre ne répond pas";
          self->abandon_attempt();
          self->start_retry_timer();
          return G_SOURCE_REMOVE;
        }
        const PostgresPollingStatusType status = PQconnectPoll(self->connecting.get());
        if (status == PGRES_POLLING_OK && RegisterWait::under_way()) {
          // The session's first statements are for after the wait.
          self->abandon_attempt();
          self->when_no_wait(&PostgresRegister::start_attempt);
        } else if (status == PGRES_POLLING_OK) {
          // Moved out first because abandon_attempt resets `connecting` and would close the
          // connection just made. From here on no attempt is on record while prepare_session sends
          // its statements.
          PgConnection connection = std::move(self->connecting);
          self->abandon_attempt();
          if (auto problem = self->prepare_session(connection.get())) {
            self->lost = *problem;
            self->start_retry_timer();
          } else {
            self->take_session(std::move(connection));
            self->dispatch();
          }
        } else if (status == PGRES_POLLING_FAILED) {
          self->lost = "le serveur du registre est injoignable : " +
                       first_line(PQerrorMessage(self->connecting.get()));
          self->abandon_attempt();
          self->start_retry_timer();
        } else {
          self->attempt_wait = status;
          // This destroys the source whose callback is running and attaches another. GLib keeps
          // its own reference to a source during its dispatch, so that is allowed, and the
          // G_SOURCE_REMOVE below then concerns the old source only.
          self->attempt_progress();
        }
        return G_SOURCE_REMOVE;
      }),
      this);
}

// The source goes before the connection, since closing the connection closes the descriptor that
// the source polls. With no attempt under way both lines do nothing, so callers need not ask.
void PostgresRegister::abandon_attempt() {
  destroy(attempt_source);
  connecting.reset();
}

// Between two operations nobody reads the session's socket, and notifications would lie there
// unread; this source reads them from the main loop. The test on `socket_source` keeps a single
// watch, as both watch and take_session may come here, and so may a callback put off by a wait.
void PostgresRegister::watch_socket() {
  if (!session || socket_source) return;
  socket_source = attach(
      g_unix_fd_source_new(PQsocket(session.get()), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR)),
      context,
      fd_callback(+[](int, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<PostgresRegister*>(data);
        if (RegisterWait::under_way()) {
          // The wait reads this socket itself; watched again after it.
          g_source_unref(self->socket_source);
          self->socket_source = nullptr;
          self->when_no_wait(&PostgresRegister::watch_socket);
          return G_SOURCE_REMOVE;
        }
        // May find the session lost and destroy this very source. Returning G_SOURCE_CONTINUE
        // afterwards does not bring a destroyed source back.
        self->on_socket_ready();
        return G_SOURCE_CONTINUE;
      }),
      this);
}

void PostgresRegister::unwatch_socket() { destroy(socket_source); }

// PQconsumeInput only moves what has arrived into libpq, and fails when the connection is broken.
// A server that closes the connection also makes the socket readable, so this is where a loss is
// noticed while nothing is being asked. Both paths end in dispatch, so that listeners learn of it
// at once.
void PostgresRegister::on_socket_ready() {
  if (!session) return;
  if (!PQconsumeInput(session.get())) {
    session_lost(first_line(PQerrorMessage(session.get())));
    dispatch();
    return;
  }
  collect_notifications();
  dispatch();
}

// Sorts the notifications libpq holds into the pending flags. "tenant 12" adds key 12; "tenant x"
// fits no case and counts as everything, as does any text not known here, so that an unexpected
// message costs a full reading rather than a missed change. It is also called after reads and
// writes, because notifications can arrive along with an answer.
void PostgresRegister::collect_notifications() {
  if (!session) return;
  while (PgNotify notify{PQnotifies(session.get())}) {
    // Our own writes were announced when they were done.
    if (notify->be_pid == own_process) continue;
    const std::string payload = notify->extra ? notify->extra : "";
    if (payload.rfind("tenant ", 0) == 0 && all_digits(payload.substr(7)))
      keys_pending.insert(std::stoll(payload.substr(7)));
    else if (payload == "company")
      company_pending = true;
    else if (payload == "journal")
      journal_pending = true;
    else if (payload == "accounts")
      accounts_pending = true;
    else if (payload == "indexation")
      indexation_pending = true;
    else
      everything_pending = true;
  }
  // PQnotifies reports no errors, so the state of the connection is looked at separately once the
  // queue is empty.
  if (PQstatus(session.get()) == CONNECTION_BAD)
    session_lost(first_line(PQerrorMessage(session.get())));
  if (everything_pending || !keys_pending.empty() || company_pending || journal_pending ||
      accounts_pending || indexation_pending)
    schedule_dispatch();
}

// One idle source serves however many calls are made before it runs, so changes that come close
// together are told in one signal. The callback clears the member before anything else: when a
// wait is under way it asks for this method again, which would return at once if the member were
// still set.
void PostgresRegister::schedule_dispatch() {
  if (!watching || dispatch_source) return;
  if (!availability_pending && !everything_pending && keys_pending.empty() && !company_pending &&
      !journal_pending && !accounts_pending && !indexation_pending)
    return;
  // Not from inside an operation: whoever called it is not ready for the
  // signals yet.
  dispatch_source = attach(
      g_idle_source_new(), context,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<PostgresRegister*>(data);
        g_source_unref(self->dispatch_source);
        self->dispatch_source = nullptr;
        // Whoever listens reads the register: not from inside a wait.
        if (RegisterWait::under_way())
          self->when_no_wait(&PostgresRegister::schedule_dispatch);
        else
          self->dispatch();
        return G_SOURCE_REMOVE;
      },
      this);
}

// The pending flags are copied into the change and cleared before the signal goes out. Listeners
// read the register, and reading may collect further notifications: cleared afterwards, those
// would be lost. Availability is told first. `still` keeps the flag itself in existence, so that
// it can be read even if a listener has destroyed this object.
void PostgresRegister::dispatch() {
  if (!watching) return;
  destroy(dispatch_source);
  const std::shared_ptr<bool> still = alive;
  if (availability_pending) {
    availability_pending = false;
    signal_availability.emit();
    if (!*still) return;
  }
  if (everything_pending || !keys_pending.empty() || company_pending || journal_pending ||
      accounts_pending || indexation_pending) {
    RegisterChange change;
    change.everything = everything_pending;
    change.keys.assign(keys_pending.begin(), keys_pending.end());
    change.company = company_pending;
    change.journal = journal_pending;
    // A change of everything takes accounts and indexation with it, while the company and the
    // journal carry only their own flags.
    change.accounts = accounts_pending || everything_pending;
    change.indexation = indexation_pending || everything_pending;
    everything_pending = company_pending = journal_pending = accounts_pending = indexation_pending = false;
    keys_pending.clear();
    signal_changed.emit(change);
  }
}

// --- Outcomes ------------------------------------------------------------

RegisterResult PostgresRegister::not_reached() const {
  // An unusable connection text goes before a lost server: it will not mend by itself and is
  // answered as "refused", whereas "unavailable" tells the caller that trying again makes sense.
  if (refused) return RegisterResult::with(RegisterOutcome::refused, *refused);
  return RegisterResult::with(RegisterOutcome::unavailable,
                              lost.value_or("le serveur du registre est injoignable"));
}

// Keeps a weak pointer because the wait may outlast this object: then the lock fails, or the value
// reads false, and nothing is called. As `then` may run much later, the methods passed here begin
// by testing again whether there is still something to do.
void PostgresRegister::when_no_wait(void (PostgresRegister::*then)()) {
  const std::weak_ptr<bool> still = alive;
  RegisterWait::when_over([this, still, then] {
    if (auto here = still.lock(); here && *here) (this->*then)();
  });
}

// Turns an error into an outcome for the program and a sentence for the user. "Unavailable" stands
// for what may pass when tried again, "refused" for what these rights or these values do not
// allow, and "failed" for the rest. The codes are PostgreSQL's SQLSTATE: five characters, of which
// the first two name a class. A lost connection carries no such code and is sorted out before
// them.
RegisterResult PostgresRegister::result_of(const PgOutcome& outcome) const {
  if (outcome.ok) return RegisterResult{};
  if (outcome.not_sent)
    return RegisterResult::with(RegisterOutcome::unavailable,
                                outcome.message + " : réessayez dans un instant");
  if (outcome.connection_lost) return not_reached();
  const std::string& state = outcome.sqlstate;
  const std::string detail = " (" + shortened(outcome.message) + ")";
  auto with = [](RegisterOutcome kind, std::string reason) {
    return RegisterResult::with(kind, std::move(reason));
  };
  // The code the server gives when a lock could not be had in time, which is what the lock_timeout
  // set by prepare_session leads to.
  if (state == "55P03")
    return with(RegisterOutcome::unavailable,
                "le registre est verrouillé par un autre poste depuis plus de 5 secondes : "
                "réessayez dans un instant");
  // A serialization failure and a deadlock. In both cases the server has undone the transaction,
  // so the same operation can be started again from the beginning.
  if (state == "40001" || state == "40P01")
    return with(RegisterOutcome::unavailable,
                "le serveur a interrompu l'opération, en conflit avec celle d'un autre poste : "
                "réessayez");
  // The code of a cancelled statement, which a statement that outlasts statement_timeout also
  // receives.
  if (state == "57014")
    return with(RegisterOutcome::unavailable, "le serveur a interrompu l'opération" + detail);
  if (state == "25006")
    return with(RegisterOutcome::refused,
                "le serveur n'accepte que la lecture : le registre ne peut pas y être modifié");
  if (state == "42501")
    return with(RegisterOutcome::refused,
                "le serveur ne vous donne pas le droit de faire cette opération" + detail);
  // Class 23 covers broken constraints, such as a key that exists already; class 22, below, covers
  // values that a type cannot take, such as a number out of range.
  if (state.rfind("23", 0) == 0)
    return with(RegisterOutcome::refused, "le serveur a refusé ces valeurs" + detail);
  if (state.rfind("22", 0) == 0)
    return with(RegisterOutcome::refused, "le serveur ne peut pas garder ces valeurs" + detail);
  // Tested before its class: 53100 also begins with 53 and would otherwise be reported as a
  // passing shortage, although a full disk does not clear by waiting.
  if (state == "53100")
    return with(RegisterOutcome::failed, "le disque du serveur est plein");
  if (state.rfind("53", 0) == 0)
    return with(RegisterOutcome::unavailable, "le serveur manque de ressources" + detail);
  return with(RegisterOutcome::failed, "le serveur a répondu par une erreur" + detail);
}

// `read` may run twice, so it has to clear what it fills before filling it; otherwise rows of the
// interrupted run would appear twice. Only a lost connection leads to the second run: any other
// error goes straight to result_of. Callers read into a local and hand it over only after success.
RegisterResult PostgresRegister::read_with(const std::function<PgOutcome(PGconn*)>& read) {
  if (!session) return not_reached();
  PgOutcome outcome = read(session.get());
  if (outcome.connection_lost) {
    // A read can be run again: once, on a new session.
    session_lost(outcome.message);
    if (!connect_now()) return not_reached();
    outcome = read(session.get());
    if (outcome.connection_lost) {
      session_lost(outcome.message);
      return not_reached();
    }
  }
  collect_notifications();
  return result_of(outcome);
}

// Three answers: true, with the key and version that the write had returned; false, when the token
// is not there and the write was therefore not committed; nothing, when the server could not be
// asked. This works because a token is inserted in the same transaction as its write, so that
// neither is committed without the other.
std::optional<bool> PostgresRegister::was_applied(const std::string& token, Attempt& found) {
  PgOutcome outcome;
  PgResult result = pq_run(session.get(),
                           "SELECT tenant_id, version FROM applied_write WHERE token=$1",
                           {token}, outcome);
  if (!outcome.ok) {
    if (outcome.connection_lost) session_lost(outcome.message);
    return std::nullopt;
  }
  if (PQntuples(result.get()) == 0) return false;
  found = Attempt{};
  // The key is null for writes that have none to give back, such as those of the company's fields,
  // and then stays 0.
  if (auto key = pq_text(result.get(), 0, 0)) found.key = std::stoll(*key);
  found.version = pq_text(result.get(), 0, 1).value_or("");
  return true;
}

// Runs `step` at most twice, and does not repeat a write that may be committed until the server
// says that it is not. Suppose the answer to a commit is lost: the token goes into `unanswered`, a
// new session asks for it, and if it is found the stored key and version are returned as a
// success. If it is not found, `step` runs again with the same token. An idempotent write skips
// the question and simply runs again.
PostgresRegister::Attempt PostgresRegister::write_once(const std::string& fingerprint,
                                                       bool idempotent, const WriteStep& step) {
  // Returned when the server gives no answer to the end. Whether the write was done is then
  // unknown, and the text says so. The token of a write that is not idempotent stays in
  // `unanswered`, so that the same values submitted again, which give the same fingerprint, begin
  // with the question instead of a second write.
  Attempt unanswered_attempt;
  unanswered_attempt.result = RegisterResult::with(RegisterOutcome::unavailable, kUnanswered);
  unanswered_attempt.error = kUnanswered;
  if (!session) {
    Attempt none;
    none.result = not_reached();
    none.error = none.result.reason;
    return none;
  }
  // A write tried again after its answer was lost keeps its token.
  std::string token;
  if (!idempotent) {
    if (auto earlier = unanswered.find(fingerprint); earlier != unanswered.end()) {
      token = earlier->second;
    } else {
      token = new_token();
    }
  }
  for (int attempt_number = 0; attempt_number < 2; ++attempt_number) {
    if (!session && !connect_now()) break;
    // True in the second round after a loss, but also in the first when an earlier call with the
    // same values ended without an answer.
    if (!idempotent && unanswered.count(fingerprint)) {
      Attempt found;
      const std::optional<bool> applied = was_applied(token, found);
      // The server could not be asked, so the step must not run: it might do the write a second
      // time. The next round, if one is left, asks again.
      if (!applied) continue;
      if (*applied) {
        // Forgotten once the answer is known. The same values entered later on purpose, such as a
        // second payment of the same amount, are a new write and get a new token.
        unanswered.erase(fingerprint);
        collect_notifications();
        return found;
      }
    }
    Attempt attempt_made = step(session.get(), token);
    // Any answer settles the write, a refusal or a conflict included. Only silence leads to
    // another round.
    if (!attempt_made.connection_lost) {
      unanswered.erase(fingerprint);
      collect_notifications();
      return attempt_made;
    }
    // Committed or not: nobody knows until the server is asked again.
    if (!idempotent) unanswered[fingerprint] = token;
    session_lost(attempt_made.error);
  }
  return unanswered_attempt;
}

// Begins, takes the lock, runs `rule`, keeps the token and commits, in this order. The lock comes
// before the rule's first read, so that what the rule decides on cannot change before the commit.
// `rule` fills the attempt and returns false to stop, and the method then returns without
// committing. The token is empty when the write is idempotent, or when the rule's own statement
// has stored it already.
PostgresRegister::Attempt PostgresRegister::attempt_in_transaction(PGconn* connection, const char* lock,
                                                                   const std::function<bool(Attempt&)>& rule,
                                                                   const std::string& token) {
  PgTransaction transaction(connection);
  if (!transaction.begun().ok) return failed_attempt(transaction.begun());
  PgOutcome outcome;
  if (lock) {
    pq_run(connection, lock, {}, outcome);
    if (!outcome.ok) return failed_attempt(outcome);
  }
  Attempt attempt;
  if (!rule(attempt)) return attempt;
  // Part of the same commit as the rule's writes. The version is not stored here, so was_applied
  // gives an empty one for these writes; a key of 0 is kept as null.
  if (!token.empty()) {
    pq_run(connection, "INSERT INTO applied_write (token, tenant_id) VALUES ($1, $2)",
           {token, attempt.key ? Text(std::to_string(attempt.key)) : Text()}, outcome);
    if (!outcome.ok) return failed_attempt(outcome);
  }
  // The answer most costly to lose: the server may have committed all the same. `connection_lost`
  // then travels through failed_attempt to write_once, which asks for the token.
  outcome = transaction.commit();
  if (!outcome.ok) return failed_attempt(outcome);
  return attempt;
}

// For errors of the server. It carries `connection_lost` over, the one field that makes write_once
// begin another round.
PostgresRegister::Attempt PostgresRegister::failed_attempt(const PgOutcome& outcome) const {
  Attempt attempt;
  attempt.connection_lost = outcome.connection_lost;
  attempt.error = outcome.message;
  attempt.result = result_of(outcome);
  return attempt;
}

// For refusals and conflicts decided by a rule on a working connection. `connection_lost` is not
// set, so write_once takes them as the final answer.
PostgresRegister::Attempt PostgresRegister::stopped_attempt(RegisterOutcome outcome, const std::string& reason) {
  Attempt attempt;
  attempt.result = RegisterResult::with(outcome, reason);
  attempt.error = reason;
  return attempt;
}

// --- Tenants -------------------------------------------------------------

RegisterResult PostgresRegister::read_tenants(std::vector<TenantRow>& rows) {
  // Filled apart and moved into `rows` at the end, so that a failed read leaves the list on screen
  // as it was.
  std::vector<TenantRow> read;
  std::string error;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection, "SELECT id, version, " + column_list() + " FROM customer",
                            {}, outcome);
    read.clear();
    if (!outcome.ok) {
      error = outcome.message;
      return outcome;
    }
    const int n = PQntuples(found.get());
    read.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      TenantRow row;
      row.identity.key = std::stoll(PQgetvalue(found.get(), i, 0));
      row.identity.version = PQgetvalue(found.get(), i, 1);
      row.record = record_of(found.get(), i, 2);
      read.push_back(std::move(row));
    }
    return outcome;
  });
  if (!result.done()) {
    register_traces::statement_failed(error.empty() ? result.reason : error);
    return result;
  }
  // Sorted here and not by ORDER BY, because the order of names is that of tenant_order_less,
  // while the server would use the collation of its database.
  std::sort(read.begin(), read.end(),
            [](const TenantRow& a, const TenantRow& b) { return tenant_order_less(a, b); });
  rows = std::move(read);
  return result;
}

// The function returned owns a copy of the connection text and holds no pointer to the register,
// so it may run on another thread, even after the register is gone. A refused text gives an empty
// function, which callers have to test before calling it.
TenantRegister::OverviewReader PostgresRegister::overview_reader() const {
  if (refused) return {};
  return [text = connection_text](const OverviewSink& each) {
    auto unreached = [](PGconn* connection) {
      return RegisterResult::with(
          RegisterOutcome::unavailable,
          "le serveur du registre est injoignable : " +
              first_line(connection ? PQerrorMessage(connection) : "mémoire épuisée"));
    };
    // A connection of this thread's own, waited for here: its thread has
    // no window to keep answering.
    PgConnection connection(open_connection(text));
    PGconn* db = connection.get();
    if (!db || PQstatus(db) == CONNECTION_BAD) return unreached(db);
    for (;;) {
      const PostgresPollingStatusType status = PQconnectPoll(db);
      if (status == PGRES_POLLING_OK) break;
      if (status == PGRES_POLLING_FAILED) return unreached(db);
      const int fd = PQsocket(db);
      if (fd < 0) return unreached(db);
      GPollFD poll{fd, static_cast<gushort>(status == PGRES_POLLING_READING ? G_IO_IN : G_IO_OUT), 0};
      // Up to 10,000 milliseconds for each step of the connection. 0 means that the time ran out
      // and -1 an error; both give up.
      if (g_poll(&poll, 1, 10'000) <= 0) return unreached(db);
    }
    // Read only, and never longer than a stuck server allows.
    PgResult set(PQexec(db, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY; "
                            "SET statement_timeout = 30000"));
    // PQexec returns the result of the last command it ran, and an error in the first keeps the
    // second from running, so this one status speaks for both.
    if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) return unreached(db);
    PgResult found(PQexec(db, ("SELECT id, " + column_list() + " FROM customer").c_str()));
    if (PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
      if (PQstatus(db) == CONNECTION_BAD) return unreached(db);
      return RegisterResult::with(RegisterOutcome::failed,
                                  first_line(PQresultErrorMessage(found.get())));
    }
    const int n = PQntuples(found.get());
    std::vector<TenantRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      TenantRow whole;
      whole.identity.key = std::stoll(PQgetvalue(found.get(), i, 0));
      whole.record = record_of(found.get(), i, 1);
      rows.push_back(overview_row(whole));
    }
    // `rows` holds copies, so the server's result can be freed before the sort instead of staying
    // in memory beside them.
    found.reset();
    std::sort(rows.begin(), rows.end(),
              [](const TenantRow& a, const TenantRow& b) { return tenant_order_less(a, b); });
    // The sink stops the listing by returning false. That is a choice and not an error, so the
    // result is still "done".
    for (TenantRow& row : rows)
      if (!each(row)) break;
    return RegisterResult{};
  };
}

// A key that no longer exists is a success with an empty `row`; only a failed read leaves `row`
// untouched. The caller can thus tell a deleted tenant from a silent server.
RegisterResult PostgresRegister::read_tenant(std::int64_t key, std::optional<TenantRow>& row) {
  std::optional<TenantRow> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection,
                            "SELECT id, version, " + column_list() + " FROM customer WHERE id=$1",
                            {std::to_string(key)}, outcome);
    read.reset();
    if (outcome.ok && PQntuples(found.get()) == 1) {
      TenantRow one;
      one.identity.key = key;
      one.identity.version = PQgetvalue(found.get(), 0, 1);
      one.record = record_of(found.get(), 0, 2);
      read = std::move(one);
    }
    return outcome;
  });
  if (result.done()) row = std::move(read);
  return result;
}

// Reads the answer of the statements that write or check a tenant. They give back the row when its
// key and version matched, and no row otherwise. The version returned is already the new one,
// since RETURNING comes after the trigger that raises it.
PostgresRegister::Attempt PostgresRegister::answer_of(const PGresult* result,
                                                      const PgOutcome& outcome) const {
  Attempt attempt;
  attempt.connection_lost = outcome.connection_lost;
  attempt.error = outcome.message;
  if (!outcome.ok) {
    attempt.result = result_of(outcome);
    return attempt;
  }
  // The version did not match, or the row is gone.
  if (PQntuples(result) == 0) {
    attempt.result = RegisterResult::with(RegisterOutcome::conflict, kTenantConflict);
    attempt.error = kTenantConflict;
    return attempt;
  }
  attempt.key = std::stoll(PQgetvalue(result, 0, 0));
  // A delete gives back the id alone, as no version is left to show.
  if (PQnfields(result) > 1) attempt.version = PQgetvalue(result, 0, 1);
  return attempt;
}

// The tenants' write steps on the server: each one statement, or one
// transaction, done once whatever happens to the connection.
class PostgresRegister::TenantWrites : public TenantSteps {
 public:
  explicit TenantWrites(PostgresRegister& owner) : self(owner) {}

  // Runs in the transaction of an edit, after the tenant's row is written
  // or locked at its version: false when it failed (`failure` says why),
  // `held` false for a conflict. `fingerprinted` tells it apart from
  // another write of the same row.
  std::function<bool(PGconn*, bool& held, PgOutcome& outcome)> also;
  std::vector<Text> fingerprinted;

  bool ready(const char*) override { return true; }  // a write reaches the server itself
  std::optional<std::string> read_only() override { return self.read_only; }
  std::string key_name() override { return "id"; }
  // After the row's key and version.
  std::string placeholder(std::size_t index) override { return "$" + std::to_string(index + 3); }

  // The tenant and its token go in by a single statement: `w` inserts the row and passes its id
  // and version to `t`, which stores them under the token. A single statement is committed whole
  // or not at all, so no transaction is opened around it. With 3 values the token is $4.
  // PostgreSQL runs `t` to its end even though the final SELECT does not read it.
  bool insert(const std::vector<Text>& values, std::int64_t& key) override {
    const std::string sql =
        "WITH w AS (INSERT INTO customer (" + column_list() + ") VALUES (" +
        placeholders(1, static_cast<int>(values.size())) +
        ") RETURNING id, version), t AS (INSERT INTO applied_write (token, tenant_id, version) "
        "SELECT $" + std::to_string(values.size() + 1) +
        "::text, id, version FROM w) SELECT id, version FROM w";
    const Attempt written = self.write_once(
        fingerprint_of("add", values), false, [&](PGconn* connection, const std::string& token) {
          std::vector<Text> bound = values;
          bound.emplace_back(token);
          PgOutcome outcome;
          PgResult result = pq_run(connection, sql, bound, outcome);
          return self.answer_of(result.get(), outcome);
        });
    if (!written.result.done()) return failed(written);
    key = written.key;
    return true;
  }

  // Takes one of three ways: with `also`, a transaction that writes or locks the row and then runs
  // it; with nothing to assign, a mere check; otherwise a single statement. A return of false
  // means a failure, told in `failure`. A return of true with `held` false means a conflict, and
  // with `held` true the row is as asked and `version` is the one to show from now on.
  bool update(const RowIdentity& row, const std::string& assignments,
              const std::vector<Text>& values, bool& held, std::string& version) override {
    held = false;
    // A version that is not a number matches no row. Sent to the server it would fail as a bad
    // bigint and be reported as an error; here it becomes the conflict it amounts to.
    if (!all_digits(row.version)) return true;
    std::vector<Text> bound{std::to_string(row.key), row.version};
    bound.insert(bound.end(), values.begin(), values.end());
    // $1 is the key and $2 the version, and the assigned values begin at $3, as `placeholder`
    // numbers them. With two values the token is therefore $5.
    const std::string token_mark = "$" + std::to_string(bound.size() + 1);
    Attempt written;
    if (also) {
      // The tenant's row is locked at the version shown, written or not,
      // so that what `also` relies on cannot change under it.
      const std::string sql =
          (assignments.empty()
               ? std::string("WITH w AS (SELECT id, version FROM customer WHERE id=$1 AND "
                             "version=$2 FOR UPDATE), ")
               : "WITH w AS (UPDATE customer SET " + assignments +
                     " WHERE id=$1 AND version=$2 RETURNING id, version), ") +
          "t AS (INSERT INTO applied_write (token, tenant_id, version) SELECT " + token_mark +
          "::text, id, version FROM w) SELECT id, version FROM w";
      std::vector<Text> fingerprint = bound;
      fingerprint.insert(fingerprint.end(), fingerprinted.begin(), fingerprinted.end());
      written = self.write_once(
          fingerprint_of(("details " + assignments).c_str(), fingerprint), false,
          [&](PGconn* connection, const std::string& token) {
            // The statement keeps the token with the row's version.
            return self.attempt_in_transaction(connection, nullptr, [&](Attempt& attempt) {
              std::vector<Text> with_token = bound;
              with_token.emplace_back(token);
              PgOutcome outcome;
              PgResult result = pq_run(connection, sql, with_token, outcome);
              attempt = self.answer_of(result.get(), outcome);
              // A conflict ends here as well, before `also` runs, so nothing is written beside a
              // row that is no longer the one shown. The caller finds the conflict in the attempt.
              if (!attempt.result.done()) return false;
              bool also_held = true;
              PgOutcome also_outcome;
              also_outcome.ok = true;  // until the server fails it
              if (!also(connection, also_held, also_outcome)) {
                // `also` can fail in two ways: by an error of the server, which also_outcome holds
                // and which may be a lost connection, or by a rule that refused, having put its
                // words in `failure`. Mixing them up would keep write_once from asking again after
                // a loss.
                if (!also_outcome.ok) {
                  attempt = self.failed_attempt(also_outcome);
                } else {
                  attempt.result = failure.result;
                  attempt.error = failure.said;
                }
                return false;
              }
              // Here the tenant's row was right but what `also` looked at had changed. Returning
              // false leaves the row's update uncommitted too.
              if (!also_held) {
                attempt.result = RegisterResult::with(RegisterOutcome::conflict, kTenantConflict);
                return false;
              }
              return true;
            }, "");
          });
    } else if (assignments.empty()) {
      // Nothing to write: the row must still be the one shown all the same.
      const RegisterResult checked = self.read_with([&](PGconn* connection) {
        PgOutcome outcome;
        PgResult result = pq_run(connection,
                                 "SELECT id, version FROM customer WHERE id=$1 AND version=$2",
                                 {bound[0], bound[1]}, outcome);
        written = self.answer_of(result.get(), outcome);
        return outcome;
      });
      // read_with can return without having run the lambda, when there is no session; `written`
      // would then still look like a success, so it takes over the failure. A conflict is not a
      // failed read: `checked` is done, and the conflict stays in `written`.
      if (!checked.done()) {
        written.result = checked;
        written.error = checked.reason;
      }
    } else {
      const std::string sql = "WITH w AS (UPDATE customer SET " + assignments +
                              " WHERE id=$1 AND version=$2 RETURNING id, version), "
                              "t AS (INSERT INTO applied_write (token, tenant_id, version) SELECT " +
                              token_mark + "::text, id, version FROM w) SELECT id, version FROM w";
      written = self.write_once(fingerprint_of(("update " + assignments).c_str(), bound), false,
                                [&](PGconn* connection, const std::string& token) {
                                  std::vector<Text> with_token = bound;
                                  with_token.emplace_back(token);
                                  PgOutcome outcome;
                                  PgResult result = pq_run(connection, sql, with_token, outcome);
                                  return self.answer_of(result.get(), outcome);
                                });
    }
    if (written.result.outcome == RegisterOutcome::conflict) return true;
    if (!written.result.done()) return failed(written);
    held = true;
    version = written.version;
    return true;
  }

  // Answers as `update` does: false for a failure, true with `held` false for a conflict. The
  // version is part of the condition, so a tenant that someone has changed since it was shown is
  // not deleted.
  bool remove(const RowIdentity& row, bool& held) override {
    held = false;
    if (!all_digits(row.version)) return true;
    const std::vector<Text> bound{std::to_string(row.key), row.version};
    const Attempt written = self.write_once(
        fingerprint_of("delete", bound), false, [&](PGconn* connection, const std::string& token) {
          PgOutcome outcome;
          // The parts of one statement all see the tables as they were before it began, so `d`
          // still finds the tenant that `w` is deleting. Hence c.id<>$1: without it the tenant
          // would count as another holder of its own code, and its details would stay behind.
          PgResult result = pq_run(
              connection,
              "WITH w AS (DELETE FROM customer WHERE id=$1 AND version=$2 RETURNING id, "
              "accountingcoding), "
              "t AS (INSERT INTO applied_write (token, tenant_id) SELECT $3::text, id FROM w), "
              // The tenant's billing details go with it, unless another
              // tenant still has its code.
              "d AS (DELETE FROM tenantdetails WHERE accountingcoding IN (SELECT accountingcoding "
              "FROM w) AND NOT EXISTS (SELECT 1 FROM customer c WHERE "
              "c.accountingcoding=tenantdetails.accountingcoding AND c.id<>$1)) "
              "SELECT id FROM w",
              {bound[0], bound[1], token}, outcome);
          return self.answer_of(result.get(), outcome);
        });
    if (written.result.outcome == RegisterOutcome::conflict) return true;
    if (!written.result.done()) return failed(written);
    held = true;
    return true;
  }

 private:
  // Passes the reason on through `failure`, which the functions working on TenantSteps share with
  // this class, and returns false so that the steps can end with it.
  bool failed(const Attempt& written) {
    failure = Failure{written.result, written.error.empty() ? written.result.reason : written.error,
                      false};
    return false;
  }

  PostgresRegister& self;
};

RegisterResult PostgresRegister::add_tenant(const CustomerDataCustomer& record) {
  TenantWrites steps(*this);
  std::int64_t key = 0;
  // The rules are in add_tenant_row, which calls the steps back. The signal is sent from here
  // because the server's notification of this insert bears our own process number and is dropped
  // by collect_notifications.
  const RegisterResult added = add_tenant_row(steps, record, key);
  if (!added.done()) return added;
  RegisterChange change;
  change.keys.push_back(key);
  signal_changed.emit(change);
  return added;
}

// A write that went through, or a conflict, tells every view to read the
// row again.
void PostgresRegister::tell_tenant(std::int64_t key, const RegisterResult& result) {
  if (!result.done() && result.outcome != RegisterOutcome::conflict) return;
  RegisterChange change;
  change.keys.push_back(key);
  signal_changed.emit(change);
}

RegisterResult PostgresRegister::update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                                               const CustomerDataCustomer& edited) {
  TenantWrites steps(*this);
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  tell_tenant(row.key, written);
  return written;
}

namespace {

TenantDetails details_row(const PGresult* result, int row) {
  std::vector<Text> values;
  for (int i = 0; i < PQnfields(result); ++i) values.push_back(pq_text(result, row, i));
  TenantDetails details;
  register_tables::details_of(values, details);
  return details;
}

// The details' steps on a session inside its transaction; each write
// holds only if the row is as expected, under the row's lock.
struct PgDetailsSteps : DetailsSteps {
  // `outcome` keeps the result of the latest statement. When a step returns false, this is where
  // the caller finds out why, so it must be read before another step runs.
  PgDetailsSteps() : DetailsSteps(true) {}
  PGconn* connection = nullptr;
  PgOutcome outcome;
  bool tenants_with_code(const std::string& code, std::int64_t key,
                         std::vector<std::string>& names) override {
    PgResult found = pq_run(connection,
                            "SELECT companyname FROM customer WHERE accountingcoding=$1 "
                            "AND id<>$2::bigint ORDER BY id",
                            {code, std::to_string(key)}, outcome);
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i)
      names.push_back(pq_text(found.get(), i, 0).value_or(""));
    return outcome.ok;
  }
  bool read(const std::string& code, std::optional<TenantDetails>& found) override {
    found.reset();
    PgResult row = pq_run(connection, register_tables::details_select(true), {code}, outcome);
    if (outcome.ok && PQntuples(row.get()) > 0) found = details_row(row.get(), 0);
    return outcome.ok;
  }
  bool changed(const std::string& sql, const std::vector<Text>& values, bool& held) override {
    PgResult result = pq_run(connection, sql, values, outcome);
    // PQcmdTuples gives the number of rows touched as a text, "1" for an update that found its
    // row. "0" means that the row was no longer as expected; `held` is then false although the
    // statement itself succeeded.
    const char* count = result ? PQcmdTuples(result.get()) : "";
    held = count && *count && std::string(count) != "0";
    return outcome.ok;
  }
};

}  // namespace

RegisterResult PostgresRegister::read_details(const std::string& code,
                                              std::optional<TenantDetails>& details) {
  // A code without details is a success that leaves `details` empty. A failed read empties it as
  // well, so the result has to be looked at to tell one from the other.
  std::optional<TenantDetails> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgDetailsSteps steps;
    steps.connection = connection;
    steps.read(code, read);
    return steps.outcome;
  });
  details.reset();
  if (result.done()) details = std::move(read);
  return result;
}

RegisterResult PostgresRegister::read_every_details(std::vector<TenantDetails>& all) {
  std::vector<TenantDetails> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection, register_tables::tenant_details().select_all(), {}, outcome);
    read.clear();
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i)
      read.push_back(details_row(found.get(), i));
    return outcome;
  });
  all.clear();
  if (result.done()) all = std::move(read);
  return result;
}

RegisterResult PostgresRegister::update_tenant_and_details(
    RowIdentity& row, const CustomerDataCustomer& shown, const CustomerDataCustomer& edited,
    const std::optional<TenantDetails>& shown_details, TenantDetails& edited_details) {
  // When this gives an answer, it is the result, and nothing below runs.
  if (auto alone = edit_without_details(*this, row, shown, edited, shown_details, edited_details))
    return *alone;
  if (read_only) {
    register_traces::update_refused(*read_only);
    return RegisterResult::with(RegisterOutcome::refused, *read_only);
  }
  TenantWrites steps(*this);
  steps.fingerprinted = register_tables::details_values(edited_details);
  // Declared outside the lambda because it is needed after the commit. It is assigned whole at
  // each run, so a second run after a lost connection does not add to the first.
  DetailsWrite details;
  steps.also = [&](PGconn* connection, bool& held, PgOutcome& outcome) {
    PgDetailsSteps details_steps;
    details_steps.connection = connection;
    details = write_tenant_details(details_steps, row.key, shown.AccountingCoding.value_or(""),
                                   shown_details, edited_details);
    // No answer means that the engine failed. Its outcome is then handed to `update`, which needs
    // it to tell a lost connection from a refusal.
    if (const auto goes_on = tenant_write_goes_on(details, held, steps.failure)) return *goes_on;
    outcome = details_steps.outcome;
    return false;
  };
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  tell_tenant(row.key, written);
  if (!written.done()) return written;
  if (details.stored)
    edited_details = *details.stored;
  else
    edited_details = TenantDetails{};
  edited_details.accounting_code = edited.AccountingCoding.value_or("");
  return written;
}

RegisterResult PostgresRegister::delete_tenant(const RowIdentity& row, const Text& shown_name) {
  TenantWrites steps(*this);
  const RegisterResult deleted = delete_tenant_row(steps, row, shown_name);
  tell_tenant(row.key, deleted);
  return deleted;
}

// --- Company -------------------------------------------------------------

RegisterResult PostgresRegister::read_company(CompanyFields& fields, bool& exists) {
  // The company has no row of its own, only one per field, so `exists` follows from whether any
  // field was found.
  CompanyFields read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection, "SELECT field, value FROM company", {}, outcome);
    read.clear();
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i)
      read[PQgetvalue(found.get(), i, 0)] = PQgetvalue(found.get(), i, 1);
    return outcome;
  });
  fields.clear();
  exists = false;
  if (!result.done()) return result;
  fields = std::move(read);
  exists = !fields.empty();
  return result;
}

// Writes only the fields that differ, each on condition that it still holds what was shown. Two
// desks that change different fields both succeed; on the same field the second gets a conflict,
// and none of its changes is kept, since they share a transaction.
RegisterResult PostgresRegister::write_company(const CompanyFields& shown,
                                               const CompanyFields& edited) {
  const std::vector<CompanyChange> changes = company_changes(shown, edited);
  if (changes.empty()) return RegisterResult{};
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  // The former value is part of the fingerprint along with the new one, so setting a field to the
  // same text from two different starting points makes two different writes.
  std::vector<Text> printed_values;
  for (const CompanyChange& change : changes)
    printed_values.insert(printed_values.end(), {change.field, change.before, change.after});

  // Each write holds only if the field still holds what was shown: the
  // statement itself checks it, under the row's lock.
  struct Steps : CompanySteps {
    PGconn* connection = nullptr;
    PgOutcome outcome;
    bool write_if_unchanged(const CompanyChange& change, bool& held) override {
      // A field that had no value is inserted, unless another desk has added it meanwhile; one
      // with both values is updated; one that loses its value is deleted. Each form returns a row
      // only when it took effect, and that row is what `held` looks for.
      PgResult result =
          !change.before
              ? pq_run(connection,
                       "INSERT INTO company (field, value) VALUES ($1, $2) "
                       "ON CONFLICT DO NOTHING RETURNING field",
                       {change.field, change.after}, outcome)
          : change.after
              ? pq_run(connection,
                       "UPDATE company SET value=$2 WHERE field=$1 AND value=$3 RETURNING field",
                       {change.field, change.after, change.before}, outcome)
              : pq_run(connection, "DELETE FROM company WHERE field=$1 AND value=$2 RETURNING field",
                       {change.field, change.before}, outcome);
      if (!outcome.ok) return false;
      held = PQntuples(result.get()) > 0;
      return true;
    }
  };
  const Attempt written = write_once(
      fingerprint_of("company", printed_values), false,
      [&](PGconn* connection, const std::string& token) {
        return attempt_in_transaction(connection, nullptr, [&](Attempt& attempt) {
          Steps steps;
          steps.connection = connection;
          switch (write_company_changes(steps, changes)) {
            case CompanyWriteEnd::done:
              return true;
            case CompanyWriteEnd::engine_failed:
              attempt = failed_attempt(steps.outcome);
              return false;
            case CompanyWriteEnd::conflict:
              attempt = stopped_attempt(RegisterOutcome::conflict, kCompanyConflict);
              return false;
          }
          return true;
        }, token);
      });
  if (!written.result.done()) return written.result;
  RegisterChange change;
  change.company = true;
  signal_changed.emit(change);
  return written.result;
}

// --- Journal -------------------------------------------------------------

RegisterResult PostgresRegister::read_journal(int year, std::vector<JournalEntry>& entries) {
  return read_journal_where(" WHERE year=$1 ORDER BY sequence", {std::to_string(year)}, entries);
}

RegisterResult PostgresRegister::read_journal_period(int period_year, int period_month,
                                                     std::vector<JournalEntry>& entries) {
  return read_journal_where(" WHERE periodyear=$1 AND periodmonth=$2 ORDER BY year, sequence",
                            {std::to_string(period_year), std::to_string(period_month)}, entries);
}

RegisterResult PostgresRegister::read_whole_journal(std::vector<JournalEntry>& entries) {
  return read_journal_where(" ORDER BY year, sequence", {}, entries);
}

RegisterResult PostgresRegister::read_account_journal(std::vector<JournalEntry>& entries) {
  return read_journal_where(" ORDER BY year, sequence", {}, entries, register_tables::account_journal_select());
}

RegisterResult PostgresRegister::read_account_journal_after(const std::map<int, int>& read_to,
                                                            std::size_t limit,
                                                            std::vector<JournalEntry>& entries) {
  std::vector<Text> values;
  // The condition numbers its placeholders for the server, and `values` is filled in the same call
  // to match them: the two must be passed on together.
  const std::string condition = register_tables::journal_after(read_to, limit, true, values);
  return read_journal_where(condition.c_str(), values, entries, register_tables::account_journal_select());
}

RegisterResult PostgresRegister::read_journal_where(const char* condition,
                                                    const std::vector<std::optional<std::string>>& values,
                                                    std::vector<JournalEntry>& entries, const std::string& select) {
  // An empty `select` stands for the full list of columns. The condition is joined to it as plain
  // text, so whatever comes from a user belongs in `values`, which are bound. `entries` is emptied
  // even when the read fails.
  std::vector<JournalEntry> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection,
                            (select.empty() ? register_tables::journal().select_all() : select) + condition,
                            values, outcome);
    read.clear();
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i)
      read.push_back(entry_of(found.get(), i));
    return outcome;
  });
  entries.clear();
  if (result.done()) entries = std::move(read);
  return result;
}

namespace {

// Relies on the table lock that number_in_transaction takes first. last_issued and insert are
// separate statements: without the lock two desks could both read 7 and both issue number 8.
struct ServerIssuingSteps : IssuingSteps {
  PGconn* connection = nullptr;
  PgOutcome outcome;
  bool issued_for(const JournalRequest& request, std::optional<JournalEntry>& found) override {
    // The condition takes seven values by position, in which the first day and the tenant's key
    // come twice. Changing its text means changing this list with it.
    PgResult existing = pq_run(connection,
                               register_tables::journal().select_all() + " WHERE " +
                                   register_tables::issued_for_account(true),
                               {std::to_string(request.period_year),
                                std::to_string(request.period_month), request.tenant_key,
                                request.accounting_code, request.first_day, request.first_day,
                                request.tenant_key},
                               outcome);
    if (!outcome.ok) return false;
    if (PQntuples(existing.get()) > 0) found = entry_of(existing.get(), 0);
    return true;
  }
  bool last_issued(int year, int& sequence, std::string& date) override {
    // coalesce turns the null of an empty journal into 0 and an empty text, so std::stoi has a
    // number to read and the first invoice becomes number 1. max works on the date as text because
    // yyyy-mm-dd sorts as the days do.
    PgResult last = pq_run(connection,
                           "SELECT coalesce((SELECT max(sequence) FROM invoice WHERE year=$1), 0), "
                           "coalesce((SELECT max(issuedate) FROM invoice), '')",
                           {std::to_string(year)}, outcome);
    if (!outcome.ok) return false;
    sequence = std::stoi(PQgetvalue(last.get(), 0, 0));
    date = PQgetvalue(last.get(), 0, 1);
    return true;
  }
  bool account_entries(const std::string& tenant_key, const std::string& accounting_code,
                       std::vector<JournalEntry>& entries) override {
    entries.clear();
    // An empty accounting code must match nothing: compared plainly, it would gather the entries
    // of all tenants without a code into one account.
    PgResult all = pq_run(connection,
                          register_tables::journal().select_all() +
                              " WHERE tenantkey=$1 OR (accountingcode<>'' AND accountingcode=$2) "
                              "ORDER BY year, sequence",
                          {tenant_key, accounting_code}, outcome);
    if (!outcome.ok) return false;
    for (int i = 0; i < PQntuples(all.get()); ++i) entries.push_back(entry_of(all.get(), i));
    return true;
  }
  bool insert(const JournalEntry& entry) override {
    pq_run(connection, register_tables::journal().server_insert(),
           register_tables::journal_values(entry), outcome);
    return outcome.ok;
  }
};

}  // namespace

RegisterResult PostgresRegister::issue_invoices(int issue_year,
                                                const std::vector<JournalRequest>& requests,
                                                std::vector<JournalEntry>& issued) {
  issued.clear();
  if (requests.empty()) return RegisterResult{};
  // Handed to the caller only after the commit. Numbers given in a transaction that then fails
  // were not issued and must not be shown or printed.
  std::vector<JournalEntry> made;
  const RegisterResult result = number_in_transaction([&](IssuingSteps& steps) {
    return number_invoices(steps, issue_year, requests, made);
  });
  if (result.done()) issued = std::move(made);
  return result;
}

RegisterResult PostgresRegister::issue_credit_note(int issue_year, const JournalRequest& request,
                                                   JournalEntry& issued) {
  issued = JournalEntry{};
  JournalEntry made;
  std::vector<Text> values;
  for (const auto& value : register_tables::journal_values(request)) values.push_back(value);
  const RegisterResult result = number_in_transaction(
      [&](IssuingSteps& steps) { return number_credit_note(steps, issue_year, request, made); },
      fingerprint_of("credit_note", values));
  // When the rule ran in this call, `made` has its number. It is still empty when write_once found
  // the token of an earlier call and did not run the rule at all.
  if (result.done() && made.number.empty()) {
    // Committed by an attempt whose answer was lost: read back as stored.
    std::vector<JournalEntry> journal;
    if (RegisterResult read = read_whole_journal(journal); !read.done()) return read;
    // The token's row does not say which number was given, so the note is recognised by its
    // invoice, amount, reason and date. Should several be alike, the last one in year and sequence
    // order is taken.
    for (const JournalEntry& entry : journal)
      if (entry.credited_number == request.credited_number && entry.with_tax_cents == request.with_tax_cents &&
          entry.reason == request.reason && entry.issue_date == request.issue_date)
        made = entry;
  }
  if (result.done()) issued = std::move(made);
  return result;
}

RegisterResult PostgresRegister::number_in_transaction(
    const std::function<Numbering(IssuingSteps&)>& numbering_rule, const std::string& fingerprint) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  bool added = false;
  int attempts = 0;
  // Asking again for invoices already issued hands them back as they are:
  // an issue whose answer was lost is simply run again. A credit note is
  // not: its token tells whether it was committed.
  const Attempt written = write_once(fingerprint, fingerprint.empty(), [&](PGconn* connection,
                                                                           const std::string& token) {
    // A first attempt whose answer was lost may have added them.
    const bool retried = ++attempts > 1;
    // One issuer at a time numbers invoices; readers are not held.
    const auto numbered = [&](Attempt& attempt) {
      ServerIssuingSteps steps;
      steps.connection = connection;
      const Numbering numbering = numbering_rule(steps);
      // The two ends that write nothing replace the attempt: a failure with the server's error, a
      // refusal with the rule's own sentence. Returning false then prevents the commit, so a
      // refusal at the third request also undoes the first two.
      if (numbering.end == Numbering::End::engine_failed) attempt = failed_attempt(steps.outcome);
      if (numbering.end == Numbering::End::refused)
        attempt = stopped_attempt(RegisterOutcome::refused, numbering.refusal);
      added = numbering.added || retried;
      return numbering.end == Numbering::End::done;
    };
    // This mode conflicts with itself and with the lock an INSERT takes, so a second issuer waits
    // until the first commits. A plain SELECT takes a lock that it does not conflict with.
    return attempt_in_transaction(connection, "LOCK TABLE invoice IN SHARE ROW EXCLUSIVE MODE", numbered, token);
  });
  if (!written.result.done()) return written.result;
  if (added) {
    RegisterChange change;
    change.journal = true;
    signal_changed.emit(change);
  }
  return written.result;
}

// --- Reminders -----------------------------------------------------------

RegisterResult PostgresRegister::read_reminders(std::vector<SentReminder>& sent) {
  std::vector<SentReminder> read;
  const RegisterTable& table = register_tables::reminders();
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    // A register not yet brought to this version has none.
    PgResult present = pq_run(connection, "SELECT to_regclass('reminder') IS NOT NULL", {}, outcome);
    read.clear();
    if (!outcome.ok || pq_text(present.get(), 0, 0) != "t") return outcome;
    // COLLATE "C" sorts by bytes, so the order is the same whatever the language of the database.
    PgResult found = pq_run(connection,
                            table.select_all() + " ORDER BY invoicenumber COLLATE \"C\", sentdate",
                            {}, outcome);
    // A row whose date cannot be read as a day is left out of the list; the others are still
    // returned.
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i)
      if (auto date = CalendarDate::from_iso(PQgetvalue(found.get(), i, 1)))
        read.push_back(SentReminder{PQgetvalue(found.get(), i, 0), *date});
    return outcome;
  });
  sent.clear();
  if (result.done()) sent = std::move(read);
  return result;
}

RegisterResult PostgresRegister::record_reminder(const SentReminder& reminder) {
  return record_reminders({reminder});
}

RegisterResult PostgresRegister::record_reminders(const std::vector<SentReminder>& reminders) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  if (reminders.empty()) return RegisterResult{};
  bool added = false;
  // One reminder per invoice and day: a write whose answer was lost is
  // simply run again.
  const Attempt written = write_once("", true, [&](PGconn* connection, const std::string&) {
    added = false;
    return attempt_in_transaction(connection, nullptr, [&](Attempt& made) {
      const std::string insert = register_tables::reminder_insert(true) + " RETURNING 1";
      for (const SentReminder& reminder : reminders) {
        PgOutcome outcome;
        PgResult result = pq_run(connection, insert, {reminder.invoice_number, reminder.date.iso()}, outcome);
        if (!outcome.ok) {
          made = failed_attempt(outcome);
          return false;
        }
        // RETURNING gives a row when the reminder was inserted. Without any such row nothing has
        // changed and no signal is sent.
        added |= PQntuples(result.get()) > 0;
      }
      return true;
    }, "");
  });
  if (!written.result.done()) return written.result;
  if (added) {
    RegisterChange change;
    change.accounts = true;
    signal_changed.emit(change);
  }
  return written.result;
}

// Puts entries under another code in one transaction. Each must be found exactly as given, which
// the statement shows by returning one row; any other count is a conflict that stops the loop, and
// the entries changed before it are not committed.
RegisterResult PostgresRegister::attach_invoices(const std::vector<JournalEntry>& entries,
                                                 const std::string& code) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  if (entries.empty()) return RegisterResult{};
  // Done twice, the entries are under the code once: the write is run again.
  const Attempt written = write_once("", true, [&](PGconn* connection, const std::string&) {
    return attempt_in_transaction(connection, nullptr, [&](Attempt& made) {
      for (const JournalEntry& entry : entries) {
        PgOutcome outcome;
        PgResult result = pq_run(connection, register_tables::journal_attach(true) + " RETURNING 1",
                                 {code, entry.number, entry.tenant_key, code}, outcome);
        if (!outcome.ok) made = failed_attempt(outcome);
        else if (PQntuples(result.get()) != 1)
          made = stopped_attempt(RegisterOutcome::conflict, register_tables::kAttachConflict);
        if (!made.result.done()) return false;
      }
      return true;
    }, "");
  });
  if (!written.result.done()) return written.result;
  RegisterChange change;
  change.journal = true;
  signal_changed.emit(change);
  return written.result;
}

// --- Payments ------------------------------------------------------------

RegisterResult PostgresRegister::read_payments(std::vector<Payment>& payments,
                                               std::vector<PaymentReversal>& reversals) {
  return read_payments_where(" ORDER BY paymentdate, id", {}, payments, reversals);
}

RegisterResult PostgresRegister::read_payments_after(long long last_key, std::size_t limit,
                                                     std::vector<Payment>& payments,
                                                     std::vector<PaymentReversal>& reversals) {
  std::vector<Text> values;
  const std::string condition = register_tables::payments_after(last_key, limit, true, values);
  return read_payments_where(condition, values, payments, reversals);
}

RegisterResult PostgresRegister::read_payments_where(const std::string& condition, const std::vector<Text>& bound,
                                                     std::vector<Payment>& payments,
                                                     std::vector<PaymentReversal>& reversals) {
  std::vector<Payment> read_payments;
  std::vector<PaymentReversal> read_reversals;
  const RegisterResult result = read_with([&](PGconn* connection) {
    read_payments.clear();
    read_reversals.clear();
    PgOutcome outcome;
    // One snapshot: no reversal without its payment.
    pq_run(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, outcome);
    if (!outcome.ok) return outcome;
    // Serves both tables: it runs one select and hands each row to `take` as a list of texts. A
    // failure stays in the shared `outcome`, which keeps the second table from being read and
    // decides how the transaction ends.
    auto rows = [&](const RegisterTable& table, const std::string& order, const std::vector<Text>& picked,
                    auto&& take) {
      PgResult found = pq_run(connection, table.select_all() + order, picked, outcome);
      for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
        std::vector<Text> values;
        for (int c = 0; c < PQnfields(found.get()); ++c) values.push_back(pq_text(found.get(), i, c));
        take(values);
      }
    };
    rows(register_tables::payments(), condition, bound, [&](const std::vector<Text>& values) {
      Payment payment;
      register_tables::payment_of(values, payment);
      read_payments.push_back(std::move(payment));
    });
    if (outcome.ok)
      rows(register_tables::reversals(), " ORDER BY reversaldate, paymentid", {},
           [&](const std::vector<Text>& values) {
             PaymentReversal reversal;
             register_tables::reversal_of(values, reversal);
             read_reversals.push_back(std::move(reversal));
           });
    // The transaction has to be closed on both paths: the session is shared, and what follows
    // would otherwise run inside a read-only snapshot that is growing old. After a good read the
    // result of COMMIT is returned, since the connection may be lost there too.
    PgOutcome ended;
    pq_run(connection, outcome.ok ? "COMMIT" : "ROLLBACK", {}, ended);
    return outcome.ok ? ended : outcome;
  });
  payments.clear();
  reversals.clear();
  if (!result.done()) return result;
  payments = std::move(read_payments);
  reversals = std::move(read_reversals);
  return result;
}

// The common path of payments, reversals, direct debits and statements. `key` travels in a circle:
// `write` sets the caller's variable through its own capture, the attempt takes it from there,
// applied_write keeps it in tenant_id, and written.key brings it back, even when the write was
// found by its token and `write` did not run in this call.
RegisterResult PostgresRegister::write_account(const std::string& fingerprint,
                                               const std::function<PaymentWrite(PaymentSteps&)>& write,
                                               std::int64_t& key) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  struct Steps : PaymentSteps {
    Steps() : PaymentSteps(true) {}
    PGconn* connection = nullptr;
    PgOutcome outcome;
    bool number(const std::string& sql, const std::vector<Text>& values,
                std::optional<long long>& found) override {
      found.reset();
      PgResult result = pq_run(connection, sql, values, outcome);
      if (!outcome.ok) return false;
      if (PQntuples(result.get()) > 0) {
        const Text text = pq_text(result.get(), 0, 0);
        // Only a plain number is taken. A null leaves `found` empty, just as a missing row does.
        if (text && all_digits(*text)) found = std::stoll(*text);
      }
      return true;
    }
    bool run(const std::string& sql, const std::vector<Text>& values) override {
      pq_run(connection, sql, values, outcome);
      return outcome.ok;
    }
  };
  // The payment's key rides in applied_write, so that a write whose answer
  // was lost gives it back.
  Attempt written = write_once(fingerprint, false, [&](PGconn* connection, const std::string& token) {
    // One writer of payments at a time takes the next key; readers are not held.
    const auto written_payment = [&](Attempt& attempt) {
      Steps steps;
      steps.connection = connection;
      const PaymentWrite done = write(steps);
      if (done.end == PaymentWrite::End::engine_failed) attempt = failed_attempt(steps.outcome);
      if (done.end == PaymentWrite::End::refused) attempt = stopped_attempt(RegisterOutcome::refused, done.refusal);
      attempt.key = key;
      return done.end == PaymentWrite::End::done;
    };
    // Both tables are locked together, so that between the check for an earlier reversal and the
    // insert of a new one no other desk can slip in its own.
    return attempt_in_transaction(connection, "LOCK TABLE payment, paymentreversal IN SHARE ROW EXCLUSIVE MODE",
                                  written_payment, token);
  });
  if (!written.result.done()) return written.result;
  key = written.key;
  RegisterChange change;
  change.accounts = true;
  signal_changed.emit(change);
  return written.result;
}

RegisterResult PostgresRegister::record_payment(Payment& payment) {
  const std::vector<Text> values = register_tables::payment_values(payment);
  // write_payment gives the key to this copy. `payment` gets its id from `key` and not from the
  // copy, because the copy stays without a new key when an earlier call's token is found and
  // write_payment does not run.
  Payment written = payment;
  std::int64_t key = 0;
  const RegisterResult result = write_account(
      fingerprint_of("payment", std::vector<Text>(values.begin() + 1, values.end())),
      [&](PaymentSteps& steps) {
        const PaymentWrite done = write_payment(steps, written);
        if (done.end == PaymentWrite::End::done) key = std::stoll(written.id);
        return done;
      },
      key);
  if (result.done()) payment.id = std::to_string(key);
  return result;
}

RegisterResult PostgresRegister::record_reversal(const PaymentReversal& reversal) {
  // Nothing sets it: a reversal has no key to give back, so 0 is passed along and applied_write
  // keeps a null.
  std::int64_t key = 0;
  return write_account(fingerprint_of("reversal", register_tables::reversal_values(reversal)),
                       [&](PaymentSteps& steps) { return write_reversal(steps, reversal); }, key);
}

// A register of an older version has no such table. Selecting from it would be an error, so its
// presence is asked first, and its absence gives an empty list and a success. Rows that
// imported_line_of does not accept are left out.
RegisterResult PostgresRegister::read_imported_lines(std::vector<ImportedLine>& lines) {
  std::vector<ImportedLine> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    read.clear();
    PgOutcome outcome;
    PgResult present = pq_run(connection, "SELECT to_regclass('statementline') IS NOT NULL", {}, outcome);
    if (!outcome.ok || pq_text(present.get(), 0, 0) != "t") return outcome;
    PgResult found = pq_run(connection, register_tables::imported_lines().select_all() + " ORDER BY linekey COLLATE \"C\"",
                            {}, outcome);
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      std::vector<Text> values;
      for (int c = 0; c < PQnfields(found.get()); ++c) values.push_back(pq_text(found.get(), i, c));
      ImportedLine line;
      if (register_tables::imported_line_of(values, line)) read.push_back(std::move(line));
    }
    return outcome;
  });
  lines.clear();
  if (result.done()) lines = std::move(read);
  return result;
}

// `columns` is empty when no layout is kept for this account, when the table does not exist yet
// and when the read fails; only the result sets the last case apart.
RegisterResult PostgresRegister::read_statement_columns(int account, std::optional<CsvColumns>& columns) {
  std::optional<CsvColumns> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    read.reset();
    PgOutcome outcome;
    PgResult present = pq_run(connection, "SELECT to_regclass('statementcolumns') IS NOT NULL", {}, outcome);
    if (!outcome.ok || pq_text(present.get(), 0, 0) != "t") return outcome;
    PgResult found = pq_run(connection, register_tables::statement_columns().select_all() + " WHERE account = $1",
                            {std::to_string(account)}, outcome);
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      std::vector<Text> values;
      for (int c = 0; c < PQnfields(found.get()); ++c) values.push_back(pq_text(found.get(), i, c));
      int kept_for = 0;
      CsvColumns kept;
      if (register_tables::statement_columns_of(values, kept_for, kept)) read = kept;
    }
    return outcome;
  });
  columns.reset();
  if (result.done()) columns = std::move(read);
  return result;
}

RegisterResult PostgresRegister::write_statement_columns(int account, const CsvColumns& columns) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  // The same layout written twice is written once: a write whose answer
  // was lost is simply run again.
  const Attempt written = write_once("", true, [&](PGconn* connection, const std::string&) {
    // One statement is a transaction by itself, so attempt_in_transaction is not needed. The
    // attempt must still say whether the connection was lost, as this is what makes write_once run
    // it again.
    Attempt attempt;
    PgOutcome outcome;
    pq_run(connection, register_tables::statement_columns_upsert(true),
           register_tables::statement_columns_values(account, columns), outcome);
    if (!outcome.ok) {
      attempt.connection_lost = outcome.connection_lost;
      attempt.error = outcome.message;
      attempt.result = result_of(outcome);
    }
    return attempt;
  });
  return written.result;
}

RegisterResult PostgresRegister::read_direct_debits(std::vector<DirectDebit>& debits) {
  std::vector<DirectDebit> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    read.clear();
    PgOutcome outcome;
    PgResult present = pq_run(connection, "SELECT to_regclass('directdebit') IS NOT NULL", {}, outcome);
    if (!outcome.ok || pq_text(present.get(), 0, 0) != "t") return outcome;
    PgResult found = pq_run(connection,
                            register_tables::direct_debits().select_all() +
                                " ORDER BY invoicenumber COLLATE \"C\", requestdate, messageid COLLATE \"C\"",
                            {}, outcome);
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      std::vector<Text> values;
      for (int c = 0; c < PQnfields(found.get()); ++c) values.push_back(pq_text(found.get(), i, c));
      DirectDebit debit;
      if (register_tables::direct_debit_of(values, debit)) read.push_back(std::move(debit));
    }
    return outcome;
  });
  debits.clear();
  if (result.done()) debits = std::move(read);
  return result;
}

RegisterResult PostgresRegister::record_direct_debits(const std::vector<DirectDebit>& debits) {
  // Invoice number and message make up the fingerprint. If an answer was lost, sending the same
  // list again is recognised as the same write, even if some other field has been changed in
  // between.
  std::vector<Text> keys;
  for (const DirectDebit& debit : debits) {
    keys.push_back(debit.invoice_number);
    keys.push_back(debit.message_id);
  }
  std::int64_t key = 0;
  return write_account(fingerprint_of("direct_debit", keys),
                       [&](PaymentSteps& steps) { return write_direct_debits(steps, debits); }, key);
}

RegisterResult PostgresRegister::record_debit_return(const std::string& invoice_number, const CalendarDate& date,
                                                     const std::string& reason,
                                                     const std::optional<PaymentReversal>& reversal) {
  std::int64_t key = 0;
  // Invoice, day and reason identify the return. The reversal is written in the same transaction
  // but takes no part in the fingerprint.
  return write_account(fingerprint_of("debit_return", {invoice_number, date.iso(), reason}),
                       [&](PaymentSteps& steps) {
                         return write_debit_return(steps, invoice_number, date, reason, reversal);
                       },
                       key);
}

RegisterResult PostgresRegister::record_statement(std::vector<StatementImport>& imports) {
  std::vector<Text> keys;
  for (const StatementImport& import : imports) keys.push_back(import.line.key);
  std::vector<StatementImport> written;
  std::int64_t key = 0;
  const RegisterResult result = write_account(fingerprint_of("statement", keys),
                                              [&](PaymentSteps& steps) {
                                                // Starts from the caller's list at each run, so that
                                                // a second run after a lost connection does not
                                                // build on what the first one had filled in.
                                                written = imports;
                                                return write_statement(steps, written);
                                              },
                                              key);
  // `written` is empty when the lambda did not run in this call, because the token of an earlier
  // one was found. The caller's list is then kept as it is instead of being replaced by nothing.
  if (result.done() && !written.empty()) imports = std::move(written);
  return result;
}

// --- Copying -------------------------------------------------------------

namespace {

// Everything, read on `connection` inside the transaction the caller holds.
PgOutcome read_everything(PGconn* connection, StoredRegister& whole) {
  // Starts from an empty register, since read_with may run this a second time. It serves the
  // source of a copy and also the reading back of the destination, so every table has to be read
  // the same way in both.
  whole = StoredRegister{};
  PgOutcome outcome;
  // Tenants are read without their id, because the destination gives out its own. Their order by
  // id is what lets the two registers be compared.
  PgResult tenants =
      pq_run(connection, "SELECT " + column_list() + " FROM customer ORDER BY id", {}, outcome);
  if (!outcome.ok) return outcome;
  for (int i = 0; i < PQntuples(tenants.get()); ++i) {
    std::vector<Text> values;
    for (std::size_t c = 0; c < CustomerDataCustomer::columns.size(); ++c)
      values.push_back(pq_text(tenants.get(), i, static_cast<int>(c)));
    whole.tenants.push_back(std::move(values));
  }
  PgResult company = pq_run(connection, "SELECT field, value FROM company", {}, outcome);
  if (!outcome.ok) return outcome;
  for (int i = 0; i < PQntuples(company.get()); ++i)
    whole.company[PQgetvalue(company.get(), i, 0)] = PQgetvalue(company.get(), i, 1);
  whole.company_exists = !whole.company.empty();
  PgResult journal = pq_run(connection,
                            register_tables::journal().select_all() +
                                " ORDER BY year, sequence",
                            {}, outcome);
  if (!outcome.ok) return outcome;
  for (int i = 0; i < PQntuples(journal.get()); ++i)
    whole.journal.push_back(entry_of(journal.get(), i));
  // A register of an older version has no details to copy.
  PgResult has_details =
      pq_run(connection, "SELECT to_regclass('tenantdetails') IS NOT NULL", {}, outcome);
  // Without this table the reading ends here, the keyed tables below included, and what was read
  // so far is returned as a success.
  if (!outcome.ok || pq_text(has_details.get(), 0, 0) != "t") return outcome;
  PgResult details = pq_run(connection,
                            register_tables::tenant_details().select_all() +
                                " ORDER BY accountingcoding COLLATE \"C\"",
                            {}, outcome);
  if (!outcome.ok) return outcome;
  for (int i = 0; i < PQntuples(details.get()); ++i)
    whole.details.push_back(details_row(details.get(), i));
  // The tables described with their key: copied row by row, as texts.
  for (const KeyedRows& keyed : keyed_tables()) {
    const RegisterTable& table = *keyed.table;
    std::string name = table.name;
    for (char& c : name) c = static_cast<char>(g_ascii_tolower(c));
    PgResult present = pq_run(connection, "SELECT to_regclass($1) IS NOT NULL", {name}, outcome);
    if (!outcome.ok) return outcome;
    if (pq_text(present.get(), 0, 0) != "t") continue;
    // In the file's order: texts byte by byte, numbers as numbers.
    std::string order;
    // For a key made of a text a and a number b this gives ORDER BY a COLLATE "C", b. The type has
    // to be looked up because PostgreSQL refuses a collation on a number.
    for (const char* key : table.primary_key) {
      bool text = false;
      for (const auto& column : table.columns)
        if (std::string(column.name) == key) text = column.type == RegisterTable::Type::text;
      order += std::string(order.empty() ? " ORDER BY " : ", ") + key + (text ? " COLLATE \"C\"" : "");
    }
    PgResult read = pq_run(connection, table.select_all() + order, {}, outcome);
    if (!outcome.ok) return outcome;
    for (int i = 0; i < PQntuples(read.get()); ++i) (whole.*keyed.rows).push_back(result_row(read.get(), i));
  }
  return outcome;
}

}  // namespace

// Missing tables are not an error of the server, so the lambda returns a good outcome and
// `present` turns it into a failure afterwards. The question is asked before BEGIN, so the early
// return leaves no transaction open.
RegisterResult PostgresRegister::read_stored(StoredRegister& whole) {
  bool present = true;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection,
                            "SELECT to_regclass('customer') IS NOT NULL AND to_regclass('company') "
                            "IS NOT NULL AND to_regclass('invoice') IS NOT NULL",
                            {}, outcome);
    present = outcome.ok && pq_text(found.get(), 0, 0) == "t";
    if (!present) return outcome;
    // One snapshot for the three tables.
    pq_run(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, outcome);
    if (!outcome.ok) return outcome;
    PgOutcome read = read_everything(connection, whole);
    PgOutcome ended;
    // Closes the transaction whichever way the reading went, so that the session is free for what
    // comes next. After a failure the first error is returned, not that of the ROLLBACK.
    pq_run(connection, read.ok ? "COMMIT" : "ROLLBACK", {}, ended);
    return read.ok ? ended : read;
  });
  if (result.done() && !present)
    return RegisterResult::with(RegisterOutcome::failed,
                                "ce serveur ne contient pas de registre de locataires (tables "
                                "customer, company et invoice)");
  return result;
}

// Fills an empty register in one transaction: lock, count, insert, read back, compare, commit. It
// is not run again after a lost connection. If the commit was lost the destination is either empty
// or complete, and a new copy tells which, because it refuses a destination that is not empty.
RegisterResult PostgresRegister::write_stored(const StoredRegister& whole, CopyCounts& counts) {
  counts = CopyCounts{};
  if (!session) return not_reached();
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  PGconn* connection = session.get();
  PgTransaction transaction(connection);
  PgOutcome outcome = transaction.begun();
  auto failed = [&](const PgOutcome& failure) {
    if (failure.connection_lost) session_lost(failure.message);
    return result_of(failure);
  };
  if (!outcome.ok) return failed(outcome);
  // Nobody writes into the destination while it is filled.
  pq_run(connection, "LOCK TABLE customer, company, invoice IN EXCLUSIVE MODE", {}, outcome);
  if (!outcome.ok) return failed(outcome);
  // Counted under the lock, so that no tenant can be added between this check and the first
  // insert.
  PgResult counted = pq_run(connection,
                            "SELECT (SELECT count(*) FROM customer), (SELECT count(*) FROM company), "
                            "(SELECT count(*) FROM invoice)",
                            {}, outcome);
  if (!outcome.ok) return failed(outcome);
  const long long tenants = std::stoll(PQgetvalue(counted.get(), 0, 0));
  const long long fields = std::stoll(PQgetvalue(counted.get(), 0, 1));
  const long long invoices = std::stoll(PQgetvalue(counted.get(), 0, 2));
  if (tenants || fields || invoices)
    return RegisterResult::with(
        RegisterOutcome::refused,
        not_empty_reason(tenants, fields, invoices));

  const std::string insert_tenant = "INSERT INTO customer (" + column_list() + ") VALUES (" +
                                    placeholders(1, static_cast<int>(CustomerDataCustomer::columns.size())) + ")";
  // Inserted one by one in the source's order, so that the keys the server gives out rise in that
  // order and the reading back by id meets the same sequence.
  for (const auto& values : whole.tenants) {
    pq_run(connection, insert_tenant, values, outcome);
    if (!outcome.ok) return failed(outcome);
  }
  for (const auto& [field, value] : whole.company) {
    pq_run(connection, register_tables::company().server_insert(), {field, value}, outcome);
    if (!outcome.ok) return failed(outcome);
  }
  const std::string insert_entry = register_tables::journal().server_insert();
  for (const JournalEntry& entry : whole.journal) {
    pq_run(connection, insert_entry, register_tables::journal_values(entry), outcome);
    if (!outcome.ok) return failed(outcome);
  }
  for (const TenantDetails& details : whole.details) {
    pq_run(connection, register_tables::tenant_details().server_insert(),
           register_tables::details_values(details), outcome);
    if (!outcome.ok) return failed(outcome);
  }
  // The same list of tables drives read_everything, so a table added to it is copied and compared
  // without a change here.
  for (const KeyedRows& keyed : keyed_tables())
    for (const auto& values : whole.*keyed.rows) {
      pq_run(connection, keyed.table->server_insert(), values, outcome);
      if (!outcome.ok) return failed(outcome);
    }
  // Read back inside the transaction: a copy that is not what was read
  // from the source never becomes visible.
  StoredRegister back;
  outcome = read_everything(connection, back);
  if (!outcome.ok) return failed(outcome);
  if (auto difference = stored_difference(whole, back))
    return RegisterResult::with(RegisterOutcome::failed, *difference);
  outcome = transaction.commit();
  if (!outcome.ok) {
    if (outcome.connection_lost) {
      session_lost(outcome.message);
      return RegisterResult::with(
          RegisterOutcome::unavailable,
          "la connexion au serveur a été perdue pendant la validation de la copie : la "
          "destination est soit vide, soit complète ; une nouvelle copie la refusera si elle "
          "est complète");
    }
    return result_of(outcome);
  }
  // Filled only after the commit: on every failure the counts remain the zeros set at the start.
  counts.tenants = back.tenants.size();
  counts.company_fields = back.company.size();
  counts.invoices = back.journal.size();
  counts.details = back.details.size();
  counts.reminders = back.reminders.size();
  counts.payments = back.payments.size();
  counts.reversals = back.reversals.size();
  counts.index_values = back.index_values.size();
  counts.revisions = back.revisions.size();
  counts.statement_lines = back.imported_lines.size();
  collect_notifications();
  RegisterChange change;
  // Flags are set one by one because this change does not go through dispatch, which is where
  // `everything` would have set accounts and indexation.
  change.everything = change.company = change.journal = change.accounts = change.indexation = true;
  signal_changed.emit(change);
  return RegisterResult{};
}

// --- Index values and rent revisions ------------------------------------

namespace {

// One object serves one transaction, and `outcome` holds the result of its latest statement, which
// the caller turns into an attempt when a step returns false. The steps for values are used under
// a lock on indexvalue, and those for revisions after the tenant's row has been locked.
struct PgIndexationSteps : IndexationSteps {
  PGconn* connection = nullptr;
  PgOutcome outcome;
  bool read_value(IndexSeries series, const IndexQuarter& quarter, std::optional<IndexValue>& kept) override {
    kept.reset();
    PgResult found = pq_run(connection,
                            register_tables::index_values().select_all() + " WHERE series=$1 AND quarter=$2",
                            {std::string(index_series_name(series)), quarter.label()}, outcome);
    if (outcome.ok && PQntuples(found.get()) > 0) {
      IndexValue value;
      if (register_tables::index_value_of(result_row(found.get(), 0), value)) kept = value;
    }
    return outcome.ok;
  }
  bool insert_value(const IndexValue& value) override {
    pq_run(connection, register_tables::index_values().server_insert(), register_tables::index_value_values(value),
           outcome);
    return outcome.ok;
  }
  // `published` is read without a test, so the value passed must have a publication day. Series
  // and quarter together pick the row.
  bool set_published(const IndexValue& value) override {
    pq_run(connection, "UPDATE indexvalue SET published=$1 WHERE series=$2 AND quarter=$3",
           {value.published->iso(), std::string(index_series_name(value.series)), value.quarter.label()}, outcome);
    return outcome.ok;
  }
  bool revisions_of(const std::string& tenant, int year, std::vector<RevisionEntry>& entries) override {
    entries.clear();
    PgResult found = pq_run(connection,
                            register_tables::rent_revisions().select_all() +
                                " WHERE tenantkey=$1 AND year=$2::integer ORDER BY entry",
                            {tenant, std::to_string(year)}, outcome);
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      RevisionEntry entry;
      register_tables::revision_of(result_row(found.get(), i), entry);
      entries.push_back(entry);
    }
    return outcome.ok;
  }
  bool insert_revision(const RevisionEntry& entry, int entry_number) override {
    pq_run(connection, register_tables::rent_revisions().server_insert(),
           register_tables::revision_values(entry, entry_number), outcome);
    return outcome.ok;
  }
};

}  // namespace

RegisterResult PostgresRegister::read_index_values(std::vector<IndexValue>& values) {
  std::vector<IndexValue> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection, register_tables::index_values().select_all() + " ORDER BY series, quarter",
                            {}, outcome);
    read.clear();
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      IndexValue value;
      if (register_tables::index_value_of(result_row(found.get(), i), value)) read.push_back(value);
    }
    return outcome;
  });
  values.clear();
  if (result.done()) values = std::move(read);
  return result;
}

RegisterResult PostgresRegister::read_revisions(std::vector<RevisionEntry>& entries) {
  std::vector<RevisionEntry> read;
  const RegisterResult result = read_with([&](PGconn* connection) {
    PgOutcome outcome;
    PgResult found = pq_run(connection,
                            register_tables::rent_revisions().select_all() + " ORDER BY tenantkey, year, entry",
                            {}, outcome);
    read.clear();
    for (int i = 0; outcome.ok && i < PQntuples(found.get()); ++i) {
      RevisionEntry entry;
      if (register_tables::revision_of(result_row(found.get(), i), entry)) read.push_back(entry);
    }
    return outcome;
  });
  entries.clear();
  if (result.done()) entries = std::move(read);
  return result;
}

RegisterResult PostgresRegister::add_index_values(const std::vector<IndexValue>& values) {
  if (read_only) return RegisterResult::with(RegisterOutcome::refused, *read_only);
  // Kept outside the lambda because both the refusal and `added` are needed later; each run
  // replaces it whole. When nothing was added, no signal is sent, as the views already show what
  // is kept.
  IndexationWrite written;
  // Adding what is kept already changes nothing: done twice, it is done once.
  const Attempt attempt = write_once("", true, [&](PGconn* connection, const std::string&) {
    // Two desks adding the same quarter: one after the other.
    const auto added = [&](Attempt& made) {
      PgIndexationSteps steps;
      steps.connection = connection;
      written = add_index_values_with(steps, values);
      if (written.end == IndexationWrite::End::engine_failed) made = failed_attempt(steps.outcome);
      if (written.end == IndexationWrite::End::refused)
        made = stopped_attempt(RegisterOutcome::refused, written.refusal);
      return written.end == IndexationWrite::End::done;
    };
    return attempt_in_transaction(connection, "LOCK TABLE indexvalue IN SHARE ROW EXCLUSIVE MODE", added, "");
  });
  if (!attempt.result.done()) return attempt.result;
  if (written.added) {
    RegisterChange change;
    change.indexation = true;
    signal_changed.emit(change);
  }
  return attempt.result;
}

RegisterResult PostgresRegister::apply_revision(RowIdentity& row, const CustomerDataCustomer& shown,
                                                const CustomerDataCustomer& edited, const RevisionEntry& entry) {
  // Tested here as well as through the steps, so that the refusal is traced and returned before
  // any rule runs.
  if (read_only) {
    register_traces::update_refused(*read_only);
    return RegisterResult::with(RegisterOutcome::refused, *read_only);
  }
  TenantWrites steps(*this);
  // The entry's number is given as 0 because the real one is settled inside the transaction. The
  // fingerprint has to be the same when the revision is submitted again, and so cannot depend on
  // it.
  steps.fingerprinted = register_tables::revision_values(entry, 0);
  IndexationWrite recorded;
  // The history entry in the tenant's own transaction: a revision is the
  // new rent and its record, or neither.
  steps.also = [&](PGconn* connection, bool&, PgOutcome& outcome) {
    // Runs with the tenant's row locked at the version shown, so two desks revising the same
    // tenant take turns, and the second meets a version that has moved on. The `held` argument is
    // not used: an entry that does not fit the history is refused with a reason and not reported
    // as a conflict.
    PgIndexationSteps indexation_steps;
    indexation_steps.connection = connection;
    recorded = record_revision_with(indexation_steps, entry);
    if (const auto goes_on = tenant_write_goes_on(recorded, steps.failure)) return *goes_on;
    outcome = indexation_steps.outcome;
    return false;
  };
  const RegisterResult written = update_tenant_row(steps, row, shown, edited);
  tell_tenant(row.key, written);
  // tell_tenant also speaks after a conflict, so that views read the row again; the history is
  // announced only when an entry has really been added to it.
  if (written.done()) {
    RegisterChange change;
    change.indexation = true;
    signal_changed.emit(change);
  }
  return written;
}
