#pragma once

#include <gtkmm/messagedialog.h>

#include <functional>
#include <string>

// The register that tenant.conf names is not there: choose another,
// create an empty one under that name, or quit. Nothing is made unasked.
class MissingRegisterQuestion : public Gtk::MessageDialog {
 public:
  struct Answers {
    std::function<void()> choose, create, quit;
  };
  MissingRegisterQuestion(Gtk::Window& parent, const std::string& path, const std::string& why,
                          Answers answers);

 private:
  Answers answers;
};
