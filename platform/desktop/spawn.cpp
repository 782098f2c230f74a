/*
 * Spawns a program found through PATH with its standard streams on /dev/null, then reaps it on a
 * detached thread that passes the decoded exit status to on_exit. launcher holds the replaceable
 * function, which starts as spawn_reaped.
 */
#include "platform/desktop/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace ombrix::desktop {
namespace {

constexpr int signal_base = 128;

int exit_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A child killed by signal 15 reports 143.
  if (WIFSIGNALED(raw)) return signal_base + WTERMSIG(raw);
  return raw;
}

}  // namespace

int spawn_reaped(const std::vector<std::string>& argv, on_exit_t on_exit) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawnp takes char*; the strings in argv outlive the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On a failed start no thread is made and on_exit never runs.
  if (error != 0) return error;

  std::thread([pid, on_exit = std::move(on_exit)] {
    int raw = 0;
    pid_t done = -1;
    do {
      done = waitpid(pid, &raw, 0);
    } while (done < 0 && errno == EINTR);
    // A failed waitpid reports -1.
    if (on_exit) on_exit(done < 0 ? -1 : exit_status(raw));
  }).detach();
  return 0;
}

launcher_t& launcher() {
  // Initialised once, on the first call; assigning through the returned reference replaces it for
  // every later helper.
  static launcher_t current = spawn_reaped;
  return current;
}

}  // namespace ombrix::desktop
