/*
 * Each constructor writes its message to the log once: error_t and memory_t at severity error,
 * control_t at severity info. minidump writes nothing when no minidump path is set.
 */
#include "base/services/exc.h"

#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/backtrace.h"

namespace trenka::exc {

// A message without a code gets code 0.
error_t::error_t(std::string_view message) : error_t(message, 0) {}

error_t::error_t(std::string_view message, int code) : message_(message), code_(code) {
  log::write(log::error, message_);
}

memory_t::memory_t(std::string_view message) : message_(message) { log::write(log::error, message_); }

control_t::control_t(std::string_view message) : message_(message) {
  log::write(log::info, message_);
}

void minidump() {
  const auto& path = sys::minidump_path();
  if (!path.empty()) ombrix::os::write_backtrace(path);
}

}  // namespace trenka::exc
