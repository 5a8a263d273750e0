#pragma once

#include <glib.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PgConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionCloser>;

struct PgResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

struct PgNotifyFreer {
  void operator()(PGnotify* notify) const { PQfreemem(notify); }
};
using PgNotify = std::unique_ptr<PGnotify, PgNotifyFreer>;

struct PgOptionsFreer {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using PgOptions = std::unique_ptr<PQconninfoOption, PgOptionsFreer>;

// How one statement ended, as the server or libpq told it.
struct PgOutcome {
  bool ok = false;
  bool connection_lost = false;  // the answer, if any, never arrived
  std::string sqlstate;          // five characters, empty when libpq failed alone
  std::string message;           // the server's or libpq's text, one line
  bool not_sent = false;         // another statement still waits for its answer
};

// How long an answer is waited for, the main loop running meanwhile; the
// server's own limit on a statement is shorter.
constexpr gint64 kAnswerMicroseconds = 15'000'000;

// Runs `sql` with `values` bound as text parameters (an absent value as SQL
// NULL), and hands back its result, whatever it is, with what it means.
// The answer is waited for with the main loop running, kAnswerMicroseconds
// at most: a server that does not answer is then given up, its connection
// shut, as one lost.
PgResult pq_run(PGconn* connection, const std::string& sql,
                const std::vector<std::optional<std::string>>& values, PgOutcome& outcome);
// Runs statements given as one text, with no parameters, waited for the
// same way; the last result, or the first that failed.
PgResult pq_run_script(PGconn* connection, const std::string& sql, PgOutcome& outcome);

// The text of field `column` of row `row`; absent for SQL NULL.
std::optional<std::string> pq_text(const PGresult* result, int row, int column);

// A transaction that rolls back unless it was committed.
class PgTransaction {
 public:
  explicit PgTransaction(PGconn* connection);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;

  const PgOutcome& begun() const { return begin; }
  PgOutcome commit();

 private:
  PGconn* connection;
  PgOutcome begin;
  bool open = false;
};
