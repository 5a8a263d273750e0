#pragma once

#include <string>

// What velmora prints on its first start in the empty directory `dir`.
inline std::string first_start_lines(const std::string& dir) {
  return "Chemin du repertoire : " + dir + "\nChemin du fichier : " + dir + "/tenant.conf" +
         "\n tenant.conf n'existe pas!\n Creation du fichier de configuration!\n"
         "Tentative de creation de la base de donnee default_customer.db\n"
         "La base de donne a ete cree\n"
         "Contenu de pathDBCustomer : default_customer.db\n"
         "snbC = 1\n"
         "Initialisation des donnees : 0\n";
}
