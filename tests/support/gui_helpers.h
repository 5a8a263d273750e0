#pragma once

#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

// Runs the main loop until nothing is pending.
inline void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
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
