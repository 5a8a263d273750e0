#pragma once

#include <glib.h>

#include <string>

// Holds back what g_print writes until flush(), in its order: the lines of
// the start grow with the register and are printed once the window is on
// the screen. Lines printed after them wait too, so none comes out of turn.
class DeferredPrint {
 public:
  DeferredPrint();
  ~DeferredPrint();
  DeferredPrint(const DeferredPrint&) = delete;
  DeferredPrint& operator=(const DeferredPrint&) = delete;

  // Writes what was held and prints directly from then on.
  void flush();

 private:
  static void hold(const gchar* text);
  static std::string* held;
  GPrintFunc previous = nullptr;
  bool holding = true;
};
