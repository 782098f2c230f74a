/*
 * Reads clipboard text by spawning xclip -o with stdout and stderr on pipes, polling both under
 * one deadline, and mapping its exit status and error text to a status_t. PNGs go the other way:
 * they are written into xclip -i's stdin, and the first xclip process is reaped within kCopyLimit.
 * An injected text, guarded by a mutex, answers reads before xclip is tried. pipe_t owns its
 * descriptors, so every early return closes them.
 */
#include "platform/clipboard/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace ombrix::clipboard {

namespace {

constexpr const char* kProgram = "/usr/bin/xclip";
// One deadline for the whole read loop, not one per poll.
constexpr std::chrono::milliseconds kTimeLimit{3000};
// Pasted tables beyond this size are refused rather than held in memory twice.
constexpr std::size_t kLargestText = std::size_t{512} << 20;
// Size of the stack buffer each read fills.
constexpr std::size_t kChunk = 65536;
// How long the first xclip may take to read the image and hand it to its
// serving process.
constexpr std::chrono::milliseconds kCopyLimit{5000};
// Pause between non-blocking waitpid checks in reap.
constexpr std::chrono::milliseconds kReapStep{10};

// Guards injected, which inject_text sets and read_text checks.
std::mutex injected_lock;
std::optional<text_t> injected;

// Both ends close on exec and with the object.
struct pipe_t {
  int fds[2] = {-1, -1};
  pipe_t() = default;
  pipe_t(const pipe_t&) = delete;
  pipe_t& operator=(const pipe_t&) = delete;
  ~pipe_t() {
    close_end(0);
    close_end(1);
  }
  // O_CLOEXEC keeps these ends out of the child except where dup2 puts them on its standard
  // streams.
  bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
  // Safe to call twice: the end is marked -1, so the destructor skips it.
  void close_end(int i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
};

bool has_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

text_t from_xclip() {
  // Without DISPLAY the default text_t, no_clipboard, is returned.
  if (!has_display()) return {};

  pipe_t out;
  pipe_t err;
  if (!out.open() || !err.open()) return {};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return {};
  // Each action runs only while rc is 0, so the first failure skips the rest and the spawn.
  int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
  std::string program(kProgram);
  char a1[] = "-o";
  char a2[] = "-selection";
  char a3[] = "clipboard";
  // posix_spawn wants mutable char*, hence the local arrays and the copy of the program path.
  char* argv[] = {program.data(), a1, a2, a3, nullptr};
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends so each read reaches end of file when xclip exits instead of
  // waiting out the deadline.
  out.close_end(1);
  err.close_end(1);
  if (rc != 0) return {};

  text_t result;
  std::string errors;
  bool too_large = false;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  // stderr is read too: its text is checked below for a display error.
  pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
  int open_streams = 2;
  bool timed_out = false;
  char chunk[kChunk];
  while (open_streams > 0) {
    // Recomputed each pass, so EINTR retries and repeated polls never stretch past the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // 0 is a timeout; any other poll error is treated the same way, so the child is killed and
    // no_clipboard returned.
    if (n <= 0) {
      timed_out = n == 0;
      if (n < 0) timed_out = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Streams already at end of file carry fd -1, which poll ignores. POLLHUP is included so the
      // final zero-byte read still happens.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      std::string& target = i == 0 ? result.text : errors;
      // The limit applies to stdout and stderr separately: 512 << 20 is 536870912 bytes each.
      if (target.size() + static_cast<std::size_t>(got) > kLargestText) {
        too_large = true;
        timed_out = true;  // stop reading and end the child
        open_streams = 0;
        break;
      }
      target.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The child is killed only when it may still be running; the wait below always reaps it.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Oversized text reads as no_text with an empty string.
  if (too_large) return {status_t::no_text, {}};
  if (timed_out) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.status = status_t::ok;
    return result;
  }
  // A display error reads as no_clipboard; any other failing exit reads as no_text.
  if (errors.find("Can't open display") != std::string::npos) return {};
  return {status_t::no_text, {}};
}

// Writes everything, with SIGPIPE held back on this thread: a child that
// ended early makes the write fail with EPIPE instead of ending the process.
bool write_all(int fd, std::string_view bytes) {
  sigset_t pipe_signal;
  sigset_t before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // A short write only advances the view, and the rest is written on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // errno is still that of the failed write here.
  if (!ok && errno == EPIPE) {
    // Consume the pending SIGPIPE so it is not delivered once unblocked.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // The caller's signal mask comes back on every path.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

// Waits for the child within the limit; a child still running then is killed.
// Returns its wait status, or -1 when it had to be killed.
int reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    // A wait error other than EINTR returns -1 without killing the child.
    if (got < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kReapStep);
  }
  // Past the deadline the child is killed, and the blocking wait reaps it.
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

copy_status_t write_png(std::string_view png) {
  if (!has_display()) return copy_status_t::no_clipboard;
  pipe_t in;
  if (!in.open()) return copy_status_t::failed;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return copy_status_t::failed;
  // The pipe's read end becomes xclip's stdin.
  int rc = posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The serving xclip outlives this call: it must hold none of our files.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string program(kProgram);
  char a1[] = "-selection";
  char a2[] = "clipboard";
  char a3[] = "-t";
  char a4[] = "image/png";
  char a5[] = "-i";
  char* argv[] = {program.data(), a1, a2, a3, a4, a5, nullptr};
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With its read end closed in the parent, a write to an xclip that has already exited fails with
  // EPIPE instead of blocking.
  in.close_end(0);
  if (rc != 0) return copy_status_t::failed;
  const bool written = write_all(in.fds[1], png);
  // Closing the write end gives xclip end of input, after which the first process can exit.
  in.close_end(1);
  const int status = reap(pid, kCopyLimit);
  // A failed write, a kill or any non-zero exit each count as failed.
  if (!written || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return copy_status_t::failed;
  return copy_status_t::copied;
}

text_t read_text() {
  {
    std::lock_guard<std::mutex> held(injected_lock);
    // The injected value is copied out while the lock is held.
    if (injected) return *injected;
  }
  // xclip runs outside the lock, so inject_text is not held up for the up to three seconds a read
  // can take.
  return from_xclip();
}

void inject_text(std::optional<text_t> value) {
  std::lock_guard<std::mutex> held(injected_lock);
  // Passing nullopt clears the injection and sends reads back to xclip.
  injected = std::move(value);
}

}  // namespace ombrix::clipboard
