#include "shell/deferred_print.h"

#include <cstdio>

std::string* DeferredPrint::held = nullptr;

DeferredPrint::DeferredPrint() {
  held = new std::string;
  previous = g_set_print_handler(&DeferredPrint::hold);
}

DeferredPrint::~DeferredPrint() { flush(); }

void DeferredPrint::hold(const gchar* text) { *held += text; }

void DeferredPrint::flush() {
  if (!holding) return;
  holding = false;
  g_set_print_handler(previous);
  std::string* text = held;
  held = nullptr;
  if (previous) {
    previous(text->c_str());
  } else {
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fflush(stdout);
  }
  delete text;
}
