#include "indexation/revision_letter.h"
#include "indexation/tenant_revision.h"
#include "support/invoice_samples.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// pdftotext gives the no-break spaces back as they were printed.
std::string page_text(const std::string& path, int page) {
  std::string text = command_output(std::string(PDFTOTEXT) + " -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " '" + path + "' -");
  for (const char* space : {"\u00a0", "\u202f"})
    for (std::size_t at; (at = text.find(space)) != std::string::npos;) text.replace(at, std::string(space).size(), " ");
  // A sentence wraps where the column ends: one space for each break.
  std::string joined;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!joined.empty() && joined.back() != ' ')) joined += blank ? ' ' : c;
  }
  return joined;
}

Revision revised(const std::string& quarter, const std::string& index, const IndexValues& values, int year,
                 bool pme, LeaseClause& clause) {
  CustomerDataCustomer tenant = sample_tenant();
  tenant.IndexType = "ILC";
  tenant.QuarterReview = quarter;
  tenant.NewIndex = index;
  tenant.AnnualRentPreTax = "36000";
  tenant.RentReview = "OCTOBER";
  clause = *read_lease_clause(tenant).clause;
  const RevisionOutcome r = revise_tenant(tenant, year, pme, values, RevisionHistory());
  EXPECT_TRUE(r.revision) << r.reason;
  return *r.revision;
}

}  // namespace

TEST(RevisionLetter, ThePdfSaysTheClauseTheFormulaAndTheNewRent) {
  TempDir dir;
  const IndexValues values({{IndexSeries::ILC, {2025, 2}, 13681, CalendarDate{2025, 9, 19}},
                            {IndexSeries::ILC, {2023, 2}, 13000, std::nullopt}});
  LeaseClause clause;
  const Revision worked = revised("2eme Trimestre", "136,72", values, 2025, true, clause);
  LeaseClause capped_clause;
  const Revision capped = revised("2eme Trimestre", "125,00", values, 2023, true, capped_clause);
  ASSERT_TRUE(capped.capped);
  const std::vector<RevisionLetter> letters = {
      make_revision_letter(sample_company(), sample_tenant(), clause, worked, CalendarDate{2025, 9, 22}),
      make_revision_letter(sample_company(), sample_tenant(), capped_clause, capped, CalendarDate{2023, 9, 22})};
  const std::string path = dir.file("Révisions-2025-10.pdf");
  std::string error;
  ASSERT_TRUE(write_revision_letters_pdf(path, letters, error)) << error;

  const std::string info = command_output(std::string(PDFINFO) + " '" + path + "'");
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
  const std::string first = page_text(path, 1);
  for (const char* part : {"SCI des Tilleuls", "Alpha Café", "Lyon, le 22/09/2025",
                           "Objet : révision annuelle du loyer au 01/10/2025",
                           "selon l'indice ILC publié par l'Insee, au 2eme Trimestre de chaque année",
                           "Indice en cours : ILC : 136,72", "Nouvel indice : ILC 2025-T2 : 136,81, publié le 19/09/2025",
                           "36 000,00 € × 136,81 / 136,72 = 36 023,70 €",
                           "Nouveau loyer annuel H.T : 36 023,70 €, à compter du 01/10/2025"})
    EXPECT_NE(first.find(part), std::string::npos) << part << "\n" << first;
  EXPECT_EQ(first.find("Plafonnement"), std::string::npos);

  // 130,00 / 125,00 is +4 %: capped at 3,5 %, 36 000,00 × 1,035 = 37 260,00.
  const std::string second = page_text(path, 2);
  for (const char* part : {"Nouvel indice : ILC 2023-T2 : 130,00, date de publication non connue, au plus tard le 30/09/2023",
                           "36 000,00 € × 130,00 / 125,00 = 37 440,00 €",
                           "36 000,00 € × 1,035 = 37 260,00 €",
                           "Nouveau loyer annuel H.T : 37 260,00 €, à compter du 01/10/2023"})
    EXPECT_NE(second.find(part), std::string::npos) << part << "\n" << second;
}

TEST(RevisionLetter, AFailureLeavesNoFileAndABlankLetterDraws) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(write_revision_letters_pdf(dir.file("absent/lettre.pdf"), {RevisionLetter{}}, error));
  EXPECT_EQ(error.rfind("Le PDF « " + dir.file("absent/lettre.pdf") + " » n'a pas pu être écrit : ", 0), 0u) << error;
  EXPECT_FALSE(write_revision_letters_pdf(dir.file("lettre.pdf"), {}, error));
  EXPECT_EQ(access(dir.file("lettre.pdf").c_str(), F_OK), -1);
  // A letter of nothing is still a page, not a crash.
  EXPECT_TRUE(write_revision_letters_pdf(dir.file("vide.pdf"), {RevisionLetter{}}, error)) << error;
}
