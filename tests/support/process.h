#pragma once

#include <string>
#include <vector>

// A program started in a directory of its own, its output collected.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::string& directory);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads output until `text` has appeared or `seconds` have gone by.
  bool wait_for_output(const std::string& text, double seconds);
  // Waits for the end; the exit status, or -1 after a kill on time-out.
  int wait(double seconds);

  int id() const { return pid; }

  std::string out;
  std::string err;

 private:
  void read_available(int timeout_ms);
  int pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

// What a shell command prints on its standard output.
std::string command_output(const std::string& command);
