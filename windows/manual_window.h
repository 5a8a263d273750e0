#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <string>

// The manual's text in a window of its own, for a desktop without a help
// viewer.
class ManualWindow : public Gtk::Window {
 public:
  ManualWindow();

  // Shows `text`, from its start.
  void show_text(const std::string& text);

  Gtk::TextView text_view;

 private:
  Gtk::ScrolledWindow scrolled;
};
