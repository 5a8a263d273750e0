#pragma once

#include "shell/overview_model.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>

#include <functional>
#include <string>
#include <vector>

// Runs the main loop until nothing is pending, a re-read of the overview
// on its thread included (for 10 s at most).
inline void drain_events() {
  const gint64 limit = g_get_monotonic_time() + 10'000'000;
  for (;;) {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    if (overview_rereads_under_way() == 0 || g_get_monotonic_time() > limit) break;
    g_usleep(1000);
  }
}

// Runs the main loop until `window` has drawn a frame, which lays out what
// changed before it (the frame clock may hold a frame back a few
// milliseconds, so that nothing is pending meanwhile). Gives up after 5 s.
inline void wait_for_frame(Gtk::Window& window) {
  bool drawn = false;
  auto connection = window.signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      false);
  window.queue_draw();
  const gint64 end = g_get_monotonic_time() + 5'000'000;
  while (!drawn && g_get_monotonic_time() < end) {
    if (gtk_events_pending()) gtk_main_iteration_do(false);
    else g_usleep(1000);
  }
  connection.disconnect();
  drain_events();
}

// Runs the main loop for `milliseconds`, so that the display server's
// answers (a window resized, say) come in.
inline void run_main_loop_for(int milliseconds) {
  const gint64 end = g_get_monotonic_time() + milliseconds * 1000;
  while (g_get_monotonic_time() < end) {
    drain_events();
    g_usleep(5000);
  }
}

// Runs the main loop until `done` holds, at most `milliseconds`; whether
// it held.
inline bool wait_until(const std::function<bool()>& done, int milliseconds = 2000) {
  const gint64 end = g_get_monotonic_time() + milliseconds * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    drain_events();
    g_usleep(2000);
  }
  return true;
}

// The first widget of type T below `root`, depth first.
template <typename T>
T* find_first(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = find_first<T>(*child)) return found;
  return nullptr;
}

// Every widget of type T below `root`, depth first.
template <typename T>
void find_all(Gtk::Widget& root, std::vector<T*>& found) {
  if (auto* match = dynamic_cast<T*>(&root)) found.push_back(match);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) find_all(*child, found);
}

template <typename T>
std::vector<T*> find_all(Gtk::Widget& root) {
  std::vector<T*> found;
  find_all(root, found);
  return found;
}

inline std::vector<std::string> label_texts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Label* label : find_all<Gtk::Label>(root)) texts.push_back(label->get_text());
  return texts;
}

// What a window manager's close button does: a delete event, whose
// default handling destroys the window unless a handler stops it.
inline void close_like_window_manager(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A key pressed and released on `window`, as the display would deliver it:
// it goes to the window's focus widget and its key bindings.
// The display gives keys to the window that has its focus: on a display
// shared by tests running side by side, another one may have taken it.
inline void give_focus(Gtk::Window& window) {
  if (window.has_toplevel_focus()) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(
                                  gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

inline void press_key(Gtk::Window& window, guint keyval, guint state = 0) {
  give_focus(window);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &n_keys) &&
        n_keys > 0)
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(
                                    gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  drain_events();
}

// The text a cell shows: a label's, or that of a button's label.
inline std::string shown_text(Gtk::Widget& cell) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&cell)) return label->get_text();
  // A title with more beside it: the title.
  if (auto* box = dynamic_cast<Gtk::Box*>(&cell))
    return box->get_children().empty() ? "" : shown_text(*box->get_children().front());
  if (auto* bin = dynamic_cast<Gtk::Bin*>(&cell))
    if (auto* label = dynamic_cast<Gtk::Label*>(bin->get_child())) return label->get_text();
  return "";
}

// A cell as the screen shows it: where, in its toplevel's coordinates, and
// how much of it the toolkit draws: what the clips of the widgets that hold
// it leave.
struct ScreenCell {
  Gtk::Widget* widget;
  Gdk::Rectangle place;    // its allocation
  Gdk::Rectangle visible;  // the part inside every container's clip
};

