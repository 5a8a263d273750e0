#include "windows/manual_window.h"

#include "billing/display_text.h"
#include "shell/window_keys.h"

ManualWindow::ManualWindow() {
  set_title("Manuel de Velmora");
  set_default_size(720, 640);
  hide_on_escape(*this);
  signal_delete_event().connect([this](GdkEventAny*) {
    hide();
    return true;
  });
  text_view.set_editable(false);
  text_view.set_cursor_visible(false);
  text_view.set_monospace(true);  // groff lays the page out in columns
  text_view.set_left_margin(12);
  text_view.set_right_margin(12);
  text_view.set_wrap_mode(Gtk::WRAP_WORD);
  scrolled.add(text_view);
  add(scrolled);
}

void ManualWindow::show_text(const std::string& text) {
  text_view.get_buffer()->set_text(displayable(text));
  text_view.get_buffer()->place_cursor(text_view.get_buffer()->begin());
  show_all();
  present();
}
