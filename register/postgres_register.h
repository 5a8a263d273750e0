#pragma once

#include "register/invoice_numbering.h"
#include "register/pq_handles.h"
#include "register/payment_write.h"
#include "register/register_copy.h"
#include "register/tenant_register.h"

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

// True when `text` is meant for a server rather than a file: a libpq URI
// (postgresql://, postgres://) or "service=name".
bool names_a_server(const std::string& text);
// Why `text` cannot be used to reach the server, in plain French, or
// nothing: one token, a URI or a service, and never a password.
std::optional<std::string> connection_text_problem(const std::string& text);
// `text` with any password in it masked, for a line that prints it.
std::string without_password(const std::string& text);

// What a register on a server is opened for.
enum class ServerUse {
  desk,    // a desk's register: tables made when missing, changes listened to
  source,  // a copy's source: read only, nothing made, nothing changed
};

// The register on a PostgreSQL server, shared by several desks: tables
// customer, company and journal, made on first use. Each row has a key and
// a version that a trigger moves on every update; another trigger tells
// every listening desk which row changed.
class PostgresRegister : public TenantRegister, public CopyableRegister {
 public:
  // `connection` as tenant.conf gives it. Connects at once; a server that
  // cannot be reached leaves the register unavailable until it can.
  explicit PostgresRegister(std::string connection, ServerUse use = ServerUse::desk);
  ~PostgresRegister() override;

  static constexpr const char* kChannel = "velmora_register";
  // How long a write waits for a row that another desk holds.
  static constexpr const char* kLockTimeout = "5s";
  // How long the server works at one statement before it gives up; the
  // desk waits a little longer for its answer (kAnswerMicroseconds).
  static constexpr const char* kStatementTimeout = "10s";
  // Between two tries to reach a lost server.
  static constexpr unsigned kRetryMilliseconds = 2000;

  std::string description() const override;
  Text printed_path() const override { return printed; }
  std::optional<std::string> read_only_reason() const override { return read_only; }

  RegisterResult read_tenants(std::vector<TenantRow>& rows) override;
  OverviewReader overview_reader() const override;
  RegisterResult read_tenant(std::int64_t key, std::optional<TenantRow>& row) override;
  RegisterResult add_tenant(const CustomerDataCustomer& record) override;
  RegisterResult update_tenant(RowIdentity& row, const CustomerDataCustomer& shown,
                               const CustomerDataCustomer& edited) override;
  RegisterResult delete_tenant(const RowIdentity& row, const Text& shown_name) override;

  RegisterResult read_details(const std::string& code,
                              std::optional<TenantDetails>& details) override;
  RegisterResult read_every_details(std::vector<TenantDetails>& all) override;
  RegisterResult update_tenant_and_details(RowIdentity& row, const CustomerDataCustomer& shown,
                                           const CustomerDataCustomer& edited,
                                           const std::optional<TenantDetails>& shown_details,
                                           TenantDetails& edited_details) override;

  RegisterResult read_company(CompanyFields& fields, bool& exists) override;
  RegisterResult write_company(const CompanyFields& shown, const CompanyFields& edited) override;

  RegisterResult read_journal(int year, std::vector<JournalEntry>& entries) override;
  RegisterResult read_journal_period(int period_year, int period_month,
                                     std::vector<JournalEntry>& entries) override;
  RegisterResult read_whole_journal(std::vector<JournalEntry>& entries) override;
  RegisterResult read_account_journal(std::vector<JournalEntry>& entries) override;
  RegisterResult read_account_journal_after(const std::map<int, int>& read_to, std::size_t limit,
                                            std::vector<JournalEntry>& entries) override;
  RegisterResult read_payments_after(long long last_key, std::size_t limit, std::vector<Payment>& payments,
                                     std::vector<PaymentReversal>& reversals) override;
  RegisterResult issue_invoices(int issue_year, const std::vector<JournalRequest>& requests,
                                std::vector<JournalEntry>& issued) override;
  RegisterResult read_reminders(std::vector<SentReminder>& sent) override;
  RegisterResult record_reminder(const SentReminder& reminder) override;
  RegisterResult record_reminders(const std::vector<SentReminder>& reminders) override;
  RegisterResult attach_invoices(const std::vector<JournalEntry>& entries,
                                 const std::string& code) override;

