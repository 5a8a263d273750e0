#pragma once

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

// The question asked before a form holding changes is closed, hidden or
// filled anew: "Enregistrer", "Ne pas enregistrer" or "Annuler". It is
// modal but has no main loop of its own, so that a screen reader can still
// answer it; the answer comes back through `then`.
class UnsavedQuestion {
 public:
  explicit UnsavedQuestion(Gtk::Window& form);

  // Asks `question` over the form when `changed`; runs `then` once the
  // form may be left: at once when nothing would be lost, after `save`
  // stored, or on "Ne pas enregistrer"; never on "Annuler", Escape, or a
  // save that failed.
  void settle(bool changed, const std::string& question, std::function<bool()> save,
              std::function<void()> then);
  // The question on screen, if it is.
  Gtk::MessageDialog* shown();

  static constexpr int kSave = Gtk::RESPONSE_ACCEPT;
  static constexpr int kDiscard = Gtk::RESPONSE_REJECT;
  static constexpr int kCancel = Gtk::RESPONSE_CANCEL;

 private:
  void on_answer(int answer);

  Gtk::Window& form;
  std::unique_ptr<Gtk::MessageDialog> dialog;
  std::function<bool()> saving;
  std::function<void()> after;
};
