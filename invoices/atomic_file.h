#pragma once

#include <string>
#include <sys/types.h>

// A file written under a temporary name in its folder and renamed over
// `path` only once it is whole: a failure, or a crash, never leaves a half
// file under the name the user chose. Not committed, it is removed.
class AtomicFile {
 public:
  // `mode` before the umask: 0600 for a file the owner alone reads.
  AtomicFile(const std::string& path, mode_t mode);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False, with the reason, when the temporary file could not be made.
  bool ok() const { return fd >= 0 && reason.empty(); }
  const std::string& error() const { return reason; }
  const std::string& path() const { return target; }

  // Writes everything or notes why not; later writes then do nothing.
  // Small writes are gathered: cairo hands its PDF over in small pieces.
  bool write(const char* data, std::size_t size);
  // Flushes to the disk, closes and renames; false, the file removed, with
  // the reason, on any failure.
  bool commit();

  // Why an operation failed, in French, from its errno.
  static std::string french_reason(int error_number);

 private:
  void fail(const std::string& what, int error_number);
  bool flush();
  std::string buffer;
  std::string target;
  std::string temporary;
  int fd = -1;
  mode_t requested_mode;
  std::string reason;
};

// `contents` as the whole of `path`, through an AtomicFile.
bool write_file_atomically(const std::string& path, const std::string& contents, mode_t mode,
                           std::string& error);