  RegisterResult read_index_values(std::vector<IndexValue>& values) override;
  RegisterResult add_index_values(const std::vector<IndexValue>& values) override;
  RegisterResult read_revisions(std::vector<RevisionEntry>& entries) override;
  RegisterResult apply_revision(RowIdentity& row, const CustomerDataCustomer& shown,
                                const CustomerDataCustomer& edited, const RevisionEntry& entry) override;
  RegisterResult read_payments(std::vector<Payment>& payments,
                               std::vector<PaymentReversal>& reversals) override;
  RegisterResult record_payment(Payment& payment) override;
  RegisterResult record_reversal(const PaymentReversal& reversal) override;
  RegisterResult read_imported_lines(std::vector<ImportedLine>& lines) override;
  RegisterResult read_statement_columns(int account, std::optional<CsvColumns>& columns) override;
  RegisterResult write_statement_columns(int account, const CsvColumns& columns) override;
  RegisterResult read_direct_debits(std::vector<DirectDebit>& debits) override;
  RegisterResult record_direct_debits(const std::vector<DirectDebit>& debits) override;
  RegisterResult record_debit_return(const std::string& invoice_number, const CalendarDate& date,
                                     const std::string& reason,
                                     const std::optional<PaymentReversal>& reversal) override;
  RegisterResult record_statement(std::vector<StatementImport>& imports) override;
  RegisterResult issue_credit_note(int issue_year, const JournalRequest& request,
                                   JournalEntry& issued) override;

  // Watches the server's socket on the main loop of the thread that made
  // the register.
  void watch() override;
  std::optional<std::string> unavailable_reason() const override { return lost; }
  void reconnect() override;

  RegisterResult read_stored(StoredRegister& whole) override;
  RegisterResult write_stored(const StoredRegister& whole, CopyCounts& counts) override;

  // The server's schema version, as velmora_schema records it (1 for a
  // register made before it did); 0 before the first session.
  int schema_version() const { return version_found; }
  // What migrating the register to the program's version changes, with
  // the line that copies it first, when it is older; nothing otherwise.
  std::optional<std::string> pending_upgrade() const;
  // Migrates it, in one transaction, once the user agreed.
  RegisterResult upgrade();

  // The server process of this register's session, 0 when there is none.
  int server_process() const;

 private:
  // Records a payment or a reversal through `write`, once, in one
  // transaction; `key` is the payment's.
  RegisterResult write_account(const std::string& fingerprint,
                               const std::function<PaymentWrite(PaymentSteps&)>& write,
                               std::int64_t& key);
  // The payments that `condition` (and its order) picks, and every reversal.
  RegisterResult read_payments_where(const std::string& condition, const std::vector<Text>& values,
                                     std::vector<Payment>& payments, std::vector<PaymentReversal>& reversals);
  RegisterResult read_journal_where(const char* condition,
                                    const std::vector<std::optional<std::string>>& values,
                                    std::vector<JournalEntry>& entries,
                                    const std::string& select = std::string());
  // Tells every view to read row `key` again after a write, or a conflict.
  void tell_tenant(std::int64_t key, const RegisterResult& result);
  // The tenants' write steps on the server.
  class TenantWrites;
  // What one attempt at a write came to.
  struct Attempt {
    RegisterResult result;
    bool connection_lost = false;
    std::string error;  // the server's own text, for the printed line
    std::int64_t key = 0;
    std::string version;
  };
  using WriteStep = std::function<Attempt(PGconn*, const std::string& token)>;

