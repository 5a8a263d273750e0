#include "windows/manual_window.h"

#include "billing/display_text.h"
#include "shell/screen_fit.h"
#include "shell/window_keys.h"

ManualWindow::ManualWindow() {
  set_title("Manuel de Velmora");
  fit_default_size(*this, 720, 640);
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
  auto buffer = text_view.get_buffer();
  buffer->create_tag("bold")->property_weight() = Pango::WEIGHT_BOLD;
  auto italic = buffer->create_tag("italic");
  italic->property_style() = Pango::STYLE_ITALIC;
  italic->property_underline() = Pango::UNDERLINE_SINGLE;
  scrolled.add(text_view);
  add(scrolled);
}

void ManualWindow::show_text(const std::string& text) {
  text_view.get_buffer()->set_text(displayable(text));
  text_view.get_buffer()->place_cursor(text_view.get_buffer()->begin());
  show_all();
  present();
}

void ManualWindow::show_runs(const std::vector<ManualRun>& runs) {
  auto buffer = text_view.get_buffer();
  buffer->set_text("");
  for (const ManualRun& run : runs) {
    const Glib::ustring text = displayable(run.text);
    if (run.face == ManualRun::Face::plain)
      buffer->insert(buffer->end(), text);
    else
      buffer->insert_with_tag(buffer->end(), text,
                              run.face == ManualRun::Face::bold ? "bold" : "italic");
  }
  buffer->place_cursor(buffer->begin());
  show_all();
  present();
}
