#pragma once

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Runs the main loop until nothing is pending.
inline void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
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
inline void press_key(Gtk::Window& window, guint keyval, guint state = 0) {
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
