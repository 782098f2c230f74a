#pragma once
// Shared by the painter tests: the export theme for one scope, the theme's
// colours as 8-bit pixels, and an attempt run where file permissions hold.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "tests/support/page_readback.h"
#include "ui/shell/theme.h"

namespace ombrix::test {

class ExportTheme {
 public:
  explicit ExportTheme(std::int32_t value) : saved_(selkar::theme::file) { selkar::theme::file = value; }
  ~ExportTheme() { selkar::theme::file = saved_; }
  ExportTheme(const ExportTheme&) = delete;
  ExportTheme& operator=(const ExportTheme&) = delete;

 private:
  std::int32_t saved_;
};

inline pixel_t pixel_of(const ImVec4& colour) { return pixel_of(colour.x, colour.y, colour.z, colour.w); }
inline pixel_t background_pixel(int theme) { return pixel_of(selkar::theme::background[theme]); }

// Runs `attempt` and returns its result. As root, whom permission bits do not
// stop, it runs in a child process that first becomes the unprivileged user
// "nobody"; 90 and more report a failure of that set-up.
inline int run_unprivileged(const std::function<int()>& attempt) {
  if (::geteuid() != 0) return attempt();
  constexpr uid_t nobody = 65534;
  const pid_t pid = ::fork();
  if (pid < 0) return 93;
  if (pid == 0) {
    int code = 90;
    if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
      try {
        code = attempt();
      } catch (...) {
        code = 91;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return 94;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

}  // namespace ombrix::test
