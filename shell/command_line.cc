#include "shell/command_line.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace {

// GTK 3's own options, as gtk_init reads them; all but the last take a
// value, after "=" or as the next word.
constexpr const char* kToolkitWithValue[] = {"--display",   "--class",        "--name",
                                             "--gtk-module", "--gdk-debug",   "--gdk-no-debug",
                                             "--gtk-debug", "--gtk-no-debug"};
constexpr const char* kToolkitAlone = "--g-fatal-warnings";

// 0: not the toolkit's; otherwise the number of words it takes.
int toolkit_words(const char* arg, bool value_follows) {
  if (std::strcmp(arg, kToolkitAlone) == 0) return 1;
  for (const char* option : kToolkitWithValue) {
    const std::size_t length = std::strlen(option);
    if (std::strncmp(arg, option, length) != 0) continue;
    if (arg[length] == '=') return 1;
    if (arg[length] == '\0') return value_follows ? 2 : 0;
  }
  return 0;
}

}  // namespace

CommandLine read_command_line(int& argc, char** argv) {
  CommandLine line;
  int kept = argc > 0 ? 1 : 0;
  bool options = true;
  bool asked = false;
  for (int i = kept; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options) {
      argv[kept++] = argv[i];
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      options = false;
      argv[kept++] = argv[i];
    } else if (std::strcmp(arg, "--documents") == 0) {
      line.documents = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
               std::strcmp(arg, "--version") == 0) {
      if (!asked)
        line.request = arg[1] == 'h' || arg[2] == 'h' ? CommandLine::Request::help
                                                      : CommandLine::Request::version;
      asked = true;
    } else if (const int words = toolkit_words(arg, i + 1 < argc)) {
      for (int w = 0; w < words; ++w) argv[kept++] = argv[i + w];
      i += words - 1;
    } else if (line.refused.empty()) {
      line.refused = arg;
    }
  }
  if (!line.refused.empty()) line.request = CommandLine::Request::refused;
  argc = kept;
  if (argv) argv[argc] = nullptr;
  return line;
}

std::string documents_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  gchar* folder = documents ? g_build_filename(documents, "Velmora", nullptr)
                            : g_build_filename(g_get_home_dir(), "Documents", "Velmora", nullptr);
  std::string result = folder;
  g_free(folder);
  return result;
}

std::string usage_text(const std::string& folder) {
  return "Utilisation : velmora [--documents] [OPTION DE GTK...]\n"
         "\n"
         "Velmora tient le registre des locataires de locaux commerciaux et montre,\n"
         "mois par mois, quels locataires sont à facturer.\n"
         "\n"
         "Il travaille dans le dossier d'où il est lancé. Avec --documents, comme\n"
         "lancé depuis le menu du bureau, il travaille dans le dossier\n"
         "  " + folder + "\n"
         "qu'il crée au besoin, accessible à son seul propriétaire.\n"
         "\n"
         "Dans ce dossier :\n"
         "  tenant.conf          nomme le registre (FILE_TENANT default_customer.db)\n"
         "  default_customer.db  le registre des locataires, un fichier SQLite\n"
         "  tenant.css           facultatif : le style des cases « X » de la grille\n"
         "\n"
         "Options :\n"
         "  --documents  travailler dans le dossier Velmora des documents\n"
         "  -h, --help   afficher cette aide et quitter\n"
         "  --version    afficher la version et quitter\n"
         "Les autres options vont à GTK, par exemple --display=:1.\n"
         "\n"
         "Manuel, en français : man velmora, ou F1 dans la fenêtre\n";
}

std::string version_text() { return "velmora " VELMORA_VERSION "\n"; }

bool enter_folder(const std::string& folder, std::string& why) {
  const char* path = folder.c_str();
  if (!g_file_test(path, G_FILE_TEST_IS_DIR) && g_mkdir_with_parents(path, 0700) != 0) {
    const int error = errno;
    why = g_file_test(path, GFileTest(G_FILE_TEST_EXISTS | G_FILE_TEST_IS_SYMLINK))
              ? "velmora : « " + folder + " » existe et n'est pas un dossier."
              : "velmora : le dossier « " + folder + " » n'a pas pu être créé : " +
                    g_strerror(error) + ".";
    return false;
  }
  if (g_chdir(path) != 0) {
    why = "velmora : impossible de travailler dans le dossier « " + folder + " » : " +
          g_strerror(errno) + ".";
    return false;
  }
  return true;
}

std::optional<int> run_command_line(int& argc, char** argv) {
  // As the toolkit would, so that the text comes out in the user's charset.
  std::setlocale(LC_ALL, "");
  const CommandLine line = read_command_line(argc, argv);
  switch (line.request) {
    case CommandLine::Request::help:
      g_print("%s", usage_text(documents_folder()).c_str());
      return 0;
    case CommandLine::Request::version:
      g_print("%s", version_text().c_str());
      return 0;
    case CommandLine::Request::refused: {
      // The help's first line, as the usage to follow.
      const std::string usage = usage_text(documents_folder());
      g_printerr("velmora : option inconnue « %s »\n%s\nPour en savoir plus : velmora --help\n",
                 line.refused.c_str(), usage.substr(0, usage.find('\n')).c_str());
      return 2;
    }
    case CommandLine::Request::run:
      break;
  }
  std::string why;
  if (line.documents && !enter_folder(documents_folder(), why)) {
    g_printerr("%s\n", why.c_str());
    return 1;
  }
  return std::nullopt;
}
