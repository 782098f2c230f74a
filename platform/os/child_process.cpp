/*
 * Starts child processes with posix_spawn and reads what they write through pipes made
 * close-on-exec. spawn_piped sets up the child's standard output and error, and optionally a
 * process group of its own, for run_and_collect (both streams on one pipe) and
 * run_and_collect_split (two pipes polled together, with an optional stop callback).
 * run_bounded_output spawns by itself, with a given environment and a deadline. Each function
 * closes the parent's copy of a pipe's write end right after the spawn, so reading ends at
 * end-of-file once the child's side closes. Exit statuses go through status_of, so a child killed
 * by a signal reads as 128 plus the signal number.
 */
#include "platform/os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

// The parent's environment, passed on unchanged by spawn_piped.
extern char** environ;

namespace ombrix::os {
namespace {

// Added to the signal number of a killed child: SIGKILL (9) gives 137.
constexpr int signal_status_base = 128;

// A posix_spawn settings object, initialised and destroyed with its owner.
template <typename T, int (*init)(T*), int (*destroy)(T*)>
class SpawnSetting {
 public:
  // destroy runs only when init returned 0; callers check ok() before they use get().
  SpawnSetting() { ok_ = init(&value_) == 0; }
  ~SpawnSetting() {
    if (ok_) destroy(&value_);
  }
  // Copying is deleted because two owners would destroy the same settings object twice.
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;
  bool ok() const { return ok_; }
  T* get() { return &value_; }

 private:
  T value_{};
  bool ok_ = false;
};

using FileActions =
    SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

void close_fd(int& fd) {
  // Setting -1 afterwards makes a second close of the same variable do nothing, which the error
  // and normal paths both rely on.
  if (fd >= 0) close(fd);
  fd = -1;
}

// argv for the child: the program, then the arguments as they are. The
// pointers point into `copies`.
std::vector<char*> argv_of(std::string& program, std::vector<std::string>& copies) {
  // The pointers stay valid only while `program` and `copies` live and are not resized; the
  // reserve counts the program and the terminating null.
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
  // Any other wait status gives -1.
  return -1;
}

// Starts `program` (looked up in PATH) with its standard output on out_fd and
// its standard error on err_fd; 0 or the errno value of the failure. With
// `own_group` the child leads a process group of its own.
int spawn_piped(const std::filesystem::path& program, const std::vector<std::string>& args, int out_fd,
                int err_fd, pid_t& pid, bool own_group = false) {
  FileActions actions;
  SpawnAttributes attributes;
  // Either settings object failing to initialise is reported as ENOMEM.
  int rc = actions.ok() && attributes.ok() ? 0 : ENOMEM;
  // A group id of 0 makes the child's group id its own pid; POSIX_SPAWN_SETPGROUP must be set for
  // the attribute to be applied.
  if (rc == 0 && own_group) rc = posix_spawnattr_setpgroup(attributes.get(), 0);
  if (rc == 0 && own_group) rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
  // dup2 onto 1 and 2 clears close-on-exec there; the pipe ends close on exec.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), out_fd, STDOUT_FILENO);
  // When out_fd and err_fd are the same pipe, as in run_and_collect, both streams land in it in
  // the order they are written.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), err_fd, STDERR_FILENO);
  std::string program_text = program.string();
  // Writable copies, since the argv that posix_spawnp takes points to non-const characters.
  std::vector<std::string> copies(args);
  std::vector<char*> argv = argv_of(program_text, copies);
  if (rc == 0)
    rc = posix_spawnp(&pid, program_text.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  // When rc is not 0, `pid` is not to be used.
  return rc;
}

// The child's status once it ended; -1 when waiting fails.
int wait_for(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    // Only an interrupted wait is retried.
    if (errno != EINTR) return -1;
  }
  return status_of(wstatus);
}

// Ends the process group `pid` leads: SIGTERM, SIGKILL once `grace` has
// passed; the leader's status once reaped.
// How a poll for a child's end came out.
enum class end_t { ended, failed, gave_up };

// Polls for the child's end, `pause` apart, asking `give_up` between polls;
// `wstatus` holds its status once ended.
end_t poll_for_end(pid_t pid, const std::function<bool()>& give_up, std::chrono::milliseconds pause, int& wstatus) {
  for (;;) {
    // With WNOHANG waitpid returns 0 while the child still runs; give_up is asked only after a
    // poll that did not see the end, so a child that has just ended is still reported as ended.
    const pid_t got = waitpid(pid, &wstatus, WNOHANG);
    if (got == pid) return end_t::ended;
    if (got < 0 && errno != EINTR) return end_t::failed;
    if (give_up()) return end_t::gave_up;
    std::this_thread::sleep_for(pause);
  }
}

int end_group(pid_t pid, std::chrono::milliseconds grace) {
  // A negative pid sends the signal to every process in the group. With a 2000 ms grace and 10 ms
  // pauses, the leader is polled about 200 times before SIGKILL.
  kill(-pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  int wstatus = 0;
  switch (poll_for_end(pid, [until] { return std::chrono::steady_clock::now() >= until; },
                       std::chrono::milliseconds(10), wstatus)) {
    case end_t::failed:
      return -1;
    case end_t::gave_up:
      kill(-pid, SIGKILL);
      // SIGKILL cannot be caught, so a blocking wait follows.
      return wait_for(pid);
    case end_t::ended:
      break;
  }
  // The leader is gone; what it started in its group goes too.
  kill(-pid, SIGKILL);
  // The status comes from the poll; the later SIGKILL does not change it.
  return status_of(wstatus);
}

}  // namespace

// Both streams share one pipe, so the output keeps the order in which they were written; on_chunk
// receives the same bytes in chunks of up to child_read_size.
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

