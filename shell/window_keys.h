#pragma once

#include <gtkmm/window.h>

#include <functional>

// Escape hides `window`, as closing it does: for windows that hold no
// typed data.
void hide_on_escape(Gtk::Window& window);

// Escape and the title bar's close both run `close`, which decides whether
// `window` goes: for forms that ask before typed input is lost.
void close_through(Gtk::Window& window, std::function<void()> close);
