#pragma once

#include "customer/sqlite_handles.h"
#include "register/invoice_numbering.h"
#include "register/payment_write.h"
#include "register/register_copy.h"
#include "register/sqlite_file.h"
#include "register/sqlite_tenant_table.h"
#include "register/register_table.h"
#include "register/tenant_register.h"

#include <gio/gio.h>

#include <functional>
#include <sys/types.h>

// The register in one SQLite file: the tenants of table Customer, and beside
// them the company and the invoice journal, in tables of their own made on
// first use. One connection serves every operation for the life of the
// register; it is opened again only when the file is replaced.
class SqliteRegister : public TenantRegister, public CopyableRegister {
 public:
  // `path` as tenant.conf names it; absent when it names none.
  explicit SqliteRegister(const Text& path);
  ~SqliteRegister() override;

  // The start-up's own steps, with their printed lines.
  int file_exists() const;
  int create();
  // Why the last failed step failed, in plain French.
  std::string failure_reason() const;

  std::string description() const override;
  Text printed_path() const override { return file_path; }
  Text register_file() const override { return file_path; }
  std::optional<std::string> read_only_reason() const override;
  // The copy of the register made before its last migration, if any.
  const std::string& migration_copy() const { return copy_made; }

  RegisterResult read_tenants(std::vector<TenantRow>& rows) override;
  RegisterResult read_overview(std::vector<TenantRow>& rows) override;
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

  RegisterResult read_index_values(std::vector<IndexValue>& values) override;
  RegisterResult add_index_values(const std::vector<IndexValue>& values) override;
  RegisterResult read_revisions(std::vector<RevisionEntry>& entries) override;
  RegisterResult apply_revision(RowIdentity& row, const CustomerDataCustomer& shown,
                                const CustomerDataCustomer& edited, const RevisionEntry& entry) override;
  RegisterResult issue_credit_note(int issue_year, const JournalRequest& request,
                                   JournalEntry& issued) override;

  // Looks whether another program committed a change or the file was
  // replaced: at once when the file's folder tells of a change to the file,
  // its -wal or its -journal, and in any case every `fallback_seconds`.
  void watch() override;
  // The fall-back's period, taken by the next watch().
  void set_fallback_seconds(unsigned seconds) { fallback_seconds = seconds; }
  // One look, as the timer takes it; true when a change was announced.
  bool look_for_changes();

  // Read through a read-only connection of its own: the file is not
  // changed, not even made.
  RegisterResult read_stored(StoredRegister& whole) override;
  RegisterResult write_stored(const StoredRegister& whole, CopyCounts& counts) override;

 private:
  // Records a payment or a reversal through `write`, in one transaction.
  RegisterResult write_account(const std::function<PaymentWrite(PaymentSteps&)>& write);
  // The rows of `table` that `condition` selects, as texts.
  RegisterResult read_rows(const RegisterTable& table, const char* condition,
                           std::vector<std::vector<Text>>& rows);
  // Runs a numbering rule inside one write transaction, and tells of it.
  RegisterResult number_in_transaction(const std::function<Numbering(IssuingSteps&)>& numbering_rule);
  // The payments that `condition` (and its order) picks, and every reversal.
  RegisterResult read_payments_where(const std::string& condition, const std::vector<Text>& values,
                                     std::vector<Payment>& payments, std::vector<PaymentReversal>& reversals);
  RegisterResult read_journal_where(const char* condition,
                                    const std::vector<std::optional<std::string>>& values,
                                    std::vector<JournalEntry>& entries,
                                    const std::string& select = std::string());
  // The result of the last failed step.
  RegisterResult store_failure() const;
  // The connection, opened again when the file was replaced; on failure,
  // prints `open_format` with a number and a text.
  bool open_database(const char* open_format);
  // Keeps `failure` as the last failed step's.
  void failed_with(const StatementResult& failure);
  RegisterResult read_rows(bool overview, std::vector<TenantRow>& rows);
  // The tenants' write steps on this file.
  class TenantWrites;
  // What the watcher saw just before a write of ours.
  struct BeforeWrite {
    std::optional<std::int64_t> version;
    unsigned long lock_waits = 0;
  };
  BeforeWrite before_write();
  // Announces a change made here; the next look does not announce it again.
  void announce(RegisterChange change, const BeforeWrite& before);
  // Opens a connection for the company and the journal.
  // A write first brings the file to the program's schema; a copy into
  // it does so in its own transaction, once the file is found empty.
  enum class Use { read, write, fill };
  RegisterResult connect(sqlite3*& db, Use use);
  struct FileSeen {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileSeen& other) const {
      return present == other.present && device == other.device && inode == other.inode;
    }
  };
  FileSeen file_now() const;
  static FileSeen seen_at(const std::string& path);
  // Reads the file's schema version, once per file, and migrates it when
  // it is older than the program's; version 0 only when `tables` are
  // needed. Fails only when a migration did.
  RegisterResult check_schema(bool tables);
  void look_at_schema();
  // check_schema, and the refusal of a version this program does not know.
  RegisterResult schema_for_write(bool tables);
  // Why writes are refused by the schema's version, if they are.
  std::optional<std::string> schema_refusal;
  FileSeen schema_seen;
  int schema_version = -1;  // as last read; -1 before
  std::string copy_made;
  void open_watcher();
  std::optional<std::int64_t> data_version();
  enum class Look { unchanged, changed, busy };
  Look look();

  // A folder watched for the register's files named `name`, `name`-wal and
  // `name`-journal: SQLite makes, replaces and removes the last two, so
  // only their folder can be watched.
  struct FolderWatch {
    std::string folder;
    std::string name;
    FileSeen seen;
    GFileMonitor* monitor = nullptr;
  };
  // Watches the folder of the file the path leads to now (and of the link,
  // if the path is one), letting go of any other.
  void follow_file();
  void stop_following();
  static void on_folder_event(GFileMonitor* monitor, GFile* file, GFile* other,
                              GFileMonitorEvent event, gpointer self);
  void look_soon();

  unsigned fallback_seconds = 1;
  std::vector<FolderWatch> folders;
  unsigned soon_source = 0;
  // A second look shortly after the last event: the commit may end, and
  // the lock be let go, just after the writes the folder told of.
  unsigned settle_source = 0;
  int settle_tries = 0;

  Text file_path;
  Connection database;
  FileSeen database_seen;
  SqliteTenantTable customers;
  int error_code = SQLITE_OK;
  Text error_message;
  Connection watcher;
  std::optional<std::int64_t> seen_version;
  FileSeen seen_file;
  unsigned poll_source = 0;
};
