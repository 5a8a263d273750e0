#pragma once

#include <glib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The one writer of the program's diagnostic lines while it lives: what
// g_print writes and the lines formatted later (a grid's rows, from a
// snapshot) go out on its own thread, in the order they were given, so
// that a long trace never holds the main loop.
class TraceWriter {
 public:
  // Where the lines go: standard output, a line at a time, unless told.
  using Sink = std::function<void(const char* text, std::size_t size)>;

  explicit TraceWriter(Sink sink = {});
  ~TraceWriter();  // writes everything still owed first
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Lines made by `format` on the writer's thread, after everything
  // printed before; with no writer, made and printed now.
  static void print_later(std::function<void(std::string& out)> format);
  // Returns once everything given so far is written.
  void drain();
  // Writes what is owed, then prints directly from then on.
  void finish();

 private:
  struct Job {
    std::string text;
    std::function<void(std::string&)> format;
  };
  static void hold(const gchar* text);
  void give(Job job);
  void run();

  static TraceWriter* active;
  Sink sink;
  GPrintFunc previous = nullptr;
  std::mutex lock;
  std::condition_variable wake, written;
  std::deque<Job> jobs;
  bool busy = false;
  bool stopping = false;
  std::thread worker;
};
