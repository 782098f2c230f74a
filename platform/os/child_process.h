#pragma once
// Runs a program as a child process and collects what it writes.
// The child gets the arguments exactly as given (no shell, no re-splitting), the
// caller's environment, folder and standard input; its standard output and
// standard error share one pipe, read to the end before the child is waited for.
// A program name without "/" is looked up in PATH.
// Leaves out: windows, consoles, a pipe to the child's standard input.
#include <filesystem>
#include <string>
#include <vector>

namespace ombrix::os {

struct child_result_t {
  // Null on success; else the step that failed ("StdoutRd CreatePipe",
  // "CreateProcess") with its errno value in `error`.
  const char* failed_step = nullptr;
  int error = 0;
  // Exit status; 128 + signal number when the child was killed.
  int status = 0;
  std::string output;
};

inline constexpr std::size_t child_read_size = 1024;

child_result_t run_and_collect(const std::filesystem::path& program,
                               const std::vector<std::string>& args);

}  // namespace ombrix::os
