#include "shell/configuration_file.h"
#include "support/glib_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using Value = std::optional<std::string>;

TEST(ReturnValue, FollowsEveryRuleOfTheFormat) {
  struct Case {
    const char* content;
    Value expected;
  };
  const Case cases[] = {
      {"FILE_TENANT base.db\n", "base.db"},
      {"FILE_TENANT base.db", "base.db"},  // no final line feed
      {"FILE_TENANT one.db\nFILE_TENANT two.db\n", "two.db"},
      {"FILE_TENANT one.db\nFILE_TENANT\n", std::nullopt},  // the last line decides
      {"FILE_TENANT  base.db\n", ""},                        // two spaces: empty value
      {"FILE_TENANT base.db more text\n", "base.db"},
      {"FILE_TENANT base.db\r\n", "base.db"},  // saved on Windows
      {"FILE_TENANT base.db \t \n", "base.db"},
      {"FILE_TENANT base.db\r\nOTHER x\r\n", "base.db"},
      {"FILE_TENANT\r\n", std::nullopt},
      {" FILE_TENANT base.db\n", std::nullopt},
      {"file_tenant base.db\n", std::nullopt},
      {"FILE_TENANTX base.db\n", std::nullopt},
      {"OTHER x\nFILE_TENANT a.db\nOTHER y\n", "a.db"},
      {"", std::nullopt},
      {"\n\n\n", std::nullopt},
      {"FILE_TENANT\ttab.db\n", std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir.file("tenant.conf"), c.content);
    GlibCapture capture;
    EXPECT_EQ(ConfigurationFile::return_value(dir.file("tenant.conf").c_str(), "FILE_TENANT"),
              c.expected)
        << '"' << c.content << '"';
    EXPECT_EQ(capture.out, "");
  }
}

TEST(ReturnValue, BinaryAndLongLinesUpToTheSizeOfAConfigurationFile) {
  TempDir dir;
  const std::string path = dir.file("tenant.conf");
  const std::string prefix = std::string("\x01\xff\0 x\n", 6) + "FILE_TENANT ";
  const std::string long_value(ConfigurationFile::kMaxBytes - prefix.size() - 1, 'a');
  write_file(path, prefix + long_value + "\n");
  EXPECT_EQ(ConfigurationFile::return_value(path.c_str(), "FILE_TENANT"), long_value);

  // One byte more is not a configuration file: nothing of it is used.
  write_file(path, prefix + long_value + "a\n");
  GlibCapture capture;
  std::string error;
  EXPECT_EQ(ConfigurationFile::return_value(path.c_str(), "FILE_TENANT", &error), std::nullopt);
  EXPECT_EQ(capture.out, "Error : fichier trop volumineux (plus de 64 Kio)\n");
  EXPECT_EQ(error, "fichier trop volumineux (plus de 64 Kio)");
}

TEST(ReturnValue, ReportsAFileThatCannotBeRead) {
  TempDir dir;
  GlibCapture capture;
  EXPECT_EQ(ConfigurationFile::return_value(dir.file("missing.conf").c_str(), "FILE_TENANT"),
            std::nullopt);
  EXPECT_EQ(capture.take_out(), "Error : No such file or directory\n");
  EXPECT_EQ(ConfigurationFile::return_value(dir.path().c_str(), "FILE_TENANT"), std::nullopt);
  EXPECT_EQ(capture.take_out(), "Error : Is a directory\n");
}

TEST(ReturnValue, AbsentArgumentsAreRefused) {
  GlibCapture capture;
  EXPECT_EQ(ConfigurationFile::return_value(nullptr, "FILE_TENANT"), std::nullopt);
  EXPECT_EQ(ConfigurationFile::return_value("tenant.conf", nullptr), std::nullopt);
  EXPECT_TRUE(capture.logged("fileconfig != NULL"));
  EXPECT_TRUE(capture.logged("varapp != NULL"));
}

