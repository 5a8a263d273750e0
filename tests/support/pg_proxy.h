#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A relay between the register and the server, on a socket of its own, that
// can lose a connection at the worst moment: to lose the answer to a write
// that the server committed, or the write itself.
class PgProxy {
 public:
  PgProxy(const std::string& server_socket_dir, const std::string& user);
  ~PgProxy();
  PgProxy(const PgProxy&) = delete;
  PgProxy& operator=(const PgProxy&) = delete;

  std::string uri(const std::string& database) const;

  // The next message from a client that holds `marker` goes to the server;
  // its answer does not come back, and the connection is cut.
  void lose_answer_to(const std::string& marker);
  // The next message that holds `marker` never reaches the server, and the
  // connection is cut.
  void lose_message(const std::string& marker);
  // New connections are closed at once while this holds.
  void refuse_connections(bool refuse) { refusing = refuse; }
  // Cuts every connection now, as a network failure would.
  void cut_all();

  int cuts() const { return cut_count; }

 private:
  void accept_loop();
  void relay(int client);

  std::string dir;
  std::string target;
  std::string user_name;
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::atomic<bool> refusing{false};
  std::atomic<int> generation{0};  // moved on by each cut_all
  std::atomic<int> cut_count{0};
  std::atomic<int> mode{0};  // 0 none, 1 lose the answer, 2 lose the message
  std::string marker;
  std::thread acceptor;
  std::vector<std::thread> relays;
};
