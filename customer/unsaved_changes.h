#pragma once

#include <gtkmm/window.h>

#include <string>

enum class UnsavedAnswer { save, discard, cancel };

// Asks, in a modal dialog over `parent`, what becomes of changes not saved
// yet: "Enregistrer", "Ne pas enregistrer" or "Annuler". Escape or closing
// the dialog is "Annuler": nothing is lost by a slip of the hand.
UnsavedAnswer ask_about_unsaved_changes(Gtk::Window& parent, const std::string& what);
