#pragma once

#include <string>
#include <vector>

// Talks to the X server of $DISPLAY as a window manager would.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool connected() const { return display != nullptr; }
  // The first mapped window of process `pid` titled `title`, waiting up to
  // `seconds`. Other programs on the display may show the same title.
  unsigned long wait_for_window(const std::string& title, int pid, double seconds);
  // Every mapped window of process `pid` but `except`.
  std::vector<unsigned long> other_windows(int pid, unsigned long except);
  // The two parts of the window's WM_CLASS, "name/class".
  std::string window_class(unsigned long window);
  // Asks the window to close, the way a title-bar close button does.
  void request_close(unsigned long window);

 private:
  struct _XDisplay* display = nullptr;
};
