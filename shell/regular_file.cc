#include "shell/regular_file.h"

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_regular_file(const char* path, std::size_t limit, std::string& contents,
                       std::string& error) {
  contents.clear();
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = g_strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  if (!ok) {
    error = g_strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = g_strerror(EISDIR);
    ok = false;
  } else if (!S_ISREG(info.st_mode)) {
    error = "n'est pas un fichier ordinaire";
    ok = false;
  }
  // The size is read again as the bytes come: the file may grow meanwhile.
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = g_strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (contents.size() + static_cast<std::size_t>(n) > limit) {
      error = "fichier trop volumineux (plus de " + std::to_string(limit / 1024) + " Kio)";
      contents.clear();
      ok = false;
    } else {
      contents.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return ok;
}
