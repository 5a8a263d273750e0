#include "support/pg_server.h"

#include <libpq-fe.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#ifndef PG_SERVER_SCRIPT
#error "PG_SERVER_SCRIPT names tests/pg_server.sh"
#endif

namespace {

bool run_script(const std::string& action, const std::string& info) {
  // A server this process starts ends with it, even if the process crashes.
  const std::string owner = action == "start" ? " " + std::to_string(getpid()) : "";
  const std::string command = std::string("'") + PG_SERVER_SCRIPT + "' " + action + " '" + info +
                              "'" + owner + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

std::string new_info_path() {
  char* made = g_dir_make_tmp("velmora-pg-XXXXXX", nullptr);
  if (!made) throw std::runtime_error("no temporary folder for the server's file");
  const std::string path = std::string(made) + "/server.info";
  g_free(made);
  return path;
}

PgRows rows_of(PGresult* result) {
  PgRows rows;
  for (int r = 0; r < PQntuples(result); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < PQnfields(result); ++c)
      row.push_back(PQgetisnull(result, r, c) ? "<null>" : PQgetvalue(result, r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool succeeded(PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

PgServer& PgServer::shared() {
  static PgServer* server = [] {
    auto* made = new PgServer;
    const char* fixture = std::getenv("VELMORA_TEST_SERVER");
    if (fixture && made->read_info(fixture)) return made;
    made->info = new_info_path();
    made->owned = true;
    if (!run_script("start", made->info) || !made->read_info(made->info))
      throw std::runtime_error("the throwaway PostgreSQL server did not start");
    // Stopped when the process ends, however its tests went.
    std::atexit([] { delete server; });
    return made;
  }();
  return *server;
}

std::unique_ptr<PgServer> PgServer::start_private() {
  std::unique_ptr<PgServer> server(new PgServer);
  server->info = new_info_path();
  server->owned = true;
  if (!run_script("start", server->info) || !server->read_info(server->info))
    throw std::runtime_error("the throwaway PostgreSQL server did not start");
  return server;
}

PgServer::~PgServer() {
  if (!owned) return;
  run_script("stop", info);
  const std::string folder = info.substr(0, info.rfind('/'));
  g_rmdir(folder.c_str());
}

bool PgServer::read_info(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PG_SOCKET=", 0) == 0) socket_dir = line.substr(10);
    if (line.rfind("PG_USER=", 0) == 0) user = line.substr(8);
  }
  info = path;
  return !socket_dir.empty() && !user.empty();
}

std::string PgServer::uri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + socket_dir + "&user=" + user;
}

bool PgServer::halt() { return run_script("halt", info); }
bool PgServer::resume() { return run_script("resume", info); }

PgDatabase::PgDatabase(PgServer& on) : server(on) {
  static std::atomic<int> counter{0};
  // Made of numbers only: nothing from outside goes into the name.
  database = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::string error;
  if (!pg_exec(server.uri("postgres"), "CREATE DATABASE " + database, &error))
    throw std::runtime_error("no test database: " + error);
  address = server.uri(database);
}

PgDatabase::~PgDatabase() {
  pg_exec(server.uri("postgres"), "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

bool pg_exec(const std::string& uri, const std::string& sql, std::string* error) {
  PgSession session(uri);
  return session.exec(sql, error);
}

PgRows pg_query(const std::string& uri, const std::string& sql) {
  PgSession session(uri);
  return session.query(sql);
}

PgSession::PgSession(const std::string& uri) : connection(PQconnectdb(uri.c_str())) {
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
}

PgSession::~PgSession() { PQfinish(connection); }

bool PgSession::exec(const std::string& sql, std::string* error) {
  PGresult* result = PQexec(connection, sql.c_str());
  const bool ok = succeeded(result);
  if (!ok && error) *error = PQerrorMessage(connection);
  PQclear(result);
  return ok;
}

PgRows PgSession::query(const std::string& sql) {
  PGresult* result = PQexec(connection, sql.c_str());
  PgRows rows = succeeded(result) ? rows_of(result) : PgRows{{"<error>", PQerrorMessage(connection)}};
  PQclear(result);
  return rows;
}

bool PgSession::run(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                    PgRows* rows, std::string* error) {
  std::vector<const char*> bound;
  for (const auto& value : values) bound.push_back(value ? value->c_str() : nullptr);
  PGresult* result = PQexecParams(connection, sql.c_str(), static_cast<int>(bound.size()), nullptr,
                                  bound.data(), nullptr, nullptr, 0);
  const bool ok = succeeded(result);
  if (ok && rows) *rows = rows_of(result);
  if (!ok && error) *error = PQerrorMessage(connection);
  PQclear(result);
  return ok;
}

int PgSession::process() const { return PQbackendPID(connection); }
