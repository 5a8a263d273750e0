#pragma once

#include <optional>
#include <string>

// Where a save may write the file the user chose. The program never writes
// over what it holds: the open register, the files SQLite keeps beside it
// (`-journal`, `-wal`, `-shm`), the copies `<register>.avant-v<N>` kept
// before an upgrade, and tenant.conf (with its copy `tenant.conf.avant`).
// Files are compared by device and inode, links followed, so that another
// name, a symbolic link or a hard link to one of them is refused as well;
// one that does not exist yet is compared by its folder and its name.
class SaveDestination {
 public:
  // `chosen` as the file dialog returned it; `extension` (".pdf") is added
  // when the name does not end in it, in any case; `register_file` is the
  // open register's file, absent on a server.
  SaveDestination(const std::string& chosen, const std::string& extension,
                  const std::optional<std::string>& register_file);

  // The path to write: `chosen` with its extension.
  const std::string& path() const { return destination; }
  // Why nothing may be written there, in French; absent when it may.
  const std::optional<std::string>& refusal() const { return reason; }

 private:
  std::string destination;
  std::optional<std::string> reason;
};
