#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

// Lets `scrolled` ask for its content's natural size, up to what the
// screen's work area can show once `chrome_width` and `chrome_height`
// (the title bar, menus, buttons around it) are taken off: a window that
// holds it then fits the screen and scrolls inside beyond that.
void fit_to_screen(Gtk::ScrolledWindow& scrolled, int chrome_width, int chrome_height);

// Sets `window`'s default size, as much of `width` and `height` as the
// screen's work area holds with a margin.
void fit_default_size(Gtk::Window& window, int width, int height);