// Every label and button under `root` that the main loop mapped and that
// shows at least a pixel, top to bottom, then left to right. A button is
// one cell with its label.
inline std::vector<ScreenCell> cells_on_screen(Gtk::Widget& root) {
  std::vector<ScreenCell> cells;
  Gtk::Widget* toplevel = root.get_toplevel();
  auto place_of = [toplevel](Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*toplevel, 0, 0, x, y);
    return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
  };
  // A widget draws within its clip, which lies where its allocation does.
  auto clip_of = [](Gtk::Widget& widget, const Gdk::Rectangle& place) {
    const Gtk::Allocation allocation = widget.get_allocation(), clip = widget.get_clip();
    return Gdk::Rectangle(place.get_x() + clip.get_x() - allocation.get_x(),
                          place.get_y() + clip.get_y() - allocation.get_y(), clip.get_width(),
                          clip.get_height());
  };
  std::function<void(Gtk::Widget&, Gdk::Rectangle)> walk = [&](Gtk::Widget& widget,
                                                             Gdk::Rectangle clip) {
    if (!widget.get_mapped()) return;
    const Gdk::Rectangle place = place_of(widget);
    bool inside = false;
    clip.intersect(dynamic_cast<Gtk::Container*>(&widget) && !dynamic_cast<Gtk::Button*>(&widget)
                       ? clip_of(widget, place)
                       : place,
                   inside);
    if (!inside) return;
    if (dynamic_cast<Gtk::Button*>(&widget) || dynamic_cast<Gtk::Label*>(&widget)) {
      cells.push_back({&widget, place, clip});
      return;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) walk(*child, clip);
  };
  walk(root, place_of(*toplevel));
  std::stable_sort(cells.begin(), cells.end(), [](const ScreenCell& a, const ScreenCell& b) {
    return a.place.get_y() != b.place.get_y() ? a.place.get_y() < b.place.get_y()
                                              : a.place.get_x() < b.place.get_x();
  });
  return cells;
}

// Two cells of `cells` whose drawn parts cover the same pixel, or nothing.
inline std::string overlapping(const std::vector<ScreenCell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (std::size_t j = i + 1; j < cells.size(); ++j) {
      bool meet = false;
      Gdk::Rectangle common = cells[i].visible;
      common.intersect(cells[j].visible, meet);
      if (meet && common.get_width() > 0 && common.get_height() > 0)
        return "'" + shown_text(*cells[i].widget) + "' and '" + shown_text(*cells[j].widget) + "'";
    }
  return "";
}

// Runs the main loop until what `window` shows no longer changes from one
// frame to the next: work that idle steps do after a frame (a column
// widened once its texts are measured) is on the screen then.
inline void settle(Gtk::Window& window) {
  auto snapshot = [&window] {
    std::string shown;
    for (const ScreenCell& cell : cells_on_screen(window))
      shown += std::to_string(cell.visible.get_x()) + "," + std::to_string(cell.visible.get_y()) +
               "," + std::to_string(cell.visible.get_width()) + "," +
               std::to_string(cell.visible.get_height()) + shown_text(*cell.widget) + "\n";
    return shown;
  };
  wait_for_frame(window);
  std::string before = snapshot();
  for (int frame = 0; frame < 20; ++frame) {
    wait_for_frame(window);
    std::string now = snapshot();
    if (now == before) return;
    before.swap(now);
  }
}

