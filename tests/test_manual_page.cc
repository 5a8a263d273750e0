// The manual as the "Manuel" window shows it without a help viewer.
#include "shell/manual_page.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ManualPage, MarkupIsLeftOutAndTheWordsStay) {
  const std::string roff =
      ".\\\" a comment\n"
      ".TH VELMORA 1 \"2026-12-22\" \"Velmora 0.1.0\"\n"
      ".SH NOM\n"
      "velmora \\- registre des locataires\n"
      ".SH \"VOIR AUSSI\"\n"
      ".B Fichier > Quitter\n"
      "(ou\n"
      ".BR Ctrl+Q )\n"
      "termine\\ : \\fBle\\fR programme \\(em c'est tout\\&.\n"
      ".PP\n"
      "Fin.\n";
  EXPECT_EQ(roff_to_plain_text(roff),
            "VELMORA\n"
            "\nNOM\n"
            "velmora - registre des locataires\n"
            "\nVOIR AUSSI\n"
            "Fichier > Quitter\n"
            "(ou\n"
            "Ctrl+Q)\n"
            "termine : le programme — c'est tout.\n"
            "\n"
            "Fin.\n");
}

TEST(ManualPage, ThePageOfTheSourcesIsFoundAndReadWhateverItSays) {
  TempDir dir;
  write_file(dir.file("autre.1"), ".TH AUTRE 1\n.SH NOM\nautre \\- une page\n");
  // A name that man does not know: the places given are tried in order.
  const ManualPage page("velmora-page-qui-n-existe-pas",
                        {dir.file("absente.1"), dir.file("autre.1"), PROJECT_SOURCE_DIR "/data/man/velmora.1"});
  EXPECT_FALSE(page.installed());
  EXPECT_EQ(page.path(), dir.file("autre.1"));
  std::string error;
  const std::string text = page.text(error);
  EXPECT_EQ(error, "");
  EXPECT_NE(text.find("NOM"), std::string::npos) << text;
  EXPECT_NE(text.find("une page"), std::string::npos) << text;
  EXPECT_EQ(text.find(".SH"), std::string::npos) << text;

  const ManualPage sources("velmora-page-qui-n-existe-pas", {PROJECT_SOURCE_DIR "/data/man/velmora.1"});
  EXPECT_NE(sources.text(error).find("velmora"), std::string::npos);

  const ManualPage none("velmora-page-qui-n-existe-pas", {dir.file("absente.1")});
  EXPECT_EQ(none.path(), std::nullopt);
  EXPECT_EQ(none.text(error), "");
  EXPECT_NE(error.find("n'est pas installée"), std::string::npos);
}

TEST(ManualPage, ACompressedPageIsReadAsInstalled) {
  TempDir dir;
  write_file(dir.file("page.1"), ".TH P 1\n.SH NOM\np \\- compressée\n");
  ASSERT_EQ(std::system(("gzip -9n " + dir.file("page.1")).c_str()), 0);
  const ManualPage page("velmora-page-qui-n-existe-pas", {dir.file("page.1.gz")});
  std::string error;
  EXPECT_NE(page.text(error).find("compressée"), std::string::npos) << error;
}

TEST(ManualPage, OverstrikesBecomeBoldAndItalicRuns) {
  using Face = ManualRun::Face;
  const struct {
    const char* overstruck;
    std::vector<ManualRun> runs;
  } cases[] = {
      {"", {}},
      {"plain", {{Face::plain, "plain"}}},
      {"N\bNO\bOM\bM\n", {{Face::bold, "NOM"}, {Face::plain, "\n"}}},
      {"a _\bx_\by b", {{Face::plain, "a "}, {Face::italic, "xy"}, {Face::plain, " b"}}},
      // Characters of several bytes, struck over whole.
      {"\xc3\xa9\b\xc3\xa9t\xc3\xa9 _\b\xc3\xa0",
       {{Face::bold, "\xc3\xa9"}, {Face::plain, "t\xc3\xa9 "}, {Face::italic, "\xc3\xa0"}}},
      // An underscore in bold, one struck thrice, an italic one written the
      // other way round.
      {"_\b_B\bB\bB x\b_", {{Face::bold, "_B"}, {Face::plain, " "}, {Face::italic, "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.overstruck)));
    const std::vector<ManualRun> runs = overstrike_runs(c.overstruck);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].face, c.runs[i].face) << i;
      EXPECT_EQ(runs[i].text, c.runs[i].text) << i;
    }
  }
}