  pid_t pid = -1;
  const int rc = spawn_piped(program, args, out[1], out[1], pid);
  // The read below would never see end-of-file while the parent still held this write end.
  close_fd(out[1]);
  if (rc != 0) {
    close_fd(out[0]);
    result.failed_step = "CreateProcess";
    result.error = rc;
    return result;
  }

  char chunk[child_read_size];
  // Reads until end-of-file or an error other than EINTR; waiting only afterwards keeps a child
  // with a full pipe from blocking for ever.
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
  // -1 when waitpid fails.
  result.status = wait_for(pid);
  return result;
}

split_result_t run_and_collect_split(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const std::function<bool()>& stop) {
  split_result_t result;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // When the first pipe2 fails the second is not attempted; every end starts at -1, so closing the
  // unopened ones does nothing.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    result.failed_step = "StdoutRd CreatePipe";
    result.error = errno;
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
    return result;
  }

  pid_t pid = -1;
  // The child leads its own group only when a stop callback is given.
  const int rc = spawn_piped(program, args, out[1], err[1], pid, static_cast<bool>(stop));
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) {
    close_fd(out[0]);
    close_fd(err[0]);
    result.failed_step = "CreateProcess";
    result.error = rc;
    return result;
  }

  // Both pipes are drained together: a child that fills one while we block
  // on the other would wait for ever.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  char chunk[child_read_size];
  int open_pipes = 2;
  // Without stop, poll blocks until a pipe has something (-1); with it, poll returns at least
  // every 50 ms so that stop is asked.
  const int poll_ms = stop ? static_cast<int>(split_stop_poll.count()) : -1;
  while (open_pipes > 0) {
    // Stop is asked before each poll; what was already read stays in result.out and result.err.
    if (stop && stop()) {
      close_fd(out[0]);
      close_fd(err[0]);
      result.stopped = true;
      result.status = end_group(pid, split_stop_grace);
      return result;
    }
    const int ready = poll(fds, 2, poll_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // A poll error other than EINTR ends reading; the pipes are closed below.
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Skips pipes already closed and those with no event; a hang-up counts as an event and makes
      // read return 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(i == 0 ? out[0] : err[0]);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  close_fd(out[0]);
  close_fd(err[0]);
  if (!stop) {
    // Without stop, a blocking wait.
    result.status = wait_for(pid);
    return result;
  }
  // Its pipes are closed; the child may still linger before it exits.
  int wstatus = 0;
  // The wait goes on polling so that stop can still end a child that closed its pipes but keeps
  // running.
  switch (poll_for_end(pid, stop, split_stop_poll, wstatus)) {
    case end_t::ended:
      result.status = status_of(wstatus);
      break;
    case end_t::failed:
      result.status = -1;
      break;
    case end_t::gave_up:
      result.stopped = true;
      result.status = end_group(pid, split_stop_grace);
      break;
  }
  return result;
}

// posix_spawn takes the path as given, without a PATH search, and without a process group or
// attributes; standard input is /dev/null opened for reading and standard error is /dev/null
// opened for writing.
bounded_output_t run_bounded_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds limit, const std::vector<std::string>& environment) {
  bounded_output_t result;
  int out[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.failed_step = "StdoutRd CreatePipe";
    result.error = errno;
    return result;
  }
  FileActions actions;
  int rc = actions.ok() ? 0 : ENOMEM;
  if (rc == 0) rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), out[1], STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program_text = program.string();
  std::vector<std::string> copies(args);
  std::vector<char*> argv = argv_of(program_text, copies);
  // envp points into `variables`, which must outlive the spawn; an empty `environment` gives a
  // list holding only the terminating null.
  std::vector<std::string> variables(environment);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), envp.data());
  close_fd(out[1]);
  if (rc != 0) {
    close_fd(out[0]);
    result.failed_step = "CreateProcess";
    result.error = rc;
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  constexpr auto longest_pause = std::chrono::milliseconds(20);
  // The sleep used while the pipe is closed but the child runs starts at 200 µs and doubles up to
  // 20 ms: 200, 400, 800, ... 12800, then 20000.
  auto pause = std::chrono::microseconds(200);
  pollfd pipe_end{out[0], POLLIN, 0};
  char chunk[child_read_size];
  int wstatus = 0;
  bool ended = false;
  for (;;) {
    if (!ended) {
      // The child is reaped once; after that `ended` skips waitpid.
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) {
        ended = true;
      } else if (done < 0 && errno != EINTR) {
        // A failed wait returns status -1 with whatever output was read so far.
        close_fd(out[0]);
        result.status = -1;
        return result;
      }
    }
    // The child has ended and its pipe is closed: nothing more to collect.
    if (ended && pipe_end.fd < 0) break;
    const auto now = std::chrono::steady_clock::now();
    // The deadline applies only while the child runs; once it has ended, draining uses
    // zero-timeout polls.
    if (!ended && now >= deadline) {
      // Only the child itself is killed, not processes it started.
      kill(pid, SIGKILL);
      while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      result.timed_out = true;
      break;
    }
    // An ended child's pipe is drained without waiting: what is not there now
    // comes from a process it left behind.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // While the child runs, poll waits at most min(left, 20 ms), so the child's end and the
    // deadline are checked at least every 20 ms.
    const int wait_ms = ended ? 0 : static_cast<int>(std::min<std::chrono::milliseconds>(left, longest_pause).count());
    if (pipe_end.fd < 0) {
      std::this_thread::sleep_for(std::min<std::chrono::microseconds>(pause, left));
      pause = std::min<std::chrono::microseconds>(pause * 2, longest_pause);
      continue;
    }
    const int ready = poll(&pipe_end, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    // A zero-timeout poll with no data after the child ended ends reading, even if some other
    // process still holds the pipe open.
    if (ready == 0) {
      if (ended) break;
      continue;
    }
    const ssize_t n = ready > 0 ? read(pipe_end.fd, chunk, sizeof chunk) : -1;
    if (n > 0) {
      result.output.append(chunk, static_cast<std::size_t>(n));
      // Trimming only past twice the limit keeps erase rare: with 16384 kept, the buffer grows to
      // at most 32768 plus one 1024-byte chunk, then is cut back to its last 16384 bytes.
      if (result.output.size() > 2 * bounded_output_kept) {
        result.output.erase(0, result.output.size() - bounded_output_kept);
      }
    } else if (n == 0 || errno != EINTR) {
      close_fd(out[0]);
      pipe_end.fd = -1;
    }
  }
  close_fd(out[0]);
  // The final cut leaves exactly the last bounded_output_kept bytes when more were read.
  if (result.output.size() > bounded_output_kept) {
    result.output.erase(0, result.output.size() - bounded_output_kept);
  }
  // A child killed at the deadline gives 137, since wstatus comes from the wait after SIGKILL.
  result.status = status_of(wstatus);
  return result;
}

}  // namespace ombrix::os
