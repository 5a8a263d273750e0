// Names in the order a French reader files them.
#include "register/french_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(FrenchOrder, KeysFoldCaseAccentsAndPunctuation) {
  const std::pair<std::string, std::string> cases[] = {
      {"Épicerie", "epicerie"},
      {"ÉPICERIE DU CŒUR", "epicerie du coeur"},
      {"L'Abeille", "labeille"},
      {"L’Abeille", "labeille"},
      {"  SARL   Dupont-Moretti  ", "sarl dupontmoretti"},
      {"Æther Straße", "aether strasse"},
      {"Garage n°12", "garage n12"},
      {"Ça coûte", "ca coute"},
      {"e\xCC\x81t\xC3\xA9", "ete"},  // a combining accent and a composed one
      {"Caf\xFF" "e", "cafe"},           // a byte that is not UTF-8
      {"", ""},
      {"...", ""},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(french_sort_key(text), key) << text;
}

TEST(FrenchOrder, NamesSortAsInADirectory) {
  const std::vector<std::string> expected = {
      "",           "1 Pièce",      "10 Pièces",     "2 Pièces",      "Abeille",
      "Alpha",      "alpha",        "Bazar",         "Écurie",        "Ecurie Du Lac",
      "ÉCURIE DU LAC", "garage Martin", "L'Abeille",  "l'Abeille",     "SARL Dupont",
      "Tabac",      "Tabac",        "Zoé",
  };
  std::vector<std::string> shuffled = expected;
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
  std::stable_sort(shuffled.begin(), shuffled.end(), french_less);
  EXPECT_EQ(shuffled, expected);
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    EXPECT_LE(french_compare(expected[i], expected[i + 1]), 0) << expected[i];
    EXPECT_GE(french_compare(expected[i + 1], expected[i]), 0) << expected[i];
  }
  EXPECT_EQ(french_compare("Tabac", "Tabac"), 0);
  EXPECT_NE(french_compare("Alpha", "alpha"), 0);  // equal keys, then the bytes decide
}
