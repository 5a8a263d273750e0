#pragma once

#include <glib.h>

#include <string>
#include <vector>

// While alive, collects what g_print and g_printerr write and the warnings
// and criticals that GLib logs.
class GlibCapture {
 public:
  GlibCapture();
  ~GlibCapture();
  GlibCapture(const GlibCapture&) = delete;
  GlibCapture& operator=(const GlibCapture&) = delete;

  // True when a logged warning or critical contains `text`.
  bool logged(const std::string& text) const;
  // Takes what was printed so far, leaving the capture empty.
  std::string take_out();

  std::string out;
  std::string err;
  std::vector<std::string> logs;

 private:
  GlibCapture* outer;  // the capture this one interrupts, live again after it
  GPrintFunc previous_print;
  GPrintFunc previous_printerr;
};

// Routes GLib's log records to the live capture; once per process.
void install_glib_log_writer();
