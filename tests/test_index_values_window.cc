// "Indices de référence" on a register file: a value that jumps is asked
// about before it is kept, and an import adds nothing before it is agreed,
// nor anything from a file it refuses.
#include "windows/index_values_window.h"

#include "register/sqlite_register.h"
#include "support/glib_capture.h"
#include "support/gui_helpers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class IndexValuesWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    GlibCapture quiet;
    ASSERT_EQ(shared.create(), 0);
    window.set_register(shared);
    window.show_values();
  }
  std::size_t kept() {
    std::vector<IndexValue> values;
    EXPECT_TRUE(shared.read_index_values(values).done());
    return values.size();
  }
  void type(const char* quarter, const char* value) {
    window.entry_quarter.set_text(quarter);
    window.entry_value.set_text(value);
    window.entry_value_again.set_text(value);
  }
  TempDir dir;
  SqliteRegister shared{dir.file("registre.db")};
  IndexValuesWindow window;
};

}  // namespace

// 2026-T3 kept at 136,00: 150,00 moves by 14,00, more than its tenth
// (13,60), and is asked about; 149,50 moves by 13,50 and is not.
TEST_F(IndexValuesWindowTest, AJumpOfMoreThanATenthIsAskedAboutFirst) {
  GlibCapture capture;
  type("2026-T3", "136,00");
  window.button_add.clicked();
  ASSERT_EQ(kept(), 1u);
  for (int answer : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_ACCEPT}) {
    type("2026-T4", "150,00");
    window.button_add.clicked();
    Gtk::MessageDialog* question = window.question_shown();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(kept(), 1u);
    question->response(answer);
    EXPECT_EQ(kept(), answer == Gtk::RESPONSE_ACCEPT ? 2u : 1u);
  }
  type("2027-T1", "165,00");  // 15,00 from 150,00: no more than its tenth
  window.button_add.clicked();
  EXPECT_EQ(window.question_shown(), nullptr);
  EXPECT_EQ(kept(), 3u);
}

TEST_F(IndexValuesWindowTest, AnImportAddsNothingBeforeItIsAgreedNorFromAFileItRefuses) {
  GlibCapture capture;
  const std::string bad = dir.file("mauvais.csv"), good = dir.file("ilc.csv");
  std::ofstream(bad) << "2025-T1;136,00\n2025-T2;136,8,1\n";
  std::ofstream(good) << "\"Libellé\";\"Indice des loyers commerciaux (ILC)\"\n2025-T1;136,00\n2025-T2;136,81\n";
  window.import_file(bad, IndexSeries::ILC);
  EXPECT_EQ(window.question_shown(), nullptr);
  EXPECT_NE(window.label_message.get_text().find("ligne 2 : 2025-T2 : un seul séparateur décimal est permis"),
            std::string::npos)
      << window.label_message.get_text();
  EXPECT_EQ(kept(), 0u);

  for (int answer : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_ACCEPT}) {
    window.import_file(good, IndexSeries::ILC);
    Gtk::MessageDialog* question = window.question_shown();
    ASSERT_NE(question, nullptr);
    const std::string said = question->property_secondary_text().get_value();
    EXPECT_NE(said.find("2 valeurs à ajouter :\nILC 2025-T1 : 136,00\nILC 2025-T2 : 136,81"), std::string::npos)
        << said;
    EXPECT_EQ(kept(), 0u);
    question->response(answer);
    EXPECT_EQ(kept(), answer == Gtk::RESPONSE_ACCEPT ? 2u : 0u);
  }
}

// Closing with a value typed: a save that cannot keep it leaves the window
// open as typed, and a value not saved is gone at the next opening.
TEST_F(IndexValuesWindowTest, AValueTypedIsNeitherLostUnaskedNorKeptWhenItCannotBe) {
  GlibCapture capture;
  type("2026-T3", "136,00");
  window.button_add.clicked();
  ASSERT_EQ(kept(), 1u);
  const struct {
    const char* what;
    const char* value;
    int answer;
    bool kept_open, jump_asked;
    std::size_t values;
  } cases[] = {
      {"a value that does not read", "136,0a", UnsavedQuestion::kSave, true, false, 1},
      {"a jump of more than a tenth", "150,00", UnsavedQuestion::kSave, true, true, 1},
      {"a value that reads", "137,00", UnsavedQuestion::kSave, false, false, 2},
      {"not saved", "138,00", UnsavedQuestion::kDiscard, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.show_values();
    type("2026-T4", c.value);
    window.button_close.clicked();
    Gtk::MessageDialog* question = window.unsaved_question_shown();
    ASSERT_NE(question, nullptr);
    question->response(c.answer);
    EXPECT_EQ(window.get_visible(), c.kept_open);
    EXPECT_EQ(window.question_shown() != nullptr, c.jump_asked);
    EXPECT_EQ(kept(), c.values);
    if (c.jump_asked) window.question_shown()->response(Gtk::RESPONSE_CANCEL);
    if (c.kept_open) {
      EXPECT_EQ(window.entry_value.get_text(), c.value);
      window.entry_value.set_text("");
      window.entry_value_again.set_text("");
      window.entry_quarter.set_text("");
      window.button_close.clicked();
      EXPECT_FALSE(window.get_visible());  // nothing typed: no question
    }
  }
  window.show_values();
  EXPECT_EQ(window.entry_value.get_text(), "");
}
