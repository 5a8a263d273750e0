#include "support/unprivileged.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

bool run_unprivileged(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    g_set_print_handler([](const char*) {});
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run_in_child(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    g_set_print_handler([](const char*) {});
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
