#include "register/pq_handles.h"

namespace {

std::string first_line(const char* text) {
  std::string line = text ? text : "";
  const auto end = line.find('\n');
  if (end != std::string::npos) line.erase(end);
  return line;
}

}  // namespace

PgResult pq_run(PGconn* connection, const std::string& sql,
                const std::vector<std::optional<std::string>>& values, PgOutcome& outcome) {
  std::vector<const char*> bound;
  bound.reserve(values.size());
  for (const auto& value : values) bound.push_back(value ? value->c_str() : nullptr);
  PgResult result(PQexecParams(connection, sql.c_str(), static_cast<int>(bound.size()), nullptr,
                               bound.data(), nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  outcome = PgOutcome{};
  outcome.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (outcome.ok) return result;
  const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  outcome.sqlstate = state ? state : "";
  outcome.message = first_line(primary ? primary : PQerrorMessage(connection));
  // A server that ends the session says so first (57P01), then closes.
  outcome.connection_lost = PQstatus(connection) == CONNECTION_BAD ||
                            outcome.sqlstate.rfind("08", 0) == 0 ||
                            outcome.sqlstate.rfind("57P0", 0) == 0;
  return result;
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
  if (open && PQstatus(connection) == CONNECTION_OK) PQclear(PQexec(connection, "ROLLBACK"));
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