// Answers, from the main loop, a window that shows up later (a modal
// dialog that runs its own loop): `answer` is offered every toplevel on
// screen until it returns true; it is then offered that window again for as
// long as the window stays on screen (a file chooser holds an answer back
// until it has read its folder). Gives up after `seconds`.
inline void answer_when_shown(std::function<bool(Gtk::Window&)> answer, double seconds = 20) {
  struct Pending {
    std::function<bool(Gtk::Window&)> answer;
    gint64 until;
    GWeakRef answered;
    bool responded = false;
  };
  auto* pending = new Pending{std::move(answer),
                              g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6), {}};
  g_weak_ref_init(&pending->answered, nullptr);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Pending*>(data);
        if (g_get_monotonic_time() > self->until) return G_SOURCE_REMOVE;
        if (self->responded) {
          auto* still = static_cast<GtkWindow*>(g_weak_ref_get(&self->answered));
          if (!still) return G_SOURCE_REMOVE;
          const bool shown = gtk_widget_get_visible(GTK_WIDGET(still));
          if (shown) self->answer(*Glib::wrap(still));
          g_object_unref(still);
          return shown ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        }
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (window->get_visible() && self->answer(*window)) {
            self->responded = true;
            g_weak_ref_set(&self->answered, window->gobj());
            break;
          }
        }
        return G_SOURCE_CONTINUE;
      },
      pending,
      [](gpointer data) {
        auto* self = static_cast<Pending*>(data);
        g_weak_ref_clear(&self->answered);
        delete self;
      });
}

// A label as the user reads it: without the underscore of its mnemonic.
inline std::string without_mnemonic(std::string label) {
  label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
  return label;
}

// A click of the first button at (x, y) of `target`, in its coordinates:
// `clicks` 2 is a double click.
inline void click_at(const Glib::RefPtr<Gdk::Window>& target, double x, double y, int clicks = 1) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  auto send = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target->gobj()));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  for (int i = 0; i < clicks; ++i) {
    send(GDK_BUTTON_PRESS);
    if (i == 1) send(GDK_2BUTTON_PRESS);
    send(GDK_BUTTON_RELEASE);
  }
  drain_events();
}

// A click on row `index` of a tree view that is on screen.
inline void click_row(Gtk::TreeView& view, int index, int clicks = 1) {
  Gdk::Rectangle area;
  view.get_cell_area(Gtk::TreeModel::Path(std::to_string(index)), *view.get_column(0), area);
  click_at(view.get_bin_window(), area.get_x() + area.get_width() / 2.0,
           area.get_y() + area.get_height() / 2.0, clicks);
}

// The texts of column `column` of a list, row by row, as it shows them.
inline std::vector<std::string> list_texts(Gtk::TreeView& view, int column = 0) {
  std::vector<std::string> texts;
  for (const auto& row : view.get_model()->children()) {
    Glib::ustring text;
    row.get_value(column, text);
    texts.push_back(text);
  }
  return texts;
}

// The index of the row selected in a list, or -1.
inline int selected_row(Gtk::TreeView& view) {
  auto rows = view.get_selection()->get_selected_rows();
  return rows.empty() ? -1 : rows[0][0];
}

inline bool shows_text(Gtk::Widget& root, const std::string& text) {
  const std::vector<std::string> texts = label_texts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The button labelled `label` (its mnemonic aside) below `root`, or null.
inline Gtk::Button* button_labelled(Gtk::Widget& root, const std::string& label) {
  for (Gtk::Button* button : find_all<Gtk::Button>(root))
    if (without_mnemonic(button->get_label()) == label) return button;
  return nullptr;
}

// The question on screen that shows `text`, or null.
inline Gtk::MessageDialog* question_showing(const std::string& text) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window))
      if (dialog->get_visible() && shows_text(*dialog, text)) return dialog;
  return nullptr;
}

// Answers the question on screen that shows `text`, as the user does: with
// its button `label`, or the key `keyval` when `label` is empty. False when
// no such question is on screen.
inline bool answer_question_shown(const std::string& text, const std::string& label,
                                  guint keyval = 0, guint state = 0) {
  Gtk::MessageDialog* dialog = question_showing(text);
  if (!dialog) return false;
  if (label.empty()) {
    press_key(*dialog, keyval, state);
  } else if (Gtk::Button* button = button_labelled(*dialog, label)) {
    button->clicked();
  } else {
    return false;
  }
  // A button pressed from the keyboard is shown pressed a moment first.
  return wait_until([dialog] { return !dialog->get_visible(); });
}
