#pragma once

#include <gtkmm/window.h>

// Escape hides `window`, as closing it does: for windows that hold no
// typed data.
void hide_on_escape(Gtk::Window& window);
