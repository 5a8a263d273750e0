// The one opener of a register: what tenant.conf names, and velmora-copie's
// two sides, each a file or a server.
#include "register/register_opener.h"
#include "support/glib_capture.h"
#include "support/pg_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <glib/gstdio.h>

#include <gtest/gtest.h>

namespace {

const char* kTables = "SELECT count(*) FROM pg_tables WHERE schemaname='public'";

void make_register(const std::string& path) {
  SqliteRegister file{Text(path)};
  ASSERT_EQ(file.create(), 0);
}

}  // namespace

TEST(RegisterOpener, OpensWhatTenantConfNames) {
  // @URI@ stands for a fresh database of each case.
  enum class Opened { file, on_server, refused_server };
  struct Case {
    const char* label;
    std::optional<std::string> conf;  // absent: no tenant.conf
    Opened opened;
    std::optional<std::string> file_name;  // the FILE_TENANT line's file
  };
  const std::vector<Case> cases = {
      {"first start", std::nullopt, Opened::file, "default_customer.db"},
      {"file", "FILE_TENANT a.db\n", Opened::file, "a.db"},
      {"no file named", "FILE_TENANT\n", Opened::file, std::nullopt},
      {"server wins", "FILE_TENANT a.db\nSERVER_TENANT @URI@\n", Opened::on_server, "a.db"},
      {"server alone", "SERVER_TENANT @URI@\n", Opened::on_server, std::nullopt},
      {"empty server line", "SERVER_TENANT \nFILE_TENANT a.db\n", Opened::file, "a.db"},
      {"password", "SERVER_TENANT @URI@&password=secret\nFILE_TENANT a.db\n", Opened::refused_server, "a.db"},
      {"password in the address", "SERVER_TENANT postgresql://compta:secret@/v?host=" + PgServer::shared().socket() + "\n",
       Opened::refused_server, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    make_register(dir.file("a.db"));
    PgDatabase server;
    if (c.conf) {
      std::string text = *c.conf;
      if (const auto at = text.find("@URI@"); at != std::string::npos) text.replace(at, 5, server.uri());
      write_file(dir.file("tenant.conf"), text);
    }
    WorkingDirectory here(dir.path());
    ConfigurationFile conf;
    GlibCapture printed;
    ConfiguredRegister configured = open_configured_register(conf);
    EXPECT_EQ(configured.config_existed, c.conf.has_value());
    EXPECT_EQ(configured.file_name, c.file_name);
    const OpenedRegister& opened = configured.opened;
    ASSERT_NE(opened.get(), nullptr);  // a desk's window is always given one
    EXPECT_EQ(opened.server != nullptr, c.opened != Opened::file);
    EXPECT_EQ(opened.file != nullptr, c.opened == Opened::file);
    if (c.opened == Opened::file) {
      EXPECT_EQ(opened.file->printed_path(), c.file_name);
    }
    if (c.opened == Opened::refused_server) {
      ASSERT_TRUE(opened.refused.has_value());
      EXPECT_NE(opened.refused->find("mot de passe"), std::string::npos) << *opened.refused;
      EXPECT_EQ(opened.failure, OpenFailure::unreadable);
    } else {
      EXPECT_EQ(opened.refused, std::nullopt);
      EXPECT_EQ(opened.failure, OpenFailure::none);
    }
    if (!c.conf) {
      EXPECT_EQ(read_file(dir.file("tenant.conf")), "FILE_TENANT default_customer.db\n");
    }
    // A refused line is never tried: nothing reached the server.
    if (c.opened != Opened::on_server) {
      EXPECT_EQ(pg_query(server.uri(), kTables).at(0).at(0), "0");
    }
    if (c.opened == Opened::on_server) {
      std::vector<TenantRow> rows;
      EXPECT_TRUE(opened.get()->read_tenants(rows).done());
    }
  }
}

TEST(RegisterOpener, VelmoraCopieOpensEachSideTheSameWay) {
  PgDatabase bare;
  const std::string with_password = bare.uri() + "&password=secret";
  struct Case {
    const char* label;
    bool as_source;  // else as the destination, the other side a good file
    std::string address;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"source password", true, with_password, "mot de passe"},
      {"destination password", false, with_password, "mot de passe"},
      {"source unreadable line", true, "postgresql://[", "illisible"},
      {"destination unreadable line", false, "postgresql://[", "illisible"},
      {"source missing", true, "absent.db", "n'existe pas"},
      {"source not a register", true, "texte.db", "n'est pas un registre de locataires"},
      {"destination not a register", false, "texte.db", "n'est pas un registre de locataires"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    make_register(dir.file("a.db"));
    write_file(dir.file("texte.db"), "des notes, pas un registre\n");
    const std::string other = c.as_source ? "b.db" : "a.db";
    Process program(VELMORA_COPIE_PATH,
                    c.as_source ? std::vector<std::string>{c.address, other}
                                : std::vector<std::string>{other, c.address},
                    dir.path());
    EXPECT_EQ(program.wait(60), 1);
    EXPECT_EQ(program.out, "");
    EXPECT_NE(program.err.find(c.said), std::string::npos) << program.err;
    EXPECT_EQ(program.err.find("secret"), std::string::npos) << program.err;
    EXPECT_EQ(read_file(dir.file("texte.db")), "des notes, pas un registre\n");
    EXPECT_FALSE(g_file_test(dir.file("b.db").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(pg_query(bare.uri(), kTables).at(0).at(0), "0");
  }
}
