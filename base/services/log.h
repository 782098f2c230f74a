#pragma once
// The process-wide log: one file per run in the logs folder, one line per call:
// "<%Y%m%d %H%M%S> ## <thread label> ## <severity> ## <message>\n", each line
// formatted first and then written with one fwrite and one fflush, no lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/services/format.h"

namespace trenka::log {

enum severity_t : int { trace = 0, debug = 1, info = 2, warn = 3, error = 4, fatal = 5 };

// A threshold that lets no line through.
inline constexpr int threshold_none = 6;

// Hands one message to the process-wide logger; does nothing before the log is
// started or after shut-down. Never throws.
void write(severity_t severity, std::string_view message);

// As write, but only the first time this text comes in the session for this
// subject (a file, say): a condition met on every call is told once.
void write_once(severity_t severity, std::string_view message, std::string_view subject = {});

// Formats first (the cost is paid even when the line is filtered out), then writes.
template <typename... Args>
void write_format(severity_t severity, fmt_ns::format_string<Args...> fmt, Args&&... args) {
  try {
    write(severity, fmt_ns::format(fmt, std::forward<Args>(args)...));
  } catch (...) {
  }
}

// Creates the logger from the setting general/log, opens the log file and writes
// the first lines of the session. Replaces a logger that existed before.
void start_session();
// Flushes and drops the logger; later writes do nothing. Threads still writing
// finish their line first: the stream is closed by the last one out.
void drop();
// A logger exists.
bool is_started();
// The logger's threshold; threshold_none when there is no logger.
int threshold();
// The file descriptor log lines go to (standard error while no file is open).
// Async-signal-safe: a fatal-signal handler writes its one line there.
int file_descriptor();

// The threshold for a general/log text ("Trace" 0 ... "Fatal" 5; "Disabled" and
// anything else 6). Compared exactly.
int threshold_from_setting(std::string_view text);
// "trace", "debug", "info", "warn", "error", "fatal".
std::string_view severity_name(severity_t severity);
// Label of an unnamed thread: lowercase hex of the 32-bit FNV-1a hash of its id.
std::string thread_hash_label(std::uint32_t thread_id);
// The operating system's version line ("Linux 6.1, build 6.1.0-18-amd64").
void log_windows_version();

}  // namespace trenka::log

namespace trenka::hw {
// Writes the nine processor feature lines "HW_SSE true" ... at severity info.
void log_features();
}  // namespace trenka::hw
