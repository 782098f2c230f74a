/*
 * Runs the child through run_and_collect, writing each output chunk to std::cout as it arrives. A
 * failed step becomes exc::error_t; otherwise the command line and output are logged and the
 * status is returned.
 */
#include <iostream>
#include <vector>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/child_process.h"

namespace trenka::sys {

int exec_argv_and_print(const std::filesystem::path& program, int argc, char** argv) {
  constexpr std::string_view name = "exec_argv_and_print";
  log::write_format(log::trace, "{:s} [enter]", name);

  std::vector<std::string> args;
  std::string command_line = program.string();
  // A null argv stops the loop and a null entry is passed as an empty argument; command_line joins
  // them with single spaces, unquoted, and only the debug log uses it.
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    command_line += ' ';
    command_line += args.back();
  }

  // Copied as it arrives, so that a prompt shows before the child waits for input.
  auto result = ombrix::os::run_and_collect(program, args, [](std::string_view chunk) {
    std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::cout.flush();
  });
  if (result.failed_step != nullptr) {
    throw exc::error_t(fmt_ns::format("{}:{}", result.failed_step, get_error_string(result.error)),
                       result.error);
  }

  if (log::is_started()) {
    log::write(log::debug, command_line);
    // The logged text ends at the output's first zero byte.
    log::write(log::debug, std::string_view(result.output.c_str()));
  }
  log::write_format(log::trace, "{:s} [leave]", name);
  return result.status;
}

}  // namespace trenka::sys