TEST(ConfigurationFile, FirstStartWritesTheDefaultFile) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  ConfigurationFile config;
  GlibCapture capture;
  const bool exists = config.locate_config_file();
  EXPECT_FALSE(exists);
  EXPECT_EQ(config.select_database_file_name(exists), "default_customer.db");
  EXPECT_EQ(capture.out, "Chemin du repertoire : " + dir.path() + "\n" +
                             "Chemin du fichier : " + dir.file("tenant.conf") + "\n" +
                             " tenant.conf n'existe pas!\n Creation du fichier de configuration!\n");
  EXPECT_EQ(read_file(dir.file("tenant.conf")), "FILE_TENANT default_customer.db\n");
  struct stat info {};
  ASSERT_EQ(stat(dir.file("tenant.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ConfigurationFile, LaterStartReadsTheFileAndNeverRewritesIt) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  write_file("tenant.conf", "FILE_TENANT autre.db\n");
  ConfigurationFile config;
  GlibCapture capture;
  const bool exists = config.locate_config_file();
  EXPECT_TRUE(exists);
  EXPECT_EQ(config.select_database_file_name(exists), "autre.db");
  EXPECT_NE(capture.out.find("tenant.conf existe!\n"), std::string::npos);
  EXPECT_EQ(config.path_config_file, dir.file("tenant.conf"));

  write_file("tenant.conf", "OTHER x\n");
  EXPECT_EQ(config.select_database_file_name(true), std::nullopt);
  EXPECT_EQ(read_file("tenant.conf"), "OTHER x\n");
}

TEST(ConfigurationFile, DefaultFileIsCreatedExclusively) {
  TempDir dir;
  write_file(dir.file("tenant.conf"), "FILE_TENANT mine.db\n");
  GlibCapture capture;
  ConfigurationFile::create_default_config_file(dir.file("tenant.conf").c_str());
  EXPECT_EQ(capture.take_out(), "Error : File exists\n");
  EXPECT_EQ(read_file(dir.file("tenant.conf")), "FILE_TENANT mine.db\n");

  ConfigurationFile::create_default_config_file(dir.file("missing/tenant.conf").c_str());
  EXPECT_EQ(capture.take_out(), "Error : No such file or directory\n");
}

// "Oui" to opening a register at every start: the next start reads that
// register, whatever the file held; the old file is kept beside it, and the
// new one takes its place whole (a new inode, never the old one rewritten).
TEST(ConfigurationFile, RememberingARegisterReplacesTheFileWholeAndKeepsTheOldOne) {
  TempDir dir;
  struct Case {
    const char* before;
    const char* name;
    bool written;
    const char* after;
  };
  const Case cases[] = {
      {"FILE_TENANT a.db\n", "b.db", true, "FILE_TENANT b.db\n"},
      {"X 1\r\nFILE_TENANT a.db\r\nY 2\n", "/srv/b.db", true, "X 1\r\nY 2\nFILE_TENANT /srv/b.db\n"},
      {"", "b.db", true, "FILE_TENANT b.db\n"},
      // A server's line wins over a file's: it stays, as a comment.
      {"SERVER_TENANT service=bureau\nFILE_TENANT a.db\n", "b.db", true,
       "# SERVER_TENANT service=bureau\nFILE_TENANT b.db\n"},
      {"FILE_TENANT a.db\r\nSERVER_TENANT host=x\r\n", "b.db", true,
       "# SERVER_TENANT host=x\r\nFILE_TENANT b.db\n"},
      {"FILE_TENANT a.db\n", "mon registre.db", false, "FILE_TENANT a.db\n"},
      {"FILE_TENANT a.db\n", "", false, "FILE_TENANT a.db\n"},
  };
  const auto inode = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::filesystem::remove(dir.file("tenant.conf.avant"));
    write_file(dir.file("real.conf"), c.before);
    std::filesystem::remove(dir.file("tenant.conf"));
    std::filesystem::create_symlink("real.conf", dir.file("tenant.conf"));
    const ino_t before = inode(dir.file("tenant.conf"));
    std::string error;
    EXPECT_EQ(ConfigurationFile::remember_register(dir.file("tenant.conf").c_str(), c.name, error),
              c.written);
    EXPECT_EQ(error.empty(), c.written) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("tenant.conf")));  // a link stays one
    EXPECT_EQ(read_file(dir.file("tenant.conf")), c.after);
    EXPECT_EQ(inode(dir.file("tenant.conf")) != before, c.written);
    EXPECT_EQ(std::filesystem::exists(dir.file("tenant.conf.avant")), c.written);
    if (c.written) {
      EXPECT_EQ(read_file(dir.file("tenant.conf.avant")), c.before);
    }
    EXPECT_EQ(ConfigurationFile::return_value(dir.file("tenant.conf").c_str(), "FILE_TENANT"),
              c.written ? std::optional<std::string>(c.name)
                        : std::optional<std::string>("a.db"));
    EXPECT_EQ(ConfigurationFile::return_value(dir.file("tenant.conf").c_str(), "SERVER_TENANT"),
              std::nullopt);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left
}
