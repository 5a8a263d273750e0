#include "support/pg_proxy.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

std::mutex marker_lock;

int unix_socket(const std::string& path, bool listen_on) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  const int done = listen_on ? bind(fd, raw, sizeof address) : connect(fd, raw, sizeof address);
  if (done != 0 || (listen_on && listen(fd, 16) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool contains(const std::string& data, const std::string& marker) {
  return !marker.empty() && data.find(marker) != std::string::npos;
}

}  // namespace

PgProxy::PgProxy(const std::string& server_socket_dir, const std::string& user)
    : target(server_socket_dir + "/.s.PGSQL.5432"), user_name(user) {
  char* made = g_dir_make_tmp("vpx.XXXXXX", nullptr);
  if (!made) throw std::runtime_error("no folder for the proxy");
  dir = made;
  g_free(made);
  listener = unix_socket(dir + "/.s.PGSQL.5432", true);
  if (listener < 0) throw std::runtime_error("the proxy cannot listen");
  acceptor = std::thread([this] { accept_loop(); });
}

PgProxy::~PgProxy() {
  stopping = true;
  shutdown(listener, SHUT_RDWR);
  acceptor.join();
  for (std::thread& relay : relays) relay.join();
  close(listener);
  g_unlink((dir + "/.s.PGSQL.5432").c_str());
  g_rmdir(dir.c_str());
}

std::string PgProxy::uri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + dir + "&user=" + user_name;
}

void PgProxy::lose_answer_to(const std::string& text) {
  std::lock_guard<std::mutex> hold(marker_lock);
  marker = text;
  mode = 1;
}

void PgProxy::lose_message(const std::string& text) {
  std::lock_guard<std::mutex> hold(marker_lock);
  marker = text;
  mode = 2;
}

void PgProxy::cut_all() { ++generation; }

void PgProxy::accept_loop() {
  while (!stopping) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (refusing) {
      close(client);
      continue;
    }
    relays.emplace_back([this, client] { relay(client); });
  }
}

void PgProxy::relay(int client) {
  const int server = unix_socket(target, false);
  if (server < 0) {
    close(client);
    return;
  }
  const int born = generation;
  char buffer[65536];
  bool answer_to_lose = false;
  auto cut = [&] {
    ++cut_count;
    close(client);
    close(server);
  };
  while (!stopping) {
    if (generation != born) return cut();
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(ends, 2, 50) <= 0) continue;
    if (ends[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string data(buffer, static_cast<std::size_t>(n));
      int armed = 0;
      {
        std::lock_guard<std::mutex> hold(marker_lock);
        if (mode != 0 && contains(data, marker)) {
          armed = mode;
          mode = 0;
        }
      }
      if (armed == 2) return cut();
      if (write(server, buffer, static_cast<std::size_t>(n)) != n) break;
      if (armed == 1) answer_to_lose = true;
    }
    if (ends[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(server, buffer, sizeof buffer);
      if (n <= 0) break;
      if (answer_to_lose) {
        // The server has committed once it says it is ready again ('Z').
        std::string answer(buffer, static_cast<std::size_t>(n));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answer.find(std::string("Z\0\0\0\5", 5)) == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
          pollfd more{server, POLLIN, 0};
          if (poll(&more, 1, 50) <= 0) continue;
          const ssize_t m = read(server, buffer, sizeof buffer);
          if (m <= 0) break;
          answer.append(buffer, static_cast<std::size_t>(m));
        }
        return cut();
      }
      if (write(client, buffer, static_cast<std::size_t>(n)) != n) break;
    }
  }
  close(client);
  close(server);
}
