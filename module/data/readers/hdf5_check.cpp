#include "module/data/readers/hdf5_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "module/data/readers/file_stamp.h"
#include "module/data/readers/hdf5_texts.h"
#include "platform/os/child_process.h"
#include "platform/os/module_path.h"

extern char** environ;

namespace morvit::rd {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds check_time_limit{hdf5_check_seconds * 1000};
// The server's answer comes after the fork's own limit; past this margin the
// server itself is taken as lost.
constexpr std::chrono::milliseconds answer_margin{5000};
constexpr int timed_out_status = 128 + SIGALRM;
constexpr int cpu_limit_status = 128 + SIGXCPU;
// Room for the message of a refused walk or read, however few texts were
// asked for.
constexpr std::uint64_t message_limit = 64 * 1024;

// How a check or read ended, and what it handed back: the texts when read,
// the library's message when refused.
struct answer_t {
  int status = 0;
  std::string payload;
};

// A file version: its path and stamp (size, modification time, inode).
using passed_t = std::pair<std::string, file_stamp_t>;

struct passed_files_t {
  std::mutex mutex;
  std::set<passed_t> files;
};

passed_files_t& passed_files() {
  static auto& passed = trenka::lasting<passed_files_t>();
  return passed;
}

bool identity_of(const fs::path& path, passed_t& out) {
  std::error_code ec;
  out = {path.native(), file_stamp(path, ec)};
  return !ec;
}

// Reads of texts that failed, by file version and dataset, with their
// message: the next load of such a dataset fails without reading it again.
using failed_read_t = std::pair<passed_t, std::string>;

struct failed_reads_t {
  std::mutex mutex;
  std::map<failed_read_t, std::string> reads;
};

failed_reads_t& failed_reads() {
  static auto& failed = trenka::lasting<failed_reads_t>();
  return failed;
}

// The program folder holds the module and the program; the test programs run
// from a folder beside it.
fs::path find_check_program() {
  const void* code = reinterpret_cast<const void*>(&check_hdf5_file);
  fs::path found = ombrix::os::program_beside_library(code, hdf5_check_program);
  if (!found.empty()) return found;
  const fs::path here = ombrix::os::library_file(code).parent_path();
  throw trenka::exc::error_t(
      trenka::format("The HDF5 check program '{:s}' is missing beside '{:s}'", hdf5_check_program, here.string()));
}

const fs::path& check_program() {
  static const auto& program = trenka::lasting<const fs::path>(find_check_program());
  return program;
}

std::string damaged(const fs::path& path) {
  return trenka::format("File '{:s}' is damaged: reading it failed in the HDF5 library", path.string());
}

// A walk that went past a limit of the check: the file is not opened here.
std::string past_limit(const fs::path& path, std::string_view limit) {
  return trenka::format("File '{:s}' is damaged: walking it went past the {:s} limit of the HDF5 check", path.string(),
                        limit);
}

std::string absolute_text(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).string();
}

// The check server of this process: one child on the other end of a socket,
// asked one file at a time. Lost (ended, not answering), it is reaped and the
// next check starts a new one.
class checker_t {
 public:
  ~checker_t() { stop(); }

