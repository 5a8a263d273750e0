// Where a document's PDF goes: the path agreed on, the folder kept for the
// next time, nothing called when the user gives up.
#include "support/gui_helpers.h"
#include "support/temp_dir.h"
#include "windows/pdf_destination.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(PdfDestination, ThePathAgreedOnIsSavedToAndItsFolderOfferedNext) {
  TempDir dir;
  Gtk::Window parent;
  ProblemDialog problem(parent);
  std::unique_ptr<Gtk::FileChooserDialog> dialog;
  std::string last_folder;
  std::optional<std::string> chosen;
  const auto ask = [&] {
    ask_pdf_destination(parent, dialog, "Enregistrer en PDF", "Lettre.pdf", last_folder, problem,
                        [&](const std::string& path) { chosen = path; });
    drain_events();
    EXPECT_TRUE(dialog->get_visible());
    EXPECT_EQ(dialog->get_current_name(), "Lettre.pdf");
  };

  ask();
  ASSERT_TRUE(dialog->set_current_folder(dir.path()));
  dialog->set_current_name("Lettre.pdf");
  drain_events();
  // The chooser looks at the folder before it answers.
  dialog->response(Gtk::RESPONSE_ACCEPT);
  EXPECT_TRUE(wait_until([&] { return !dialog->get_visible(); }, 5000));
  EXPECT_EQ(chosen, dir.file("Lettre.pdf"));
  EXPECT_EQ(last_folder, dir.path());

  chosen.reset();
  ask();
  EXPECT_EQ(dialog->get_current_folder(), dir.path());
  dialog->response(Gtk::RESPONSE_CANCEL);
  drain_events();
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(problem.get_visible());
}

}  // namespace
