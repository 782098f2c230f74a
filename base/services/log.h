#pragma once
#include <string_view>
#include <utility>

#include "base/services/format.h"

namespace trenka::log {

enum severity_t : int { trace = 0, debug = 1, info = 2, warn = 3, error = 4, fatal = 5 };

// Hands one message to the process-wide logger; does nothing before the log is
// started or after shut-down. Never throws.
void write(severity_t severity, std::string_view message);

// Formats first (the cost is paid even when the line is filtered out), then writes.
template <typename... Args>
void write_format(severity_t severity, fmt_ns::format_string<Args...> fmt, Args&&... args) {
  try {
    write(severity, fmt_ns::format(fmt, std::forward<Args>(args)...));
  } catch (...) {
  }
}

}  // namespace trenka::log
