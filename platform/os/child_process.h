#pragma once
// Runs a program as a child process and collects what it writes.
// The child gets the arguments exactly as given (no shell, no re-splitting),
// the caller's environment, folder and standard input; its standard output and
// standard error share one pipe, read to the end before the child is waited
// for. A program name without "/" is looked up in PATH. Leaves out: windows,
// consoles, a pipe to the child's standard input.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

// Each chunk read is also handed to `on_chunk` (when given) as it arrives.
child_result_t run_and_collect(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::function<void(std::string_view)>& on_chunk = {});

struct split_result_t {
  const char* failed_step = nullptr;  // as in child_result_t
  int error = 0;
  int status = 0;  // as in child_result_t
  bool stopped = false;  // ended because `stop` said so
  std::string out;
  std::string err;
};

// As run_and_collect, but standard output and standard error on pipes of
// their own, both read to the end (neither can fill up and stall the child).
// With `stop`, the child runs in a process group of its own (a terminal's
// Ctrl+C reaches only the caller) and `stop` is asked every split_stop_poll
// while it runs: once it says true, the group is sent SIGTERM (SIGKILL after
// split_stop_grace) and reaped, without waiting for the pipes to close.
inline constexpr std::chrono::milliseconds split_stop_poll{50};
inline constexpr std::chrono::milliseconds split_stop_grace{2000};
split_result_t run_and_collect_split(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const std::function<bool()>& stop = {});

struct bounded_output_t {
  const char* failed_step = nullptr;  // as in child_result_t
  int error = 0;
  int status = 0;          // as in child_result_t
  bool timed_out = false;  // killed after the time limit
  std::string output;      // the end of its standard output, at most bounded_output_kept bytes
};

inline constexpr std::size_t bounded_output_kept = 16384;

// Runs a program (an absolute path, not looked up) with standard input and
// error on /dev/null and waits at most `limit`; a child still running then is
// killed. The end of its standard output comes back; `environment` ("NAME=value"
// entries) is the child's whole environment. Reading stops when the child has
// ended, even if a process it started still holds the pipe.
bounded_output_t run_bounded_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds limit, const std::vector<std::string>& environment);

}  // namespace ombrix::os
