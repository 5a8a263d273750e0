#include "register/register_opener.h"

#include <glib/gstdio.h>

RegisterAddress address_of(const std::string& argument) {
  return RegisterAddress{names_a_server(argument), argument};
}

TenantRegister* OpenedRegister::get() const {
  if (server) return server.get();
  return file.get();
}

CopyableRegister* OpenedRegister::copyable() const {
  if (server) return server.get();
  return file.get();
}

namespace {

void refuse(OpenedRegister& opened, OpenFailure failure, std::string why) {
  opened.failure = failure;
  opened.refused = std::move(why);
}

void open_server(OpenedRegister& opened, const std::string& text, RegisterUse use) {
  // Checked before the register exists, so that a refused line is never tried.
  const std::optional<std::string> problem = connection_text_problem(text);
  if (problem && use != RegisterUse::desk) return refuse(opened, OpenFailure::unreadable, *problem);
  opened.server = std::make_unique<PostgresRegister>(
      text, use == RegisterUse::copy_source ? ServerUse::source : ServerUse::desk);
  if (problem) return refuse(opened, OpenFailure::unreadable, *problem);
  // A desk's window says itself that the server is out of reach, and
  // reaches it again.
  if (use == RegisterUse::desk) return;
  std::optional<std::string> reason = opened.server->unavailable_reason();
  if (!reason && use == RegisterUse::copy_destination) reason = opened.server->read_only_reason();
  if (reason) {
    opened.server.reset();
    refuse(opened, OpenFailure::unreadable, *reason);
  }
}

void open_file(OpenedRegister& opened, const Text& path, RegisterUse use) {
  if (use == RegisterUse::desk) {
    // The start-up's own steps make the file or ask for it.
    opened.file = std::make_unique<SqliteRegister>(path);
    return;
  }
  const std::string name = path.value_or("");
  if (use == RegisterUse::copy_source) {
    switch (examine_register_file(name)) {
      case ExistingFile::none:
        return refuse(opened, OpenFailure::missing, "le fichier n'existe pas");
      case ExistingFile::tenant_register:
        opened.file = std::make_unique<SqliteRegister>(path);
        return;
      default:
        return refuse(opened, OpenFailure::not_register, "ce n'est pas un registre de locataires");
    }
  }
  if (!names_a_file(name))
    return refuse(opened, OpenFailure::not_a_file, "le nom ne désigne aucun fichier sur le disque");
  const ExistingFile existing = examine_register_file(name);
  if (existing == ExistingFile::other)
    return refuse(opened, OpenFailure::not_register, "ce n'est pas un registre de locataires");
  auto file = std::make_unique<SqliteRegister>(path);
  if (existing != ExistingFile::tenant_register) {
    const bool made = existing == ExistingFile::none;
    if (file->create() != 0) {
      // Nothing made for a copy is left behind half made.
      if (made) g_unlink(name.c_str());
      return refuse(opened, OpenFailure::not_made, file->failure_reason());
    }
    opened.made = made;
  }
  opened.file = std::move(file);
}

}  // namespace

OpenedRegister open_register(const RegisterAddress& address, RegisterUse use) {
  OpenedRegister opened;
  if (address.server)
    open_server(opened, address.text.value_or(""), use);
  else
    open_file(opened, address.text, use);
  return opened;
}

ConfiguredRegister open_configured_register(ConfigurationFile& conf, RegisterUse use) {
  ConfiguredRegister configured;
  configured.config_existed = conf.locate_config_file();
  configured.file_name = conf.select_database_file_name(configured.config_existed);
  // A first start writes only a FILE_TENANT line: no server to read.
  const std::optional<std::string> server =
      configured.config_existed && conf.path_config_file
          ? ConfigurationFile::return_value(conf.path_config_file->c_str(), ConfigurationFile::kServerKey)
          : std::nullopt;
  if (server && !server->empty())
    configured.address = RegisterAddress{true, *server};
  else
    configured.address = RegisterAddress{false, configured.file_name};
  configured.opened = open_register(configured.address, use);
  return configured;
}
