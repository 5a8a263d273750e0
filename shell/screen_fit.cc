#include "shell/screen_fit.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

#include <algorithm>

namespace {

// The work area of the screen, in the toolkit's units (at GDK_SCALE=2 half
// as many as the device's pixels); false without a monitor.
bool work_area(Gdk::Rectangle& area) {
  auto display = Gdk::Display::get_default();
  if (!display) return false;
  auto monitor = display->get_primary_monitor();
  if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
  if (!monitor) return false;
  monitor->get_workarea(area);
  return true;
}

}  // namespace

void fit_default_size(Gtk::Window& window, int width, int height) {
  Gdk::Rectangle area;
  if (work_area(area)) {
    if (width > 0) width = std::min(width, std::max(200, area.get_width() - 40));
    if (height > 0) height = std::min(height, std::max(150, area.get_height() - 60));
  }
  window.set_default_size(width, height);
}

void fit_to_screen(Gtk::ScrolledWindow& scrolled, int chrome_width, int chrome_height) {
  scrolled.set_propagate_natural_width(true);
  scrolled.set_propagate_natural_height(true);
  Gdk::Rectangle area;
  if (!work_area(area)) return;
  scrolled.set_max_content_width(std::max(200, area.get_width() - chrome_width));
  scrolled.set_max_content_height(std::max(120, area.get_height() - chrome_height));
}
