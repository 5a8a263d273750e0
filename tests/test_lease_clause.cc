#include "indexation/lease_clause.h"

#include <gtest/gtest.h>

TEST(LeaseClause, TypeDIndiceIsFolded) {
  const std::pair<const char*, std::optional<IndexSeries>> cases[] = {
      {"ILC", IndexSeries::ILC},     {"ilc", IndexSeries::ILC},   {"I.L.C.", IndexSeries::ILC},
      {" I L C ", IndexSeries::ILC}, {"Ilat", IndexSeries::ILAT}, {"I.L.A.T", IndexSeries::ILAT},
      {"ICC", IndexSeries::ICC},     {"ÍCC", IndexSeries::ICC},   {"i-r-l", IndexSeries::IRL},
      {"", std::nullopt},            {"IL", std::nullopt},        {"ILCA", std::nullopt},
      {"indice", std::nullopt},      {"ILC 2024", std::nullopt},
  };
  for (const auto& [text, series] : cases) EXPECT_EQ(fold_index_series(text), series) << text;
}

TEST(LeaseClause, TrimestreDeReference) {
  const std::pair<const char*, const char*> cases[] = {
      {"T2 2024", "2024-T2"},         {"t2 2024", "2024-T2"},           {"2024-T2", "2024-T2"},
      {"2024 T2", "2024-T2"},         {"T2/2024", "2024-T2"},           {"2eme Trimestre 2024", "2024-T2"},
      {"2ème trimestre 2024", "2024-T2"}, {"2e trimestre 2024", "2024-T2"}, {"2nd trimestre 2024", "2024-T2"},
      {"1er Trimestre 2021", "2021-T1"}, {"1ère trimestre 2021", "2021-T1"}, {"4eme Trimestre 2023", "2023-T4"},
      {"  T4   2023 ", "2023-T4"},
      {"T5 2024", nullptr},           {"5eme Trimestre 2024", nullptr},  {"3er trimestre 2024", nullptr},
      {"2eme Trimestre", nullptr},    {"T2 24", nullptr},                {"2024", nullptr},
      {"", nullptr},                  {"2024T2", nullptr},               {"juin 2024", nullptr},
  };
  for (const auto& [text, label] : cases) {
    const std::optional<IndexQuarter> q = read_reference_quarter(text);
    EXPECT_EQ(q ? q->label() : std::string("(none)"), label ? label : "(none)") << text;
  }
}

TEST(LeaseClause, ReadFromTheRecordOrSaysWhyByName) {
  struct Case {
    Text type, quarter, new_index, base_index, reference;
    const char* expected;  // series, quarter, index, where from, its quarter; or the reason
  };
  const Case cases[] = {
      {"ILC", "2eme Trimestre", "136,81", "120,00", "n'importe", "ILC T2 13681 nouvel"},
      {"ilat", "1er Trimestre", std::nullopt, "120.5", "T1 2021", "ILAT T1 12050 base 2021-T1"},
      {"I.C.C.", "4eme Trimestre", "  ", "1500", "4eme Trimestre 2019", "ICC T4 150000 base 2019-T4"},
      {"IRL", "3eme Trimestre", "", "130,26", "2023-T3", "IRL T3 13026 base 2023-T3"},
      {"loyers", "2eme Trimestre", "136,81", "", "", "Type d'indice non reconnu"},
      {std::nullopt, "2eme Trimestre", "136,81", "", "", "Type d'indice non reconnu"},
      {"ILC", "2ème Trimestre", "136,81", "", "", "Trimestre de revision non reconnu"},
      {"ILC", std::nullopt, "136,81", "", "", "Trimestre de revision non reconnu"},
      {"ILC", "2eme Trimestre", "136,8,1", "", "", "Nouvel indice illisible : un seul séparateur décimal est permis : « 136,8,1 »"},
      {"ILC", "2eme Trimestre", "0", "120", "T1 2021", "Nouvel indice illisible : valeur nulle refusée : « 0 »"},
      {"ILC", "2eme Trimestre", "", "", "T1 2021", "Indice de base non saisi"},
      {"ILC", "2eme Trimestre", std::nullopt, "-3", "T1 2021", "Indice de base illisible : valeur négative refusée : « -3 »"},
      {"ILC", "2eme Trimestre", "", "120", "", "Trimestre de référence non saisi"},
      {"ILC", "2eme Trimestre", "", "120", "printemps 2021", "Trimestre de référence illisible : « printemps 2021 »"},
  };
  for (const Case& c : cases) {
    CustomerDataCustomer tenant;
    tenant.IndexType = c.type;
    tenant.QuarterReview = c.quarter;
    tenant.NewIndex = c.new_index;
    tenant.BaseIndex = c.base_index;
    tenant.ReferenceQuarter = c.reference;
    const LeaseClauseResult r = read_lease_clause(tenant);
    std::string got = r.reason;
    if (r.clause) {
      const LeaseClause& l = *r.clause;
      got = std::string(index_series_name(l.series)) + " T" + std::to_string(l.revision_quarter) + " " +
            std::to_string(l.current_index) + (l.from_new_index ? " nouvel" : " base");
      if (l.current_quarter) got += " " + l.current_quarter->label();
      EXPECT_EQ(r.reason, "");
    }
    EXPECT_EQ(got, c.expected) << c.type.value_or("(absent)") << " / " << c.quarter.value_or("(absent)");
  }
}
