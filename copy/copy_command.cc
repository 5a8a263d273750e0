#include "copy/copy_command.h"

#include "billing/display_text.h"
#include "register/register_copy.h"
#include "register/register_opener.h"

#include <glib/gstdio.h>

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

  OpenedRegister from = open_register(address_of(source), RegisterUse::copy_source);
  switch (from.failure) {
    case OpenFailure::none:
      break;
    case OpenFailure::missing:
      return fail("la source " + named(source) + " n'existe pas");
    case OpenFailure::not_register:
      return fail("la source " + named(source) + " n'est pas un registre de locataires");
    default:
      return fail("la source " + named(source) + " ne peut pas être lue : " + *from.refused);
  }

  OpenedRegister to = open_register(address_of(destination), RegisterUse::copy_destination);
  const bool made = to.made;
  switch (to.failure) {
    case OpenFailure::none:
      break;
    case OpenFailure::not_a_file:
      return fail(named(destination) + " ne désigne aucun fichier sur le disque");
    case OpenFailure::not_register:
      return fail("la destination " + named(destination) +
                  " n'est pas un registre de locataires : elle n'a pas été touchée");
    case OpenFailure::not_made:
      return fail("la destination " + named(destination) + " n'a pas pu être créée : " +
                  *to.refused);
    default:
      return fail("la destination " + named(destination) + " ne peut pas être remplie : " +
                  *to.refused);
  }

  CopyCounts counts;
  const RegisterResult copied = copy_register(*from.copyable(), *to.copyable(), counts);
  if (!copied.done()) {
    // A register made for the copy and left empty would only mislead.
    if (made) g_unlink(destination.c_str());
    return fail(copied.reason);
  }
  report.out = "Copie de " + named(source) + " vers " + named(destination) + " : " +
               counted(counts.tenants, "locataire", "locataires") + ", " +
               counted(counts.company_fields, "champ de la société", "champs de la société") +
               ", " + counted(counts.invoices, "facture", "factures") +
               (counts.payments > 0 ? ", " + counted(counts.payments, "paiement", "paiements") : std::string()) +
               (counts.index_values > 0
                    ? ", " + counted(counts.index_values, "indice de référence", "indices de référence")
                    : std::string()) +
               (counts.revisions > 0 ? ", " + counted(counts.revisions, "révision de loyer", "révisions de loyer")
                                     : std::string()) +
               (counts.statement_lines > 0
                    ? ", " + counted(counts.statement_lines, "ligne de relevé", "lignes de relevés")
                    : std::string()) +
               ".\n";
  if (counts.numbers > 0)
    report.out += "Le fichier SQLite garde " +
                  counted(counts.numbers, "valeur comme un nombre", "valeurs comme des nombres") +
                  " (ainsi « 1200.0 » s'y relit « 1200 »).\n";
  return report;
}
