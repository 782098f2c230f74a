/*
 * Forms the two-element xdg-open vector and passes it to the launcher, returning its result.
 */
#include "platform/desktop/shell_open.h"

namespace ombrix::desktop {

std::vector<std::string> shell_open_args(std::string_view target) { return {"xdg-open", std::string(target)}; }

int shell_open(std::string_view target, on_exit_t on_exit) {
  return launcher()(shell_open_args(target), std::move(on_exit));
}

}  // namespace ombrix::desktop