  // Connects now, blocking; true when the session is ready.
  bool connect_now();
  // What every new session needs before its first read: the lock wait, the
  // tables, LISTEN. Empty when all went well, else why not.
  std::optional<std::string> prepare_session(PGconn* connection);
  std::optional<std::string> ensure_schema(PGconn* connection);
  // Reads the schema's version; refuses writes on a version to migrate or
  // unknown.
  std::optional<std::string> look_at_version(PGconn* connection);
  int version_found = 0;
  void take_session(PgConnection session);
  void session_lost(const std::string& why);
  // The server is reached again: everything the desk shows may be stale.
  void reached_again();

  // Runs `then` once no register call waits any more.
  void when_no_wait(void (PostgresRegister::*then)());
  void start_retry_timer();
  void start_attempt();
  void attempt_progress();
  void abandon_attempt();
  void watch_socket();
  void unwatch_socket();
  void on_socket_ready();
  // Takes in what the server sent, and the notifications among it.
  void collect_notifications();
  void schedule_dispatch();
  void dispatch();

  // Maps a statement's outcome to the register's, with the reason.
  RegisterResult result_of(const PgOutcome& outcome) const;
  RegisterResult not_reached() const;
  // A write's answer: its row's key and version, or a conflict when it
  // found no row to write.
  Attempt answer_of(const PGresult* result, const PgOutcome& outcome) const;
  // Runs a read, reconnecting once if the session was lost under it.
  RegisterResult read_with(const std::function<PgOutcome(PGconn*)>& read);
  // Runs a write so that it is done exactly once, whatever happens to the
  // connection: `step` records `token` in the same transaction as the
  // write, and a write whose answer was lost is looked up by it.
  // A write that is the same whether done once or twice (an issue of
  // invoices) needs no token and is simply run again.
  Attempt write_once(const std::string& fingerprint, bool idempotent, const WriteStep& step);
  // One attempt in a transaction of its own: `lock` first (a LOCK TABLE,
  // or nothing), then `rule`, which fills the attempt and answers whether
  // to go on, then `token`, when not empty, kept in applied_write with the
  // key the rule gave the attempt, then the commit.
  Attempt attempt_in_transaction(PGconn* connection, const char* lock, const std::function<bool(Attempt&)>& rule,
                                 const std::string& token);
  // The attempt that a statement's failure ends.
  Attempt failed_attempt(const PgOutcome& outcome) const;
  // The attempt that a refusal or a conflict ends, nothing written.
  static Attempt stopped_attempt(RegisterOutcome outcome, const std::string& reason);
  // Runs a numbering rule in one transaction that holds the journal's
  // lock, once; `fingerprint` empty for a rule that may run twice.
  RegisterResult number_in_transaction(const std::function<Numbering(IssuingSteps&)>& numbering_rule,
                                       const std::string& fingerprint = std::string());
  // Has the write of `token` been committed? Absent when the server
  // could not say.
  std::optional<bool> was_applied(const std::string& token, Attempt& found);

  std::string connection_text;
  ServerUse use;
  Text printed;
  std::optional<std::string> refused;  // a connection text that is never tried
  PgConnection session;
  int own_process = 0;
  std::optional<std::string> lost;
  std::optional<std::string> read_only;

  GMainContext* context = nullptr;
  bool watching = false;
  GSource* socket_source = nullptr;
  GSource* retry_source = nullptr;
  GSource* dispatch_source = nullptr;
  // A connection under way from the retry timer, without blocking the loop.
  PgConnection connecting;
  GSource* attempt_source = nullptr;
  gint64 attempt_deadline = 0;
  PostgresPollingStatusType attempt_wait = PGRES_POLLING_WRITING;

  // False once the register is gone: a handler may end it while it is
  // being told something.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // What the server told of other desks' changes, not yet announced.
  bool everything_pending = false;
  std::set<std::int64_t> keys_pending;
  bool company_pending = false;
  bool journal_pending = false;
  bool accounts_pending = false;
  bool indexation_pending = false;
  bool availability_pending = false;

  // Writes whose answer was lost with the connection, by what they wrote:
  // the same write tried again carries the same token.
  std::map<std::string, std::string> unanswered;
};
