#include "shell/trace_writer.h"

#include <algorithm>
#include <cstdio>

TraceWriter* TraceWriter::active = nullptr;

namespace {

// Each piece ends on a whole line: a reader of the pipe sees no half line
// for longer than it takes to write the rest.
constexpr std::size_t kPiece = 64 * 1024;

void to_stdout(const char* text, std::size_t size) {
  std::fwrite(text, 1, size, stdout);
  std::fflush(stdout);
}

void write_in_pieces(const TraceWriter::Sink& sink, const std::string& text) {
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = std::min(text.size(), from + kPiece);
    if (to < text.size()) {
      const std::size_t newline = text.rfind('\n', to - 1);
      if (newline != std::string::npos && newline >= from) to = newline + 1;
    }
    sink(text.data() + from, to - from);
    from = to;
  }
}

}  // namespace

TraceWriter::TraceWriter(Sink into) : sink(into ? std::move(into) : Sink(to_stdout)) {
  active = this;
  previous = g_set_print_handler(&TraceWriter::hold);
  worker = std::thread(&TraceWriter::run, this);
}

TraceWriter::~TraceWriter() { finish(); }

void TraceWriter::hold(const gchar* text) {
  if (active) active->give({text, nullptr});
}

void TraceWriter::print_later(std::function<void(std::string&)> format) {
  if (active) {
    active->give({std::string(), std::move(format)});
    return;
  }
  std::string out;
  format(out);
  g_print("%s", out.c_str());
}

void TraceWriter::give(Job job) {
  {
    std::lock_guard<std::mutex> guard(lock);
    jobs.push_back(std::move(job));
  }
  wake.notify_one();
}

void TraceWriter::run() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    wake.wait(guard, [this] { return stopping || !jobs.empty(); });
    if (jobs.empty()) return;
    // Texts printed one after the other go out together.
    std::string text;
    bool took_text = false;
    while (!jobs.empty() && !jobs.front().format) {
      text += jobs.front().text;
      jobs.pop_front();
      took_text = true;
    }
    std::function<void(std::string&)> format;
    if (!took_text) {
      format = std::move(jobs.front().format);
      jobs.pop_front();
    }
    busy = true;
    guard.unlock();
    if (format) format(text);
    write_in_pieces(sink, text);
    guard.lock();
    busy = false;
    if (jobs.empty()) written.notify_all();
  }
}

void TraceWriter::drain() {
  std::unique_lock<std::mutex> guard(lock);
  written.wait(guard, [this] { return jobs.empty() && !busy; });
}

void TraceWriter::finish() {
  if (!worker.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake.notify_one();
  worker.join();
  if (active == this) {
    g_set_print_handler(previous);
    active = nullptr;
  }
}
