#include "indexation/index_csv_import.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

std::string quarters(const std::vector<IndexCsvLine>& lines) {
  std::string text;
  for (const IndexCsvLine& l : lines)
    text += (text.empty() ? "" : " ") + std::to_string(l.line) + ":" + l.value.name() + "=" +
            format_index_number(l.value.hundredths);
  return text;
}

// Lines of letters and spaces, none of them a period: what a wrong file
// of some megabytes looks like.
std::string noise(std::size_t bytes) {
  std::string text;
  unsigned state = 12345;
  while (text.size() < bytes) {
    state = state * 1103515245 + 12345;
    const char c = static_cast<char>('a' + (state >> 16) % 27);
    text += c == '{' ? (state & 0x100 ? '\n' : ' ') : c;
  }
  return text;
}

}  // namespace

TEST(IndexCsvImport, GoodFiles) {
  const IndexValues kept({{IndexSeries::ILC, {2025, 1}, 13600, std::nullopt},
                          {IndexSeries::ILC, {2024, 4}, 13500, std::nullopt},
                          {IndexSeries::ILAT, {2025, 2}, 13000, std::nullopt}});
  struct Case {
    const char* what;
    std::string contents;
    const char* to_add;
    std::size_t already_kept;
    const char* differing;  // line: kept → read
    const char* jumps;
  };
  const Case cases[] = {
      {"the institute's export: BOM, CRLF, quotes, titles, newest first, a status letter",
       "\xEF\xBB\xBF\"Libellé\";\"Indice des loyers commerciaux (ILC)\"\r\n\"idBank\";\"001617112\"\r\n"
       "\"Dernière mise à jour\";\"19/09/2025 08:45\"\r\n\"Période\";\"\"\r\n"
       "\"2025-T2\";\"136,81\";\"A\"\r\n\"2025-T1\";\"136,00\"\r\n\"2024-T4\";\"135,30\"\r\n",
       "5:ILC 2025-T2=136,81", 1, "7: 135,00 → 135,30", ""},
      {"commas, Tn AAAA, dots, no line end at the end", "Période,Valeur\nT3 2025,137.1\nT2 2025,136.81",
       "3:ILC 2025-T2=136,81 2:ILC 2025-T3=137,10", 0, "", ""},
      {"commas with quoted comma values and blank lines", "\"2025-T2\",\"136,81\"\n\n\"2025-T3\",\"137,10\"\n\n",
       "1:ILC 2025-T2=136,81 3:ILC 2025-T3=137,10", 0, "", ""},
      {"the same quarter twice alike", "2025-T2;136,81\n2025-T2;136.81\n", "1:ILC 2025-T2=136,81", 0, "", ""},
      // 150,00 from the kept 136,00; 170,00 from 151,00, both ways.
      {"jumps of more than 10 % to confirm, from the file's own quarters too",
       "2025-T2;150,00\n2025-T3;151,00\n2025-T4;170,00\n",
       "1:ILC 2025-T2=150,00 2:ILC 2025-T3=151,00 3:ILC 2025-T4=170,00", 0, "",
       "1:ILC 2025-T2=150,00 2:ILC 2025-T3=151,00 3:ILC 2025-T4=170,00"},
      {"a byte order mark before the first period", "\xEF\xBB\xBF" "2025-T2;136,81\r\n", "1:ILC 2025-T2=136,81", 0, "", ""},
  };
  for (const Case& c : cases) {
    const IndexCsvImport r = read_index_csv(c.contents, IndexSeries::ILC, kept);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(quarters(r.to_add), c.to_add) << c.what;
    EXPECT_EQ(r.already_kept, c.already_kept) << c.what;
    std::string differing;
    for (const IndexCsvDifference& d : r.differing)
      differing += std::to_string(d.line) + ": " + format_index_number(d.kept.hundredths) + " → " +
                   format_index_number(d.read.hundredths);
    EXPECT_EQ(differing, c.differing) << c.what;
    EXPECT_EQ(quarters(r.jumps), c.jumps) << c.what;
  }
}

