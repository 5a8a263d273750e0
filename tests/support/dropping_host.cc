#include "support/dropping_host.h"

#include <glib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// `ip` with `args`, no shell between; its exit status, its output kept.
bool run_ip(const std::vector<std::string>& args, std::string& out, std::string& err) {
  std::vector<char*> argv{const_cast<char*>("ip")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  gchar* got_out = nullptr;
  gchar* got_err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                    nullptr, &got_out, &got_err, &status, &error);
  out = got_out ? got_out : "";
  err = got_err ? got_err : error ? error->message : "";
  g_free(got_out);
  g_free(got_err);
  if (error) g_error_free(error);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

bool ip_quietly(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string o, e;
  const bool ok = run_ip(args, o, e);
  if (out) *out = o;
  return ok;
}

// A plain non-blocking connect: true when it neither completed nor was
// refused within `ms`.
bool connect_hangs(const std::string& address, int port, int ms) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  bool hangs = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno == EINPROGRESS) {
    pollfd polled{fd, POLLOUT, 0};
    hangs = poll(&polled, 1, ms) == 0;
  }
  close(fd);
  return hangs;
}

}  // namespace

bool DroppingHost::ip(const std::string& what, const std::vector<std::string>& args, std::string* out) {
  std::string o, e;
  if (run_ip(args, o, e)) {
    if (out) *out = o;
    return true;
  }
  why_not = what + " failed: " + e;
  return false;
}

DroppingHost::DroppingHost() {
  if (geteuid() != 0) {
    why_not = "a network namespace needs root";
    return;
  }
  if (!ip("ip netns list", {"netns", "list"})) return;
  const int pid = static_cast<int>(getpid());
  netns = "velmora-" + std::to_string(pid);
  host_end = "vlm" + std::to_string(pid) + "h";
  const std::string peer_end = "vlm" + std::to_string(pid) + "n";
  const std::string net = "10.213." + std::to_string(pid % 250) + ".";
  const std::string host_address = net + "1";
  peer_address = net + "2";

  // Never shadow what the machine already has in that range.
  std::string addresses, routes;
  if (!ip("ip addr", {"-o", "-4", "addr", "show", "to", net + "0/30"}, &addresses) ||
      !ip("ip route", {"-4", "route", "show", "table", "all", "root", net + "0/30"}, &routes))
    return;
  if (!addresses.empty() || !routes.empty()) {
    why_not = "the machine already uses " + net + "0/30";
    return;
  }
  if (!ip("ip netns add", {"netns", "add", netns})) return;
  netns_made = true;
  if (!ip("ip link add veth", {"link", "add", host_end, "type", "veth", "peer", "name", peer_end,
                               "netns", netns}))
    return;
  link_made = true;
  if (!ip("ip addr add", {"addr", "add", host_address + "/30", "dev", host_end}) ||
      !ip("ip link set up", {"link", "set", host_end, "up"}) ||
      !ip("ip addr add in the namespace",
          {"-n", netns, "addr", "add", peer_address + "/30", "dev", peer_end}) ||
      !ip("ip link set up in the namespace", {"-n", netns, "link", "set", peer_end, "up"}) ||
      !ip("ip route add blackhole",
          {"-n", netns, "route", "add", "blackhole", host_address + "/32"})) {
    remove();
    return;
  }
  if (!connect_hangs(peer_address, 5432, 300)) {
    why_not = "a connect to " + peer_address + " was answered or refused: packets are not dropped";
    remove();
  }
}

DroppingHost::~DroppingHost() { remove(); }

void DroppingHost::remove() {
  // The host's end first: the namespace takes its end and route with it.
  if (link_made) ip_quietly({"link", "del", host_end});
  if (netns_made) ip_quietly({"netns", "del", netns});
  link_made = netns_made = false;
}

bool netns_listed(const std::string& name) {
  std::string out;
  if (!ip_quietly({"netns", "list"}, &out)) return false;
  for (const gchar* at = out.c_str(); (at = strstr(at, name.c_str())); at += name.size())
    if ((at == out.c_str() || at[-1] == '\n') &&
        (at[name.size()] == '\n' || at[name.size()] == ' ' || at[name.size()] == '\0'))
      return true;
  return false;
}

bool link_exists(const std::string& name) { return ip_quietly({"link", "show", "dev", name}); }
