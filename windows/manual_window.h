#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "shell/manual_page.h"

#include <string>
#include <vector>

// The manual's text in a window of its own, for a desktop without a help
// viewer.
class ManualWindow : public Gtk::Window {
 public:
  ManualWindow();

  // Shows `text`, from its start.
  void show_text(const std::string& text);
  // Shows a page laid out by groff, its bold and italic words as such.
  void show_runs(const std::vector<ManualRun>& runs);

  Gtk::TextView text_view;

 private:
  Gtk::ScrolledWindow scrolled;
};
