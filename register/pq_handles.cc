#include "register/pq_handles.h"

#include "register/register_wait.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace {

std::string first_line(const char* text) {
  std::string line = text ? text : "";
  const auto end = line.find('\n');
  if (end != std::string::npos) line.erase(end);
  return line;
}

}  // namespace

namespace {

// Asks the server to stop the statement, so that what was given up is not
// done behind the user's back. Asking may itself hang on a server that does
// not answer: a thread of its own asks, with nothing but the request.
void cancel_on_server(PGconn* connection) {
  PGcancel* request = PQgetCancel(connection);
  if (!request) return;
  std::thread([request] {
    char error[256];
    PQcancel(request, error, sizeof error);
    PQfreeCancel(request);
  }).detach();
}

// How long the question of what holds a wait may take, connection included.
constexpr gint64 kInquiryDeadlineMicroseconds = 1'000'000;

// Waits for `fd` until `deadline`; false once it is passed.
bool ready_before(int fd, short events, gint64 deadline) {
  const gint64 left = deadline - g_get_monotonic_time();
  if (left <= 0 || fd < 0) return false;
  pollfd polled{fd, events, 0};
  return poll(&polled, 1, static_cast<int>((left + 999) / 1000)) > 0;
}

// The wait event of session `pid`, asked from a connection of its own to
// the same server; empty when the server did not answer in time.
std::string wait_event_of(const std::vector<std::string>& keywords,
                          const std::vector<std::string>& values, int pid) {
  const gint64 deadline = g_get_monotonic_time() + kInquiryDeadlineMicroseconds;
  std::vector<const char*> keys, given;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    keys.push_back(keywords[i].c_str());
    given.push_back(values[i].c_str());
  }
  keys.push_back(nullptr);
  given.push_back(nullptr);
  PgConnection own(PQconnectStartParams(keys.data(), given.data(), 0));
  if (!own || PQstatus(own.get()) == CONNECTION_BAD) return "";
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (status == PGRES_POLLING_READING || status == PGRES_POLLING_WRITING) {
    if (!ready_before(PQsocket(own.get()), status == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                      deadline))
      return "";
    status = PQconnectPoll(own.get());
  }
  if (status != PGRES_POLLING_OK) return "";
  const std::string bound = std::to_string(pid);
  const char* values_bound[] = {bound.c_str()};
  PQsetnonblocking(own.get(), 1);
  if (PQsendQueryParams(own.get(), "SELECT wait_event_type FROM pg_stat_activity WHERE pid = $1", 1,
                        nullptr, values_bound, nullptr, nullptr, 0) != 1)
    return "";
  for (int flushed; (flushed = PQflush(own.get())) != 0;)
    if (flushed < 0 || !ready_before(PQsocket(own.get()), POLLOUT, deadline)) return "";
  while (PQisBusy(own.get()))
    if (!ready_before(PQsocket(own.get()), POLLIN, deadline) || !PQconsumeInput(own.get()))
      return "";
  PgResult result(PQgetResult(own.get()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) return "";
  return pq_text(result.get(), 0, 0).value_or("");
}

// Starts asking the server, from a thread, whether the session of
// `waiting` waits for a lock another session holds: such a wait is the
// register being busy, any other one a server that does not answer.
std::function<RegisterWait::Cause()> ask_what_holds(PGconn* waiting) {
  auto lock = std::make_shared<std::atomic<bool>>(false);
  const int pid = PQbackendPID(waiting);
  PgOptions options(PQconninfo(waiting));
  if (pid > 0 && options) {
    std::vector<std::string> keywords, values;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
      if (option->val && *option->val) {
        keywords.emplace_back(option->keyword);
        values.emplace_back(option->val);
      }
    std::thread([lock, keywords, values, pid] {
      if (wait_event_of(keywords, values, pid) == "Lock") lock->store(true);
    }).detach();
  }
  return [lock] { return lock->load() ? RegisterWait::Cause::lock : RegisterWait::Cause::server; };
}

// Waits until the answer to what was sent can be read whole; false, with
// why, when it never came or the connection failed.
bool await_answer(PGconn* connection, std::string& why) {
  const RegisterWait::Inquiry inquiry = [connection] { return ask_what_holds(connection); };
  gint64 deadline = g_get_monotonic_time() + kAnswerMicroseconds;
  for (;;) {
    const int flushed = PQflush(connection);
    if (flushed < 0) {
      why = first_line(PQerrorMessage(connection));
      return false;
    }
    if (flushed == 0 && !PQisBusy(connection)) return true;
    const GIOCondition condition = flushed ? GIOCondition(G_IO_IN | G_IO_OUT) : G_IO_IN;
    switch (RegisterWait::for_socket(PQsocket(connection), condition, deadline,
                                     RegisterWait::Cause::server, inquiry)) {
      case RegisterWait::End::ready:
        if (!PQconsumeInput(connection)) {
          why = first_line(PQerrorMessage(connection));
          return false;
        }
        break;
      case RegisterWait::End::retried:
        deadline = g_get_monotonic_time() + kAnswerMicroseconds;
        break;
      case RegisterWait::End::expired:
      case RegisterWait::End::abandoned:
        cancel_on_server(connection);
        // Whatever comes later is not read: the connection is as lost.
        shutdown(PQsocket(connection), SHUT_RDWR);
        why = "le serveur ne répond pas";
        return false;
    }
  }
}

// Every result of what was sent; the first that failed, else the last.
PgResult take_answer(PGconn* connection, bool sent, PgOutcome& outcome) {
  outcome = PgOutcome{};
  PgResult kept;
  std::string why;
  bool answered = sent;
  while (answered && (answered = await_answer(connection, why))) {
    PgResult next(PQgetResult(connection));
    if (!next) break;
    const bool kept_failed = kept && PQresultStatus(kept.get()) != PGRES_COMMAND_OK &&
                             PQresultStatus(kept.get()) != PGRES_TUPLES_OK;
    if (!kept_failed) kept = std::move(next);
  }
  RegisterWait::over();
  if (sent && !answered) {
    outcome.connection_lost = true;
    outcome.message = why;
    return nullptr;
  }
  const ExecStatusType status = kept ? PQresultStatus(kept.get()) : PGRES_FATAL_ERROR;
  outcome.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (outcome.ok) return kept;
  const char* state = kept ? PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = kept ? PQresultErrorField(kept.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  outcome.sqlstate = state ? state : "";
  outcome.message = first_line(primary ? primary : PQerrorMessage(connection));
  // A server that ends the session says so first (57P01), then closes.
  outcome.connection_lost = PQstatus(connection) == CONNECTION_BAD ||
                            outcome.sqlstate.rfind("08", 0) == 0 ||
                            outcome.sqlstate.rfind("57P0", 0) == 0;
  return kept;
}

bool refused_inside_a_wait(PgOutcome& outcome) {
  if (!RegisterWait::under_way()) return false;
  outcome = PgOutcome{};
  outcome.not_sent = true;
  outcome.message = "une autre opération attend encore le serveur";
  return true;
}

}  // namespace

PgResult pq_run(PGconn* connection, const std::string& sql,
                const std::vector<std::optional<std::string>>& values, PgOutcome& outcome) {
  if (refused_inside_a_wait(outcome)) return nullptr;
  std::vector<const char*> bound;
  bound.reserve(values.size());
  for (const auto& value : values) bound.push_back(value ? value->c_str() : nullptr);
  PQsetnonblocking(connection, 1);
  const bool sent = PQsendQueryParams(connection, sql.c_str(), static_cast<int>(bound.size()),
                                      nullptr, bound.data(), nullptr, nullptr, 0) == 1;
  return take_answer(connection, sent, outcome);
}

PgResult pq_run_script(PGconn* connection, const std::string& sql, PgOutcome& outcome) {
  if (refused_inside_a_wait(outcome)) return nullptr;
  PQsetnonblocking(connection, 1);
  const bool sent = PQsendQuery(connection, sql.c_str()) == 1;
  return take_answer(connection, sent, outcome);
}

std::optional<std::string> pq_text(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  return std::string(PQgetvalue(result, row, column),
                     static_cast<std::size_t>(PQgetlength(result, row, column)));
}

PgTransaction::PgTransaction(PGconn* db) : connection(db) {
  pq_run(connection, "BEGIN", {}, begin);
  open = begin.ok;
}

PgTransaction::~PgTransaction() {
  if (!open || PQstatus(connection) != CONNECTION_OK) return;
  PgOutcome ignored;
  pq_run(connection, "ROLLBACK", {}, ignored);
}

PgOutcome PgTransaction::commit() {
  PgOutcome outcome;
  PgResult result = pq_run(connection, "COMMIT", {}, outcome);
  // COMMIT of a transaction that failed inside answers ROLLBACK, not an error.
  if (outcome.ok && std::string(PQcmdStatus(result.get())) != "COMMIT") {
    outcome.ok = false;
    outcome.message = "la transaction a été annulée";
  }
  if (outcome.ok || !outcome.connection_lost) open = false;
  return outcome;
}
