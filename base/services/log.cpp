// The log. The logger is shared: a writer holds it for the length of one line,
// so a shut-down while detached threads still log only drops the last
// reference, and the stream is closed by whoever finishes last.
#include "base/services/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "base/services/config.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "base/services/var.h"
#include "platform/os/cpu_features.h"
#include "platform/os/os_version.h"
#include "platform/os/thread_name.h"

namespace trenka::log {
namespace {

constexpr std::string_view session_version = "24.12.0";
constexpr std::uint32_t fnv_offset_low = 0x84222325U;
constexpr std::uint32_t fnv_prime_low = 0x1B3U;

// The descriptor of the open log file, for fatal-signal handlers.
std::atomic<int> log_fd{STDERR_FILENO};

class Logger {
 public:
  explicit Logger(int threshold) : threshold_(threshold) {}
  ~Logger() { close_stream(); }
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  int threshold() const { return threshold_; }

  // Opens the log file for appending; stays on standard error when it fails.
  void open(const std::filesystem::path& path) {
    // Any earlier stream is flushed and closed first. With threshold_none no file is opened, and
    // the logger stays on standard error, where no line passes anyway.
    close_stream();
    if (threshold_ == threshold_none) return;
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) {
      std::cerr << "Error " << errno << " while opening '" << std::quoted(path.string())
                << "' for writing" << std::endl;
      return;
    }
    stream_ = f;
    // The descriptor is published before start_session makes this logger current, so signal
    // handlers already write into the new file.
    log_fd.store(fileno(f));
  }

  // Lines below the threshold return before their key is recorded, so they are never remembered.
  void write_once(severity_t severity, std::string_view message, std::string_view subject) {
    if (severity < threshold_) return;
    // Subject and text are joined with a NUL, so subject "ab" with text "c" and subject "a" with
    // text "bc" stay two keys.
    std::string key(subject);
    key += '\0';
    key += message;
    {
      const std::lock_guard lock(told_mutex_);
      // insert reports false for a pair already told. The set is never cleared, so it lasts as
      // long as this logger.
      if (!told_.insert(std::move(key)).second) return;
    }
    write(severity, message);
  }

  void write(severity_t severity, std::string_view message) {
    if (severity < threshold_) return;
    try {
      // An unnamed thread gets its hash label on its first line; storing it with set_thread_label
      // lets its later lines skip the hash.
      std::string label(sys::thread_label());
      if (label.empty()) {
        label = thread_hash_label(ombrix::os::current_thread_id());
        sys::set_thread_label(label);
      }
      std::string line = fmt_ns::format("{:s} ## {:s} ## {:s} ## {:s}\n", utc::now_as_str_03(), label,
                                        severity_name(severity), message);
      std::size_t written = std::fwrite(line.data(), 1, line.size(), stream_);
      std::fflush(stream_);
      // A short write is reported on standard error and the line is not retried.
      if (written != line.size()) std::cerr << "Error writing to log" << std::endl;
    } catch (...) {
      std::cerr << "Error writing to log" << std::endl;
    }
  }

 private:
  void close_stream() {
    std::fflush(stream_);
    // Only when it is still ours: a newer logger may have opened its file.
    int own = fileno(stream_);
    log_fd.compare_exchange_strong(own, STDERR_FILENO);
    // The standard streams are flushed but never closed. Afterwards the logger falls back to
    // standard error.
    if (stream_ != stdout && stream_ != stderr) std::fclose(stream_);
    stream_ = stderr;
  }

  FILE* stream_ = stderr;
  int threshold_ = threshold_none;
  std::mutex told_mutex_;
  std::unordered_set<std::string> told_;  // subject and text of each write_once so far
};

// Never destroyed: detached threads may still log while the process exits.
std::atomic<std::shared_ptr<Logger>>& current() {
  static auto* logger = new std::atomic<std::shared_ptr<Logger>>();
  return *logger;
}

std::string setting_text(std::string_view section, std::string_view key) {
  try {
    var_t v = config::get(section, key);
    if (v.kind == var_t::k_text && v.value.text != nullptr) return v.value.text;
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

void write(severity_t severity, std::string_view message) {
  // load copies the shared_ptr, so the logger stays alive for the whole call even if drop or
  // start_session replaces it meanwhile.
  if (auto logger = current().load()) logger->write(severity, message);
}

void write_once(severity_t severity, std::string_view message, std::string_view subject) {
  if (auto logger = current().load()) logger->write_once(severity, message, subject);
}

void start_session() {
  auto logger = std::make_shared<Logger>(threshold_from_setting(setting_text("general", "log")));
  // Opening happens before the store, so no writer sees a half set up logger. The old logger
  // closes when its last holder lets go, and because log_fd then holds the new descriptor, its
  // close leaves log_fd alone.
  logger->open(sys::log_path());
  current().store(std::move(logger));
  // The first lines go through the free functions, so they use the logger just stored and are
  // filtered by its threshold.
  write(info, fmt_ns::format("Start of session [{:s}]", session_version));
  hw::log_features();
  log_windows_version();
}

void drop() { current().store(nullptr); }

bool is_started() { return current().load() != nullptr; }

int file_descriptor() { return log_fd.load(); }

int threshold() {
  auto logger = current().load();
  return logger ? logger->threshold() : threshold_none;
}

int threshold_from_setting(std::string_view text) {
  static constexpr std::string_view names[] = {"Trace",   "Debug", "Info",
                                               "Warning", "Error", "Fatal"};
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
    // A name's index equals the matching severity value. Matching is case-sensitive, so "trace"
    // matches nothing and gives threshold_none.
    if (text == names[i]) return i;
  }
  return threshold_none;
}

std::string_view severity_name(severity_t severity) {
  static constexpr std::string_view names[] = {"trace", "debug", "info", "warn", "error", "fatal"};
  auto i = static_cast<int>(severity);
  return i >= 0 && i < static_cast<int>(std::size(names)) ? names[i] : std::string_view("unknown");
}

std::string thread_hash_label(std::uint32_t thread_id) {
  std::uint32_t h = fnv_offset_low;
  for (int i = 0; i < 4; ++i) {
    // Each of the four id bytes, lowest first, is XORed in and then multiplied, wrapping at 32
    // bits.
    h = (h ^ ((thread_id >> (8 * i)) & 0xFFU)) * fnv_prime_low;
  }
  // There is no zero padding, so a label has one to eight hex digits.
  return fmt_ns::format("{:x}", h);
}

void log_windows_version() {
  auto v = ombrix::os::os_version();
  write_format(info, "{:s} {:d}.{:d}, build {:s}", v.name, v.major, v.minor, v.build);
}

}  // namespace trenka::log

namespace trenka::hw {

void log_features() {
  auto f = ombrix::os::cpu_features();
  // The nine lines come in a fixed order, each field in its default format.
  log::write_format(log::info, "HW_SSE {}", f.sse);
  log::write_format(log::info, "HW_SSE2 {}", f.sse2);
  log::write_format(log::info, "HW_SSE3 {}", f.sse3);
  log::write_format(log::info, "HW_SSSE3 {}", f.ssse3);
  log::write_format(log::info, "HW_SSE41 {}", f.sse41);
  log::write_format(log::info, "HW_SSE42 {}", f.sse42);
  log::write_format(log::info, "HW_SSE4a {}", f.sse4a);
  log::write_format(log::info, "HW_AVX {}", f.avx);
  log::write_format(log::info, "HW_AVX2 {}", f.avx2);
}

}  // namespace trenka::hw
