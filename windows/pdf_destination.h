#pragma once

#include "customer/problem_dialog.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

// Asks over `parent` where to save a PDF: `title`, the file name offered
// and the folder last used (kept in `last_folder`). Once the user agreed,
// `chosen` gets the path; a place that is no file on this computer is told
// through `problem` and nothing is called. `dialog` owns the question for
// as long as it is shown.
void ask_pdf_destination(Gtk::Window& parent, std::unique_ptr<Gtk::FileChooserDialog>& dialog,
                         const Glib::ustring& title, const std::string& name, std::string& last_folder,
                         ProblemDialog& problem, std::function<void(const std::string&)> chosen);