TEST(IndexCsvImport, BadFilesAreRefusedWithTheirLine) {
  const IndexValues kept;
  std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string nul_later = std::string("2025-T2;136,81\n2025-T3;137") + '\0' + ",10\n";
  const std::string none = "aucune période « AAAA-Tn » ou « Tn AAAA »";
  const std::pair<std::string, std::string> cases[] = {
      {"\"Période\";\"\"\n\"2025-T2\";\"0\"\n", "ligne 2 : 2025-T2 : valeur nulle refusée : « 0 »"},
      {"2025-T2;-136,81\n", "ligne 1 : 2025-T2 : valeur négative refusée : « -136,81 »"},
      {"2025-T1;136,00\n2025-T2;136,8,1\n", "ligne 2 : 2025-T2 : un seul séparateur décimal est permis : « 136,8,1 »"},
      {"2025-T1;136,00\n2025-T5;136,81\n", "ligne 2 : trimestre inexistant « 2025-T5 »"},
      {"Titre;ILC\n2025-T5;136,81\n2025-T1;136,00\n", "ligne 2 : trimestre inexistant « 2025-T5 »"},
      {"2025-T1;136,00\n2025-T2;\n", "ligne 2 : 2025-T2 : valeur vide"},
      {"2025-T1;136,00\n2025-T2\n", "ligne 2 : 2025-T2 sans valeur"},
      {"2025-T1,136,00\n",
       "ligne 1 : champ en trop « 00 » après la valeur « 136 » (une valeur à virgule s'écrit entre guillemets "
       "quand les champs sont séparés par des virgules)"},
      {"2025-T1;136,00\n2025-T1;136,10\n", "ligne 2 : 2025-T1 déjà lu ligne 1 avec une autre valeur"},
      {"2025-T1;136,00\nSource : Insee;\n",
       "ligne 2 : période illisible « Source : Insee » (attendu « AAAA-Tn » ou « Tn AAAA »)"},
      {"\"Libellé;ILC\n2025-T1;136,00\n\"2025-T2\";\"136,81\n", "ligne 3 : guillemet non fermé"},
      {"\xEF\xBB\xBF\"Libellé\";\"ILC\"\r\n\"Période\";\"\"\r\n", "ligne 2 : " + none + " : ce fichier ne contient aucune valeur"},
      {"", "aucune période « AAAA-Tn » ou « Tn AAAA » : ce fichier ne contient aucune valeur"},
      {noise(10 << 20), "ligne 101 : " + none + " dans les 100 premières lignes"},
      {binary, "ligne 1 : contenu binaire ou texte illisible : ce n'est pas un fichier CSV"},
      {nul_later, "ligne 2 : contenu binaire ou texte illisible : ce n'est pas un fichier CSV"},
      {"2025-T1;136,00\n2025-T2;\xC3\x28\n", "ligne 2 : contenu binaire ou texte illisible : ce n'est pas un fichier CSV"},
  };
  for (const auto& [contents, error] : cases) {
    const IndexCsvImport r = read_index_csv(contents, IndexSeries::ILC, kept);
    EXPECT_FALSE(r.ok) << contents.substr(0, 80);
    EXPECT_EQ(r.error, error) << contents.substr(0, 80);
    EXPECT_TRUE(r.to_add.empty() && r.differing.empty()) << contents.substr(0, 80);
  }
}

TEST(IndexCsvImport, ATitleNamingAnotherSeriesIsTheWrongFile) {
  const IndexValues kept;
  const std::pair<const char*, IndexSeries> named[] = {
      {"\"Libellé\";\"Indice des loyers commerciaux (ILC)\"", IndexSeries::ILC},
      {"Indice des loyers des activités tertiaires", IndexSeries::ILAT},
      {"Indice du coût de la construction (ICC) - Base 100 au 4e trimestre 1953", IndexSeries::ICC},
      {"Indice de référence des loyers (IRL)", IndexSeries::IRL},
  };
  for (const auto& [title, series] : named) {
    const std::string file = std::string(title) + "\n2025-T2;136,81\n";
    for (IndexSeries chosen : kIndexSeries) {
      const IndexCsvImport r = read_index_csv(file, chosen, kept);
      EXPECT_EQ(r.ok, chosen == series) << title << " / " << index_series_name(chosen);
      if (chosen != series) {
        EXPECT_EQ(r.error, std::string("ligne 1 : le titre nomme la série ") + index_series_name(series) +
                               ", et non " + index_series_name(chosen) + ", choisie pour l'import");
      }
    }
  }
  // A title that names no series leaves the choice to the user.
  EXPECT_TRUE(read_index_csv("Série trimestrielle\n2025-T2;136,81\n", IndexSeries::IRL, kept).ok);
}

TEST(IndexCsvImport, AFileTooLargeForASeriesIsNotRead) {
  TempDir dir;
  const IndexValues kept;
  std::string series = "2025-T1;136,00\n";
  write_file(dir.file("ilc.csv"), series);
  EXPECT_TRUE(read_index_csv_file(dir.file("ilc.csv"), IndexSeries::ILC, kept).ok);
  series.resize(kMaxIndexCsvBytes + 1, '\n');
  write_file(dir.file("ilc.csv"), series);
  const IndexCsvImport r = read_index_csv_file(dir.file("ilc.csv"), IndexSeries::ILC, kept);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error_line, 0);
  EXPECT_EQ(r.error, "« " + dir.file("ilc.csv") +
                         " » : fichier trop grand (1048577 octets) pour une série d'indices, qui tient en moins de 1 Mo");
  EXPECT_FALSE(read_index_csv_file(dir.file("absent.csv"), IndexSeries::ILC, kept).ok);
}
