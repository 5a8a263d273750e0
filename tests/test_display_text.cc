// Texts shown in widgets and messages: repaired when they are not UTF-8,
// shortened by characters, never by bytes.
#include "billing/display_text.h"
#include "register/register_traces.h"

#include <glib.h>
#include <gtest/gtest.h>

TEST(DisplayText, ShortenedTextsStayValidAndCountCharacters) {
  const std::string accented = "Société Générale des Établissements Œnologiques de Franche-Comté "
                               "et de la Côte-d'Or, à Besançon, près de l'Hôpital Saint-Jacques";
  const std::string emoji = std::string(50, 'a') + "🏠🏢🏬🏪🏫🏭🏯🏰💒🗼" + std::string(50, 'b');
  const std::string invalid = std::string(60, 'x') + "\xff\xfe" + std::string(60, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
  };
  const Case cases[] = {
      {"accents", accented, 40},   {"accents, odd limit", accented, 41},
      {"emoji", emoji, 80},        {"emoji, cut inside them", emoji, 57},
      {"invalid bytes", invalid, 80}, {"short enough", "Épicerie", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = shortened(c.text, c.limit);
    ASSERT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
    const std::string whole = displayable(c.text);
    const auto length = static_cast<std::size_t>(g_utf8_strlen(whole.c_str(), -1));
    if (length <= c.limit) {
      EXPECT_EQ(shown, whole);
      continue;
    }
    EXPECT_EQ(static_cast<std::size_t>(g_utf8_strlen(shown.c_str(), -1)), c.limit);
    const std::size_t cut = shown.find("…");
    ASSERT_NE(cut, std::string::npos);
    // What is kept is the text's own beginning and end.
    EXPECT_EQ(whole.compare(0, cut, shown, 0, cut), 0);
    const std::string tail = shown.substr(cut + std::string("…").size());
    EXPECT_EQ(whole.compare(whole.size() - tail.size(), tail.size(), tail), 0);
  }
}

TEST(DisplayText, PrintedStatementsQuoteEveryKindOfText) {
  EXPECT_EQ(register_traces::quoted(std::string("L'Été d'Œ 🏠")), "'L''Été d''Œ 🏠'");
  EXPECT_EQ(register_traces::quoted(std::nullopt), "''");
  EXPECT_EQ(register_traces::quoted(std::string("''")), "''''''");
}

// At its limit a text is shown whole; one character more and it is cut,
// its first half and the rest of the limit kept around the ellipsis.
TEST(DisplayText, ATextIsCutOnlyPastItsLimit) {
  const struct {
    const char* text;
    std::size_t limit;
    const char* shown;
  } cases[] = {
      {"abcdefghi", 10, "abcdefghi"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcde…hijk"},
      {"éàèùçôîâê", 10, "éàèùçôîâê"},
      {"éàèùçôîâêû", 10, "éàèùçôîâêû"},
      {"éàèùçôîâêûë", 10, "éàèùç…âêûë"},
      {"abcdefghij", 9, "abcd…ghij"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.limit));
    EXPECT_EQ(shortened(c.text, c.limit), c.shown);
  }
}