  // Starts the server unless it runs; false when it cannot be started.
  bool start() {
    if (pid_ > 0) return true;
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = check_program().string();
    std::string serve = hdf5_check_serve;
    char* argv[] = {program.data(), serve.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (rc != 0) {
      ::close(ends[0]);
      return false;
    }
    pid_ = pid;
    socket_ = ends[0];
    return true;
  }

  // The answer to a request of `kind` about `subject`, or nothing when the
  // server could not answer or offered more than `limit` bytes (it is then
  // stopped). `wall` is the fork's own wall-clock limit.
  std::optional<answer_t> ask(char kind, const std::string& subject, std::uint64_t limit,
                              std::chrono::milliseconds wall) {
    std::int32_t status = 0;
    std::uint64_t size = 0;
    answer_t answer;
    const bool answered = start() && send_request(kind, subject) &&
                          receive_all(&status, sizeof status, wall + answer_margin) &&
                          receive_all(&size, sizeof size, answer_margin) && size <= limit;
    if (answered) answer.payload.resize(size);
    if (!answered || !receive_all(answer.payload.data(), answer.payload.size(), wall)) {
      stop();
      return std::nullopt;
    }
    answer.status = status;
    return answer;
  }

  void stop() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

 private:
  bool send_request(char kind, const std::string& subject) {
    const std::string request = kind + subject;
    const auto size = static_cast<std::uint32_t>(request.size());
    return send_all(&size, sizeof size) && send_all(request.data(), request.size());
  }

  bool send_all(const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t put = ::send(socket_, at, size, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
  }

  bool receive_all(void* out, std::size_t size, std::chrono::milliseconds limit) {
    auto* at = static_cast<char*>(out);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (size > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{socket_, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t got = ::recv(socket_, at, size, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  pid_t pid_ = -1;
  int socket_ = -1;
};

struct shared_checker_t {
  std::mutex mutex;
  checker_t checker;
};

shared_checker_t& shared_checker() {
  // Never destroyed: the server ends when its socket closes with the process.
  static auto& shared = trenka::lasting<shared_checker_t>();
  return shared;
}

// This process's environment, for the check run alone.
std::vector<std::string> own_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

// One check: from the server, or from a run of its own, which writes the
// message of a refusal to its standard output.
answer_t check_answer(const fs::path& path) {
  const std::string text = absolute_text(path);
  {
    auto& shared = shared_checker();
    const std::lock_guard lock(shared.mutex);
    if (auto answer = shared.checker.ask(hdf5_check_walk_request, text, message_limit, check_time_limit)) {
      return std::move(*answer);
    }
  }
  trenka::log::write_format(trenka::log::warn, "HDF5 check server did not answer for '{:s}'; checking it alone",
                            path.string());
  ombrix::os::bounded_output_t result =
      ombrix::os::run_bounded_output(check_program(), {text}, check_time_limit, own_environment());
  if (result.failed_step != nullptr) {
    throw trenka::exc::error_t(trenka::format("Could not start '{:s}' to check '{:s}' ({:s}, error {:d})",
                                              check_program().string(), path.string(), result.failed_step,
                                              result.error));
  }
  if (result.timed_out) return {timed_out_status, {}};
  return {result.status, result.status == hdf5_check_refused ? std::move(result.output) : std::string()};
}

// The texts from the check server. A failure of the read leaves its message
// in `message`; a server that did not answer throws.
std::string ask_for_texts(const fs::path& path, const std::string& dataset, std::uint64_t rows,
                          std::uint64_t file_size, std::string& message) {
  const std::string text = absolute_text(path);
  const std::uint64_t limit = std::max<std::uint64_t>(hdf5::texts_payload_limit(file_size, rows), message_limit);
  const std::chrono::milliseconds wall{std::chrono::seconds(hdf5::texts_wall_seconds(file_size))};
  std::optional<answer_t> answer;
  {
    auto& shared = shared_checker();
    const std::lock_guard lock(shared.mutex);
    // A server lost since the last request is started again once.
    for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
      answer = shared.checker.ask(hdf5_check_texts_request, text + '\0' + dataset, limit, wall);
    }
  }
  if (!answer) {
    throw trenka::exc::error_t(trenka::format("Dataset '{:s}' of file '{:s}' could not be read: the HDF5 check "
                                              "program did not answer",
                                              dataset, path.string()));
  }
  auto& [status, payload] = *answer;
  if (status == hdf5_check_walked) return std::move(payload);
  if (status == hdf5_check_refused) {
    message = trenka::format("Dataset '{:s}' of file '{:s}' could not be read: {:s}", dataset, path.string(), payload);
    return {};
  }
  if (status == hdf5_check_out_of_memory) {
    trenka::log::write_format(trenka::log::warn, "HDF5 read of '{:s}' in '{:s}' ran out of memory", dataset,
                              path.string());
    message = trenka::format(
        "Dataset '{:s}' of file '{:s}' is damaged: reading its texts went past the memory limit of the HDF5 check",
        dataset, path.string());
    return {};
  }
  trenka::log::write_format(trenka::log::warn, "HDF5 read of '{:s}' in '{:s}' ended with status {:d}", dataset,
                            path.string(), status);
  message = trenka::format("Dataset '{:s}' of file '{:s}' is damaged: reading its texts failed in the HDF5 library",
                           dataset, path.string());
  return {};
}

}  // namespace

void start_hdf5_checker() noexcept {
  try {
    auto& shared = shared_checker();
    const std::lock_guard lock(shared.mutex);
    shared.checker.start();
  } catch (...) {
    // The first check reports what is wrong.
  }
}

void run_hdf5_check(const fs::path& path) {
  const auto [status, message] = check_answer(path);
  if (status == hdf5_check_walked) return;
  // The library's own message, as a walk here would have met it.
  if (status == hdf5_check_refused && !message.empty()) throw trenka::exc::error_t(message);
  if (status == timed_out_status) {
    trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ran out of time", path.string());
    throw trenka::exc::error_t(damaged(path));
  }
  if (status == hdf5_check_out_of_memory) {
    trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ran out of memory", path.string());
    throw trenka::exc::error_t(past_limit(path, "memory"));
  }
  if (status == cpu_limit_status) {
    trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ran out of CPU time", path.string());
    throw trenka::exc::error_t(past_limit(path, "CPU time"));
  }
  trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ended with status {:d}", path.string(), status);
  throw trenka::exc::error_t(damaged(path));
}

std::string read_hdf5_texts(const fs::path& path, const std::string& dataset, std::uint64_t rows,
                            std::uint64_t file_size) {
  failed_read_t read;
  const bool known = identity_of(path, read.first);
  read.second = dataset;
  if (known) {
    auto& failed = failed_reads();
    std::string message;
    {
      const std::lock_guard lock(failed.mutex);
      const auto it = failed.reads.find(read);
      if (it != failed.reads.end()) message = it->second;
    }
    if (!message.empty()) {
      trenka::log::write_format(trenka::log::warn,
                                "HDF5 read of '{:s}' in '{:s}' failed before on this version of the file; not read "
                                "again",
                                dataset, path.string());
      throw trenka::exc::error_t(message);
    }
  }
  std::string message;
  std::string payload = ask_for_texts(path, dataset, rows, file_size, message);
  if (message.empty()) return payload;
  if (known) {
    auto& failed = failed_reads();
    const std::lock_guard lock(failed.mutex);
    failed.reads.emplace(read, message);
  }
  throw trenka::exc::error_t(message);
}

std::optional<file_stamp_t> check_hdf5_file(const fs::path& path) {
  passed_t identity;
  const bool known = identity_of(path, identity);
  if (known) {
    std::lock_guard lock(passed_files().mutex);
    if (passed_files().files.count(identity) != 0) return identity.second;
  }
  run_hdf5_check(path);
  if (!known) return std::nullopt;
  std::lock_guard lock(passed_files().mutex);
  passed_files().files.insert(identity);
  return identity.second;
}

}  // namespace morvit::rd
