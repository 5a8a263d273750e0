// velmora-copie: copies a register of tenants from one engine to another.
#include "copy/copy_command.h"

#include <glib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // The registers' own diagnostic lines go with the errors: standard
  // output carries the counts alone.
  g_set_print_handler([](const char* text) { std::fputs(text, stderr); });
  const char* usage =
      "Usage : velmora-copie SOURCE DESTINATION\n"
      "Copie un registre de locataires (fichier SQLite, ou serveur PostgreSQL désigné par\n"
      "postgresql://… ou service=nom) dans un registre vide. Voir velmora-copie(1).\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs("velmora-copie " VELMORA_VERSION "\n", stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  const CopyReport report = copy_command(argv[1], argv[2]);
  std::fputs(report.out.c_str(), stdout);
  std::fputs(report.err.c_str(), stderr);
  return report.status;
}
