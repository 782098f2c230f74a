#include "base/python/plugin_check.h"

#include <system_error>
#include <vector>

#include "base/services/format.h"
#include "base/services/lasting.h"
#include "platform/os/child_process.h"
#include "platform/os/module_path.h"

namespace trenka::sys {
namespace {

namespace fs = std::filesystem;

constexpr int signal_status_base = 128;

// The program folder holds this library and the program. Empty when it is missing.
fs::path find_check_program() {
  return ombrix::os::program_beside_library(reinterpret_cast<const void*>(&plugin_check), plugin_check_program);
}

const fs::path& check_program() {
  static const auto& program = trenka::lasting<const fs::path>(find_check_program());
  return program;
}

}  // namespace

plugin_check_t plugin_check(const fs::path& library) {
  const fs::path& program = check_program();
  if (program.empty()) {
    return {format("the program that checks plug-ins ('{:s}') is missing from the program folder",
                   plugin_check_program),
            true};
  }
  const auto result = ombrix::os::run_bounded(program, {library.string()}, plugin_check_limit);
  if (result.failed_step != nullptr) {
    return {format("the checking process could not be started ({:s})", std::error_code(result.error,
                                                                                        std::generic_category())
                                                                           .message()),
            false};
  }
  if (result.timed_out) {
    return {format("loading it did not end within {:d} seconds in a checking process", plugin_check_limit.count()),
            true};
  }
  if (result.status == plugin_check_loaded || result.status == plugin_check_refused) return {};
  if (result.status > signal_status_base) {
    return {format("loading it ended a checking process with signal {:d}", result.status - signal_status_base), true};
  }
  return {format("loading it ended a checking process with exit status {:d}", result.status), true};
}

}  // namespace trenka::sys
