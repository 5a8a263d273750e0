#include "shell/save_destination.h"

#include "billing/display_text.h"
#include "shell/configuration_file.h"

#include <glib.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string folder_of(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string result = folder;
  g_free(folder);
  return result;
}

std::string name_of(const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  std::string result = name;
  g_free(name);
  return result;
}

// Follows the links of `path` itself, a dangling one included: a link to a
// journal not made yet still names that journal.
std::string followed(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    gchar* target = g_file_read_link(path.c_str(), nullptr);
    if (!target) break;
    if (g_path_is_absolute(target)) {
      path = target;
    } else {
      gchar* joined = g_build_filename(folder_of(path).c_str(), target, nullptr);
      path = joined;
      g_free(joined);
    }
    g_free(target);
  }
  return path;
}

// A file as the checks see it: its folder and name once its links are
// followed, and itself when it exists.
struct Place {
  std::optional<FileIdentity> folder;
  std::string name;
  std::optional<FileIdentity> file;
};

Place place_of(const std::string& path) {
  const std::string end = followed(path);
  return Place{identity_of(folder_of(end)), name_of(end), identity_of(end)};
}

bool same_place(const Place& a, const Place& b) {
  if (a.file && b.file) return *a.file == *b.file;
  return a.folder && b.folder && *a.folder == *b.folder && a.name == b.name;
}

struct Held {
  std::string path;
  std::string what;
};

bool ends_with_any_case(const std::string& text, const std::string& end) {
  if (end.size() > text.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
        std::tolower(static_cast<unsigned char>(end[i])))
      return false;
  return true;
}

// `<name>.avant-v<digits>`: a copy kept before an upgrade of `name`.
bool is_upgrade_copy_of(const std::string& candidate, const std::string& name) {
  const std::string stem = name + ".avant-v";
  if (candidate.size() <= stem.size() || candidate.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < candidate.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(candidate[i]))) return false;
  return true;
}

// The upgrade copies that stand beside `register_path` now.
std::vector<std::string> upgrade_copies(const std::string& register_path) {
  std::vector<std::string> copies;
  const std::string folder = folder_of(register_path), name = name_of(register_path);
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing))
      if (is_upgrade_copy_of(entry->d_name, name))
        copies.push_back(folder + "/" + entry->d_name);
    closedir(listing);
  }
  return copies;
}

}  // namespace

SaveDestination::SaveDestination(const std::string& chosen, const std::string& extension,
                                 const std::optional<std::string>& register_file)
    : destination(chosen) {
  if (!extension.empty() && !ends_with_any_case(destination, extension)) destination += extension;

  std::vector<Held> held;
  if (register_file && !register_file->empty()) {
    // SQLite names its files after the register as opened and, for a link,
    // after the file it leads to: both are kept.
    for (const std::string& base : {*register_file, followed(*register_file)}) {
      held.push_back({base, "c'est le registre ouvert"});
      for (const char* suffix : {"-journal", "-wal", "-shm"})
        held.push_back({base + suffix, std::string("c'est un fichier de travail du registre "
                                                   "ouvert (") + suffix + ")"});
      for (const std::string& copy : upgrade_copies(base))
        held.push_back({copy, "c'est la copie du registre gardée avant sa mise à jour"});
    }
  }
  const std::string conf = ConfigurationFile::kFileName;
  held.push_back({conf, "c'est tenant.conf, qui nomme le registre à ouvrir"});
  held.push_back({conf + ".avant", "c'est la copie de tenant.conf gardée à son dernier changement"});

  const Place target = place_of(destination);
  std::optional<std::string> why;
  for (const Held& file : held)
    if (same_place(target, place_of(file.path))) {
      why = file.what;
      break;
    }
  // A copy not made yet keeps its name for the upgrade that will make it.
  if (!why && register_file && !register_file->empty()) {
    const Place reg = place_of(*register_file);
    if (target.folder && reg.folder && *target.folder == *reg.folder &&
        is_upgrade_copy_of(target.name, reg.name))
      why = "ce nom est réservé aux copies du registre gardées avant une mise à jour";
  }
  if (why)
    reason = "« " + shortened(destination) + " » ne peut pas être écrit : " + *why +
             ". Choisissez un autre nom.";
}
