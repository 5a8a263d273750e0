#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Starts velmora in `directory`, waits for its window, closes it.
struct VelmoraRun {
  int status;
  std::string out, err;
};

VelmoraRun start_and_close(const std::string& directory) {
  XSession x;
  EXPECT_TRUE(x.connected()) << "no display: run under xvfb-run";
  Process velmora(VELMORA_PATH, {}, directory);
  EXPECT_TRUE(velmora.wait_for_output("Initialisation des donnees : 0\n", 20)) << velmora.out;
  const unsigned long window = x.connected() ? x.wait_for_window("Velmora", velmora.id(), 20) : 0;
  EXPECT_NE(window, 0u);
  if (window) x.request_close(window);
  const int status = velmora.wait(20);
  return {status, velmora.out, velmora.err};
}

}  // namespace

TEST(VelmoraProgram, FirstAndSecondStartInAnEmptyDirectory) {
  TempDir dir;
  const VelmoraRun first = start_and_close(dir.path());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "Chemin du repertoire : " + dir.path() + "\nChemin du fichier : " +
                           dir.file("tenant.conf") +
                           "\n tenant.conf n'existe pas!\n Creation du fichier de configuration!\n"
                           "Tentative de creation de la base de donnee default_customer.db\n"
                           "La base de donne a ete cree\n"
                           "Contenu de pathDBCustomer : default_customer.db\n"
                           "snbC = 1\n"
                           "Initialisation des donnees : 0\n");
  EXPECT_EQ(read_file(dir.file("tenant.conf")), "FILE_TENANT default_customer.db\n");
  struct stat info {};
  ASSERT_EQ(stat(dir.file("tenant.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(command_output("sqlite3 " + dir.file("default_customer.db") +
                           " 'SELECT count(*) FROM pragma_table_info(\"Customer\")'"),
            "32\n");

  const VelmoraRun second = start_and_close(dir.path());
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("\ntenant.conf existe!\n"
                            "La base de donnee : default_customer.db existe!\n"),
            std::string::npos);
  EXPECT_EQ(second.out.find("Tentative"), std::string::npos);
}
