/*
 * Collects data in memory, writes it to a temporary file and gives that file its final name in a
 * last step. The constructor creates the file, write() buffers and flushes, and commit() must come
 * last, since the destructor deletes whatever was not committed. The first failure is kept in
 * `reason`, which makes ok() false and turns later writes and commits into refusals.
 */
#include "invoices/atomic_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string AtomicFile::french_reason(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM: return "permission refusée";
    case ENOSPC: return "disque plein";
    case EDQUOT: return "quota du disque dépassé";
    case EFBIG: return "fichier trop grand pour ce disque";
    case EROFS: return "disque en lecture seule";
    case ENOENT: return "dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EISDIR: return "le chemin désigne un dossier";
    case ENAMETOOLONG: return "nom de fichier trop long";
    case EIO: return "erreur d'entrée-sortie du disque";
    default: return g_strerror(error_number);
  }
}

AtomicFile::AtomicFile(const std::string& path, mode_t mode) : target(path), requested_mode(mode) {
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  // Hidden, beside the target: the rename stays within one file system.
  gchar* pattern = g_strdup_printf("%s/.%s.XXXXXX", dir, base);
  // The XXXXXX in `pattern` is replaced in place, so after success it holds the real name, which
  // is copied to `temporary` below.
  fd = g_mkstemp_full(pattern, O_RDWR | O_CLOEXEC, static_cast<int>(mode));
  if (fd < 0) {
    // errno is saved before the strings are built, as those calls may change it.
    const int saved = errno;
    reason = "impossible de créer un fichier dans « " + std::string(dir) + " » : " +
             french_reason(saved);
  } else {
    temporary = pattern;
  }
  g_free(pattern);
  g_free(base);
  g_free(dir);
}

AtomicFile::~AtomicFile() {
  // After a successful commit() `fd` is -1 and `temporary` empty, so nothing is closed or removed
  // here.
  if (fd >= 0) close(fd);
  if (!temporary.empty()) g_unlink(temporary.c_str());
}

void AtomicFile::fail(const std::string& what, int error_number) {
  // Only the first cause is kept; later errors are often just its consequences.
  if (reason.empty()) reason = what + " : " + french_reason(error_number);
}

bool AtomicFile::write(const char* data, std::size_t size) {
  if (!ok()) return false;
  constexpr std::size_t kChunk = 64 * 1024;
  if (buffer.size() + size <= kChunk) {
    buffer.append(data, size);
    return true;
  }
  // The older bytes must go out before the new ones, or the file would be out of order.
  if (!flush()) return false;
  if (size <= kChunk) {
    buffer.assign(data, size);
    return true;
  }
  buffer.assign(data, size);
  return flush();
}

bool AtomicFile::flush() {
  const char* data = buffer.data();
  std::size_t size = buffer.size();
  // write() may accept only part of the data, or be interrupted by a signal before any; the loop
  // goes on from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail("écriture impossible", errno);
      buffer.clear();
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  buffer.clear();
  return true;
}

bool AtomicFile::commit() {
  if (!ok() || !flush()) return false;
  // The umask may have narrowed the mode; a private file must stay private.
  if ((requested_mode & 077) == 0 && fchmod(fd, requested_mode) != 0) fail("droits impossibles", errno);
  // The data reaches the disk before the rename, otherwise a crash could leave the final name on
  // an incomplete file. Each step is skipped once a reason is set, except close().
  if (reason.empty() && fsync(fd) != 0) fail("écriture impossible", errno);
  const int closing = close(fd);
  // Reset even if close() failed, so that the destructor does not close the same number again.
  fd = -1;
  if (reason.empty() && closing != 0) fail("écriture impossible", errno);
  if (reason.empty() && g_rename(temporary.c_str(), target.c_str()) != 0)
    fail("impossible de nommer le fichier « " + target + " »", errno);
  if (!reason.empty()) return false;
  // An empty name tells the destructor that there is no temporary file left to remove.
  temporary.clear();
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& contents, mode_t mode,
                           std::string& error) {
  AtomicFile file(path, mode);
  if (file.write(contents.data(), contents.size()) && file.commit()) return true;
  error = file.error();
  return false;
}
