#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A throwaway PostgreSQL server on a Unix socket, run by tests/pg_server.sh.
class PgServer {
 public:
  // The server that the CTest fixture started (VELMORA_TEST_SERVER names
  // its file), or, when the tests run without it, one of this process's own.
  static PgServer& shared();
  // A server for one test alone, stopped and removed with the object: for
  // a test that stops and starts it.
  static std::unique_ptr<PgServer> start_private();
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  std::string uri(const std::string& database) const;
  // Stops the server as an administrator would (its sessions are told to
  // end), then starts it again on the same socket.
  bool halt();
  bool resume();

  const std::string& socket() const { return socket_dir; }

 private:
  PgServer() = default;
  bool read_info(const std::string& path);
  std::string info;
  bool owned = false;
  std::string socket_dir;
  std::string user;
};

// A fresh database for one test on `server`, dropped at the end.
class PgDatabase {
 public:
  explicit PgDatabase(PgServer& server = PgServer::shared());
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  const std::string& uri() const { return address; }
  const std::string& name() const { return database; }

 private:
  PgServer& server;
  std::string database;
  std::string address;
};

using PgRows = std::vector<std::vector<std::string>>;
// Runs `sql` on a connection of its own, as another program would; an SQL
// NULL reads "<null>". False, with the server's text in `error`, on failure.
bool pg_exec(const std::string& uri, const std::string& sql, std::string* error = nullptr);
PgRows pg_query(const std::string& uri, const std::string& sql);

// A session of another program, kept open across statements (to hold a
// lock, say).
class PgSession {
 public:
  explicit PgSession(const std::string& uri);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;
  bool exec(const std::string& sql, std::string* error = nullptr);
  PgRows query(const std::string& sql);
  // `sql` with `values` bound as text parameters, an absent one as NULL.
  bool run(const std::string& sql, const std::vector<std::optional<std::string>>& values,
           PgRows* rows = nullptr, std::string* error = nullptr);
  // The server process of this session.
  int process() const;

 private:
  struct pg_conn* connection = nullptr;
};
