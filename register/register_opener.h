#pragma once

#include "register/postgres_register.h"
#include "register/sqlite_register.h"
#include "shell/configuration_file.h"

#include <memory>
#include <optional>
#include <string>

// Where a register lives: a server's connection text or a file's path.
struct RegisterAddress {
  bool server = false;
  // The connection text or the path; absent when tenant.conf names none.
  Text text;
};

// A command line's register: a postgresql:// address or service=name is a
// server, anything else the path of a file.
RegisterAddress address_of(const std::string& argument);

// What the register is opened for.
enum class RegisterUse {
  desk,              // velmora: the window tells what the register refuses
  copy_source,       // only read: a file must already be a register
  copy_destination,  // filled: a missing file is made, a server must take writes
};

// Why a register cannot be used.
enum class OpenFailure {
  none,
  unreadable,    // the server's line is refused or the server cannot be used
  missing,       // no file there
  not_register,  // a file there, but not a register of tenants
  not_a_file,    // the path names no file on disk
  not_made,      // the file could not be made
};

// A register, or the reason it cannot be used. A desk's register is given
// even when refused, so that its window can say why.
struct OpenedRegister {
  std::unique_ptr<SqliteRegister> file;
  std::unique_ptr<PostgresRegister> server;
  OpenFailure failure = OpenFailure::none;
  std::optional<std::string> refused;  // in plain French
  bool made = false;                   // a file made for a copy's destination

  TenantRegister* get() const;
  CopyableRegister* copyable() const;
};

// Opens the register at `address`. A connection text holding a password is
// refused and never tried.
OpenedRegister open_register(const RegisterAddress& address, RegisterUse use);

// The register that tenant.conf in the working directory names, through
// `conf` (located and read, the default file written on a first start):
// its SERVER_TENANT line wins over its FILE_TENANT line.
struct ConfiguredRegister {
  bool config_existed = false;
  // The FILE_TENANT line's file, even when the server wins.
  Text file_name;
  RegisterAddress address;
  OpenedRegister opened;
};
ConfiguredRegister open_configured_register(ConfigurationFile& conf, RegisterUse use = RegisterUse::desk);
