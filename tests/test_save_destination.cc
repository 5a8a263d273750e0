// Where a save may write: never over what the program holds, however the
// destination names it.
#include "shell/save_destination.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(SaveDestination, RefusesEveryFileTheProgramHoldsByAnyName) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  std::filesystem::create_directory(dir.file("data"));
  std::filesystem::create_directory(dir.file("autre"));
  write_file(dir.file("data/reg.db"), "registre");
  write_file(dir.file("data/reg.db-wal"), "wal");
  write_file(dir.file("data/reg.db.avant-v2"), "copie");
  write_file(dir.file("tenant.conf"), "FILE_TENANT data/reg.db\n");
  write_file(dir.file("libre.pdf"), "ancien");
  // The register open through a link: SQLite's files sit beside its target.
  std::filesystem::create_symlink("data/reg.db", dir.file("lien-registre"));
  std::filesystem::create_symlink("data/reg.db", dir.file("lien.pdf"));
  std::filesystem::create_symlink("reg.db-journal", dir.file("data/journal-pendant"));
  std::filesystem::create_symlink("../tenant.conf", dir.file("autre/conf.pdf"));
  ASSERT_EQ(link(dir.file("data/reg.db").c_str(), dir.file("autre/dur.pdf").c_str()), 0);

  const struct {
    const char* chosen;
    const char* extension;
    const char* open_register;  // as the register was opened
    const char* path;           // what is to be written
    const char* why;            // empty when it may be written
  } cases[] = {
      {"data/reg.db", ".pdf", "data/reg.db", "data/reg.db.pdf", ""},
      {"data/reg.db", "", "data/reg.db", "data/reg.db", "le registre ouvert"},
      {"data/reg", ".db", "data/reg.db", "data/reg.db", "le registre ouvert"},
      {"data/REG.DB", ".db", "data/reg.db", "data/REG.DB", ""},
      {"autre/../data/reg.db", ".DB", "data/reg.db", "autre/../data/reg.db", "le registre ouvert"},
      {"lien.pdf", ".pdf", "data/reg.db", "lien.pdf", "le registre ouvert"},
      {"autre/dur.pdf", ".pdf", "data/reg.db", "autre/dur.pdf", "le registre ouvert"},
      {"data/reg.db-journal", "", "data/reg.db", "data/reg.db-journal", "(-journal)"},
      {"data/journal-pendant", "", "data/reg.db", "data/journal-pendant", "(-journal)"},
      {"data/reg.db-wal", "", "data/reg.db", "data/reg.db-wal", "(-wal)"},
      {"data/reg.db-shm", "", "data/reg.db", "data/reg.db-shm", "(-shm)"},
      {"data/reg.db-journal", "", "lien-registre", "data/reg.db-journal", "(-journal)"},
      {"lien-registre-journal", "", "lien-registre", "lien-registre-journal", "(-journal)"},
      {"data/reg.db.avant-v2", "", "data/reg.db", "data/reg.db.avant-v2", "avant sa mise à jour"},
      {"data/reg.db.avant-v7", "", "data/reg.db", "data/reg.db.avant-v7", "réservé aux copies"},
      {"data/reg.db.avant-vx", "", "data/reg.db", "data/reg.db.avant-vx", ""},
      {"tenant.conf", "", "data/reg.db", "tenant.conf", "tenant.conf, qui nomme"},
      {"tenant.conf", "", nullptr, "tenant.conf", "tenant.conf, qui nomme"},
      {"autre/conf.pdf", ".pdf", nullptr, "autre/conf.pdf", "tenant.conf, qui nomme"},
      {"tenant.conf.avant", "", nullptr, "tenant.conf.avant", "copie de tenant.conf"},
      {"autre/tenant.conf", "", "data/reg.db", "autre/tenant.conf", ""},
      {"libre.pdf", ".pdf", "data/reg.db", "libre.pdf", ""},
      {"data/reg.db-journal", "", nullptr, "data/reg.db-journal", ""},
      {"absent/x.pdf", ".pdf", "data/reg.db", "absent/x.pdf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " / " + (c.open_register ? c.open_register : "serveur"));
    const SaveDestination to(c.chosen, c.extension,
                             c.open_register ? std::optional<std::string>(c.open_register)
                                             : std::nullopt);
    EXPECT_EQ(to.path(), c.path);
    EXPECT_EQ(to.refusal().has_value(), *c.why != '\0');
    if (to.refusal()) {
      EXPECT_TRUE(contains(*to.refusal(), c.why)) << *to.refusal();
      EXPECT_TRUE(contains(*to.refusal(), std::string("« ") + c.path + " »")) << *to.refusal();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("data/reg.db-journal")));  // nothing made
}
