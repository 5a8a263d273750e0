#include "copy/copy_command.h"

#include "billing/display_text.h"
#include "register/postgres_register.h"
#include "register/register_copy.h"
#include "register/sqlite_register.h"

#include <glib/gstdio.h>

#include <memory>

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n > 1 ? many : one);
}

std::string named(const std::string& text) {
  return "« " + shortened(names_a_server(text) ? without_password(text) : text) + " »";
}

bool same_file(const std::string& a, const std::string& b) {
  GStatBuf x, y;
  return g_stat(a.c_str(), &x) == 0 && g_stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// The register at `text`, opened for what the copy does with it; nothing,
// with `why` said, when it cannot be.
std::unique_ptr<CopyableRegister> open_server(const std::string& text, ServerUse use,
                                              std::string& why) {
  if (auto problem = connection_text_problem(text)) {
    why = *problem;
    return nullptr;
  }
  auto server = std::make_unique<PostgresRegister>(text, use);
  if (auto reason = server->unavailable_reason()) {
    why = *reason;
    return nullptr;
  }
  if (use == ServerUse::desk) {
    if (auto reason = server->read_only_reason()) {
      why = *reason;
      return nullptr;
    }
  }
  return server;
}

}  // namespace

CopyReport copy_command(const std::string& source, const std::string& destination) {
  CopyReport report;
  auto fail = [&report](const std::string& why) {
    report.status = 1;
    report.err = "velmora-copie : " + why + "\n";
    return report;
  };
  if (source == destination || (!names_a_server(source) && !names_a_server(destination) &&
                                 same_file(source, destination)))
    return fail("la source et la destination sont le même registre " + named(source));

  std::string why;
  std::unique_ptr<CopyableRegister> from;
  if (names_a_server(source)) {
    from = open_server(source, ServerUse::source, why);
    if (!from) return fail("la source " + named(source) + " ne peut pas être lue : " + why);
  } else {
    switch (examine_register_file(source)) {
      case ExistingFile::none:
        return fail("la source " + named(source) + " n'existe pas");
      case ExistingFile::tenant_register:
        from = std::make_unique<SqliteRegister>(Text(source));
        break;
      default:
        return fail("la source " + named(source) + " n'est pas un registre de locataires");
    }
  }

  std::unique_ptr<CopyableRegister> to;
  bool made = false;
  if (names_a_server(destination)) {
    to = open_server(destination, ServerUse::desk, why);
    if (!to) return fail("la destination " + named(destination) + " ne peut pas être remplie : " + why);
  } else {
    if (!names_a_file(destination))
      return fail(named(destination) + " ne désigne aucun fichier sur le disque");
    const ExistingFile existing = examine_register_file(destination);
    if (existing == ExistingFile::other)
      return fail("la destination " + named(destination) +
                  " n'est pas un registre de locataires : elle n'a pas été touchée");
    auto file = std::make_unique<SqliteRegister>(Text(destination));
    if (existing != ExistingFile::tenant_register) {
      made = existing == ExistingFile::none;
      if (file->create() != 0) {
        if (made) g_unlink(destination.c_str());
        return fail("la destination " + named(destination) + " n'a pas pu être créée : " +
                    file->failure_reason());
      }
    }
    to = std::move(file);
  }

  CopyCounts counts;
  const RegisterResult copied = copy_register(*from, *to, counts);
  if (!copied.done()) {
    // A register made for the copy and left empty would only mislead.
    if (made) g_unlink(destination.c_str());
    return fail(copied.reason);
  }
  report.out = "Copie de " + named(source) + " vers " + named(destination) + " : " +
               counted(counts.tenants, "locataire", "locataires") + ", " +
               counted(counts.company_fields, "champ de la société", "champs de la société") +
               ", " + counted(counts.invoices, "facture", "factures") + ".\n";
  if (counts.numbers > 0)
    report.out += "Le fichier SQLite garde " +
                  counted(counts.numbers, "valeur comme un nombre", "valeurs comme des nombres") +
                  " (ainsi « 1200 » s'y relit « 1200.0 »).\n";
  return report;
}
