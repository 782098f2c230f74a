#pragma once
// An attempt run where file permission bits hold, for tests of refusals.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace ombrix::test {

// Runs `attempt` and returns its result. As root, whom permission bits do not
// stop, it runs in a child process that first becomes the unprivileged user
// "nobody"; 90 and more report a failure of that set-up.
inline int run_unprivileged(const std::function<int()>& attempt) {
  if (::geteuid() != 0) return attempt();
  constexpr uid_t nobody = 65534;
  const pid_t pid = ::fork();
  if (pid < 0) return 93;
  if (pid == 0) {
    int code = 90;
    if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
      try {
        code = attempt();
      } catch (...) {
        code = 91;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return 94;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

}  // namespace ombrix::test
