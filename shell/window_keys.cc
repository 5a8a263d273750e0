#include "shell/window_keys.h"

#include <gdk/gdkkeysyms.h>

void hide_on_escape(Gtk::Window& window) {
  window.signal_key_press_event().connect(
      [&window](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        window.hide();
        return true;
      },
      false);
}

void close_through(Gtk::Window& window, std::function<void()> close) {
  window.signal_delete_event().connect([close](GdkEventAny*) {
    close();
    return true;
  });
  window.signal_key_press_event().connect(
      [close](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        close();
        return true;
      },
      false);
}
