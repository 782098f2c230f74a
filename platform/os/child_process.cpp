#include "platform/os/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace ombrix::os {
namespace {

constexpr int signal_status_base = 128;

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// argv for the child: the program, then the arguments as they are. The
// pointers point into `copies`.
std::vector<char*> argv_of(std::string& program, std::vector<std::string>& copies) {
  std::vector<char*> argv;
  argv.reserve(copies.size() + 2);
  argv.push_back(program.data());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int status_of(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return signal_status_base + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

child_result_t run_and_collect(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::function<void(std::string_view)>& on_chunk) {
  child_result_t result;
  int out[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.failed_step = "StdoutRd CreatePipe";
    result.error = errno;
    return result;
  }

  FileActions actions;
  int rc = actions.ok() ? 0 : ENOMEM;
  // dup2 onto 1 and 2 clears close-on-exec there; both pipe ends close on exec.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), out[1], STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), out[1], STDERR_FILENO);

  std::string program_text = program.string();
  std::vector<std::string> copies(args);
  std::vector<char*> argv = argv_of(program_text, copies);

  pid_t pid = -1;
  if (rc == 0)
    rc = posix_spawnp(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), environ);
  close_fd(out[1]);
  if (rc != 0) {
    close_fd(out[0]);
    result.failed_step = "CreateProcess";
    result.error = rc;
    return result;
  }

  char chunk[child_read_size];
  for (;;) {
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n > 0) {
      result.output.append(chunk, static_cast<std::size_t>(n));
      if (on_chunk) on_chunk(std::string_view(chunk, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close_fd(out[0]);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      result.status = -1;
      return result;
    }
  }
  result.status = status_of(wstatus);
  return result;
}

bounded_result_t run_bounded(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             std::chrono::milliseconds limit) {
  bounded_result_t result;
  FileActions actions;
  int rc = actions.ok() ? 0 : ENOMEM;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (rc == 0) rc = posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", flags, 0);
  }
  std::string program_text = program.string();
  std::vector<std::string> copies(args);
  std::vector<char*> argv = argv_of(program_text, copies);
  pid_t pid = -1;
  if (rc == 0)
    rc = posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) {
    result.failed_step = "CreateProcess";
    result.error = rc;
    return result;
  }

  // Polls with a growing pause: most children end within milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(200);
  constexpr auto longest_pause = std::chrono::milliseconds(20);
  int wstatus = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result.status = -1;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, longest_pause);
  }
  result.status = status_of(wstatus);
  return result;
}

}  // namespace ombrix::os
