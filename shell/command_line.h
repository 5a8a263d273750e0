#pragma once

#include <optional>
#include <string>

// velmora's own options and the toolkit's (--display, --class, ...); any
// other word is refused, before anything is made.
struct CommandLine {
  enum class Request { run, help, version, refused };
  // A refused word decides, then the first of --help (-h) and --version.
  Request request = Request::run;
  // The first word refused.
  std::string refused;
  // --documents: work in the documents folder, as the desktop starts it.
  bool documents = false;
};

// Takes velmora's own options out of argv, up to a "--", and leaves the
// toolkit's (with their values) and what follows "--" in their order,
// argv[argc] still null.
CommandLine read_command_line(int& argc, char** argv);

// Where a start from the desktop works: "Velmora" in the user's documents
// folder, as `xdg-user-dir DOCUMENTS` names it, else in ~/Documents.
std::string documents_folder();

std::string usage_text(const std::string& folder);
std::string version_text();

// Makes `folder`, owner-only, with any missing parent, unless it is there;
// then works in it. A symbolic link to a folder is a folder. On failure,
// `why` is the line to show.
bool enter_folder(const std::string& folder, std::string& why);

// Runs before anything touches the display or a folder: answers --help and
// --version, refuses an unknown word (status 2), or enters the documents
// folder for --documents. The exit status when the program is to end now.
std::optional<int> run_command_line(int& argc, char** argv);
