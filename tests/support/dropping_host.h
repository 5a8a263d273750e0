#pragma once

#include <string>
#include <vector>

// An address on this machine whose packets arrive and are never answered:
// the far end of a veth pair in a network namespace made for the test,
// where a blackhole route swallows every reply. A TCP connect to it never
// completes. Everything made is removed by the destructor, and nothing
// else of the machine's network is touched. Needs root and iproute2;
// otherwise `unavailable()` says why.
class DroppingHost {
 public:
  DroppingHost();
  ~DroppingHost();
  DroppingHost(const DroppingHost&) = delete;
  DroppingHost& operator=(const DroppingHost&) = delete;

  // Why there is no such host here; empty when there is one.
  const std::string& unavailable() const { return why_not; }
  const std::string& address() const { return peer_address; }
  const std::string& namespace_name() const { return netns; }
  const std::string& host_link() const { return host_end; }

 private:
  bool ip(const std::string& what, const std::vector<std::string>& args, std::string* out = nullptr);
  void remove();

  std::string why_not;
  std::string netns;
  std::string host_end;
  std::string peer_address;
  bool netns_made = false;
  bool link_made = false;
};

// Whether `ip netns list` names `name`; whether link `name` exists.
bool netns_listed(const std::string& name);
bool link_exists(const std::string& name);
